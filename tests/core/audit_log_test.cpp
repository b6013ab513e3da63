// The log file where someone else has a hand in the folder: a link planted
// under the day's name or as the folder, a FIFO, a file or folder of another
// user. The log writes nothing there and says so once.

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

#include "core/AuditLog.h"

namespace {

const QDateTime kAt(QDate(2026, 12, 13), QTime(7, 0));
constexpr uid_t kOtherUser = 65534; // nobody

// What stands at `path`, without following a link there.
QByteArray contentsOf(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return "<none>";
    if (info.isSymLink())
        return "<link to " + QFile::encodeName(info.symLinkTarget()) + ">";
    if (info.isDir())
        return "<folder>";
    if (!info.isFile())
        return "<special>";
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

bool chownTo(const QString& path, uid_t uid)
{
    return ::lchown(QFile::encodeName(path).constData(), uid, gid_t(-1)) == 0;
}

struct Paths {
    QString folder;    // the log folder the program is given
    QString dayFile;   // its file of kAt's day
    QString elsewhere; // a folder outside, where a link may point
};

struct Case {
    const char* name;
    bool needsRoot; // only root can give a file to another user
    std::function<void(const Paths&)> plant;
    const char* reason;
    // What must stay as it was: a path and its contents before the log ran.
    std::function<QString(const Paths&)> watched;
};

TEST(AuditLogPlanted, NothingIsWrittenAndOneWarningSaysWhy)
{
    const auto elsewhereFile = [](const Paths& p) { return p.elsewhere + QStringLiteral("/target.log"); };
    const Case cases[] = {
        {"the day's file is a link to a file", false,
         [&](const Paths& p) {
             QDir().mkpath(p.folder);
             QFile f(elsewhereFile(p));
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write("root's file\n");
             f.close();
             ASSERT_TRUE(QFile::link(elsewhereFile(p), p.dayFile));
         },
         "is a symbolic link", elsewhereFile},
        {"the day's file is a dangling link", false,
         [&](const Paths& p) {
             QDir().mkpath(p.folder);
             ASSERT_TRUE(QFile::link(elsewhereFile(p), p.dayFile));
         },
         "is a symbolic link", elsewhereFile},
        {"the folder is a link", false,
         [&](const Paths& p) { ASSERT_TRUE(QFile::link(p.elsewhere, p.folder)); }, "the folder is a symbolic link",
         [](const Paths& p) { return p.elsewhere + QStringLiteral("/2026-12-13.log"); }},
        {"the folder is a dangling link", false,
         [](const Paths& p) { ASSERT_TRUE(QFile::link(p.elsewhere + QStringLiteral("/gone"), p.folder)); },
         "the folder is a symbolic link", [](const Paths& p) { return p.elsewhere + QStringLiteral("/gone"); }},
        {"the day's file is a FIFO", false,
         [](const Paths& p) {
             QDir().mkpath(p.folder);
             ASSERT_EQ(::mkfifo(QFile::encodeName(p.dayFile).constData(), 0644), 0);
         },
         "is not a regular file", [](const Paths& p) { return p.dayFile; }},
        {"the folder belongs to another user", true,
         [](const Paths& p) {
             QDir().mkpath(p.folder);
             ASSERT_TRUE(chownTo(p.folder, kOtherUser));
         },
         "the folder belongs to another user", [](const Paths& p) { return p.dayFile; }},
        {"the day's file belongs to another user", true,
         [](const Paths& p) {
             QDir().mkpath(p.folder);
             QFile f(p.dayFile);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write("their line\n");
             f.close();
             ASSERT_TRUE(chownTo(p.dayFile, kOtherUser));
         },
         "belongs to another user", [](const Paths& p) { return p.dayFile; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && ::geteuid() != 0) {
            std::printf("[ SKIPPED  ] %s: only root can give a file to another user\n", c.name);
            continue;
        }
        QTemporaryDir dir;
        const Paths p{dir.filePath(QStringLiteral("logs")), dir.filePath(QStringLiteral("logs/2026-12-13.log")),
                      dir.filePath(QStringLiteral("elsewhere"))};
        QDir().mkpath(p.elsewhere);
        c.plant(p);
        if (testing::Test::HasFatalFailure())
            continue;
        const QString watched = c.watched(p);
        const QByteArray before = contentsOf(watched);

        QStringList warnings;
        AuditLog log(p.folder, [&](const QString& w) { warnings << w; }, [] { return kAt; });
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < 3; ++i)
            log.appendLine(QStringLiteral("line %1").arg(i));
        EXPECT_LT(timer.elapsed(), 1000) << "a FIFO never blocks the log";

        EXPECT_EQ(contentsOf(watched), before) << "nothing written through or into " << watched.toStdString();
        EXPECT_FALSE(log.healthy());
        EXPECT_EQ(warnings.size(), 1);
        if (warnings.isEmpty())
            continue;
        EXPECT_TRUE(warnings[0].startsWith(QStringLiteral("The log file in ") + p.folder + QStringLiteral(" cannot be written (")))
            << warnings[0].toStdString();
        EXPECT_TRUE(warnings[0].contains(QLatin1String(c.reason))) << warnings[0].toStdString();
    }
}

// The plain case still works: the folder is made, the file is ours and
// lines are appended across runs.
TEST(AuditLogPlanted, AFolderAndFileOfOurOwnAreWritten)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("a/logs"));
    for (int run = 0; run < 2; ++run) {
        QStringList warnings;
        AuditLog log(folder, [&](const QString& w) { warnings << w; }, [] { return kAt; });
        log.appendLine(QStringLiteral("run %1").arg(run));
        EXPECT_TRUE(log.healthy());
        EXPECT_TRUE(warnings.isEmpty()) << warnings.join(u'\n').toStdString();
    }
    EXPECT_EQ(contentsOf(folder + QStringLiteral("/2026-12-13.log")),
              "2026-12-13 07:00:00.000 run 0\n2026-12-13 07:00:00.000 run 1\n");
}

} // namespace
