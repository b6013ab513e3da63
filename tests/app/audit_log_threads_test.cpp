// The log file beside the log pane: whole lines from many threads, a second
// run that appends, a folder that cannot be written, and the record of each
// writer's result.

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <set>
#include <thread>
#include <vector>

#include "core/AuditLog.h"
#include "pages/CTab_ConfigSave.h"
#include "window_rig.h"

namespace {

// An unreadable file gives no lines; empty pieces are skipped, so the final line end adds no empty
// line.
QStringList fileLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The log's clock stands still one millisecond before midnight: the day of
// the file is the clock's, whatever the machine's date when the test runs.
const QDateTime kLogTime(QDate(2026, 3, 14), QTime(23, 59, 59, 999));
// Passed to each log as its clock, so every stamp and the file's name come from one fixed moment.
QDateTime logClock()
{
    return kLogTime;
}
const QString kLogFileName = QStringLiteral("2026-03-14.log");
const QString kStamp = QStringLiteral("2026-03-14 23:59:59.999 ");

// Two runs share the folder, each with a new log, so the second must append to the first run's
// file rather than replace it.
TEST(AuditLog, LinesOfTenThreadsAtOnceAreAllWholeAndASecondRunAppends)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("logs"));
    constexpr int kThreads = 10;
    constexpr int kLines = 300;
    // The 200-character tail makes each line long, so two writes that interleaved would break the
    // line pattern.
    const QString filler(200, QLatin1Char('x'));
    for (int run = 0; run < 2; ++run) {
        // No warning callback here; a failure shows only through healthy().
        AuditLog log(folder, {}, logClock);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&log, &filler, t, run] {
                for (int i = 0; i < kLines; ++i)
                    log.appendLine(QStringLiteral("run %1 thread %2 line %3 %4").arg(run).arg(t).arg(i).arg(filler));
            });
        }
        for (std::thread& t : threads)
            t.join();
        EXPECT_TRUE(log.healthy());
    }
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{kLogFileName}) << "one file, of the clock's day";
    const QStringList lines = fileLines(folder + QLatin1Char('/') + kLogFileName);
    // Ten threads times 300 lines times two runs: 6000 lines.
    ASSERT_EQ(lines.size(), 2 * kThreads * kLines) << "the second run appended, nothing was cut";
    // Each line must be the stamp followed by exactly one message, so a torn or merged line fails
    // the match.
    const QRegularExpression whole(QStringLiteral("^2026-03-14 23:59:59\\.999 run (\\d) thread (\\d) line (\\d+) x{200}$"));
    std::set<QString> seen;
    for (const QString& line : lines) {
        const auto m = whole.match(line);
        ASSERT_TRUE(m.hasMatch()) << line.left(120).toStdString();
        // Keyed by run, thread and line number; a set of 6000 keys shows no line was lost or
        // written twice.
        seen.insert(m.captured(1) + QLatin1Char('/') + m.captured(2) + QLatin1Char('/') + m.captured(3));
    }
    EXPECT_EQ(seen.size(), std::size_t(2 * kThreads * kLines)) << "every line once";
}

TEST(AuditLog, AFolderThatCannotBeWrittenWarnsOnceAndNeverThrows)
{
    QTemporaryDir dir;
    // A file where the folder should be: even root cannot make it.
    QFile blocker(dir.filePath(QStringLiteral("blocked")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QStringList warnings;
    AuditLog log(dir.filePath(QStringLiteral("blocked/logs")), [&](const QString& w) { warnings << w; });
    for (int i = 0; i < 5; ++i)
        log.appendLine(QStringLiteral("line"));
    EXPECT_FALSE(log.healthy());
    // Five failed appends still give a single warning.
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].contains(QStringLiteral("blocked/logs")));
}

class AuditLogWindow : public WindowRig {
protected:
    // Swaps only the clock into the environment, leaving the rest as the rig built it.
    MainWindowEnvironment clocked(MainWindowEnvironment env) const
    {
        env.logClock = logClock;
        return env;
    }
    QString logFile() const { return dir.filePath(QStringLiteral("logs/") + kLogFileName); }
};

// Three writers with their own identifications get the same configuration; the log must hold one
// START banner and one result record per writer.
TEST_F(AuditLogWindow, PaneLinesAndOneRecordPerWriterWithItsIdentificationAndTheTextsDigest)
{
    for (const char* id : {"SN-7001", "SN-7002", "SN-7003"}) {
        auto w = plug();
        w->setIdentification(id);
    }
    start(clocked(environment()));
    auto& page = *window->configPage();
    page.AddTargetRow(1, 8, "a.bin", kTargetInFlash, 0);
    page.RebuildTargetList();
    ASSERT_TRUE(page.OnConfigSave());
    ASSERT_TRUE(waitIdle());
    const std::string sent = page.configText.sentText(1);
    // The digest of the text sent to the first writer; each record must carry this same digest, so
    // all three writers were sent identical text.
    const QString sha = QString::fromLatin1(
        QCryptographicHash::hash(QByteArray::fromStdString(sent), QCryptographicHash::Sha256).toHex());

    const QStringList lines = fileLines(logFile());
    for (const QString& line : lines)
        EXPECT_TRUE(line.startsWith(kStamp)) << line.toStdString();
    EXPECT_TRUE(lines.filter(QStringLiteral(">> VREN Kesto Config Save - START <<")).size() == 1);
    // The leading space keeps this to record lines and excludes any pane line that merely mentions
    // the phrase.
    const QStringList records = lines.filter(QStringLiteral(" RESULT Config Save "));
    ASSERT_EQ(records.size(), 3);
    for (int i = 0; i < 3; ++i) {
        // The writer number fills the device name, the identification and the port path alike, so
        // record n must belong to writer n.
        const QString expected = QStringLiteral("RESULT Config Save Dev0%1 id=\"SN-700%1\" usb=usb:1-%1 "
                                                "result=\"Config Save - OK!\" sha256=%2")
                                     .arg(i + 1)
                                     .arg(sha);
        EXPECT_EQ(records.filter(expected).size(), 1) << expected.toStdString();
    }
}

// A log folder that cannot be made must not stop the save: the writer still ends OK and the rig's
// log lines report the failure once.
TEST_F(AuditLogWindow, AnUnwritableFolderGivesOneWarningAndTheOperationStillEnds)
{
    QFile blocker(dir.filePath(QStringLiteral("blocked")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    plug();
    MainWindowEnvironment env = clocked(environment());
    env.logFolder = dir.filePath(QStringLiteral("blocked/logs"));
    start(env);
    auto& page = *window->configPage();
    page.AddTargetRow(1, 8, "a.bin", kTargetInFlash, 0);
    page.RebuildTargetList();
    ASSERT_TRUE(page.OnConfigSave());
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(list().StatusText(0), "Config Save - OK!");
    EXPECT_EQ(logLines().filter(QStringLiteral("cannot be written")).size(), 1);
}

} // namespace
