#include "core/AuditLog.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include "core/CodePage.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

AuditLog::AuditLog(QString folder, Warn warn, Now now, std::shared_ptr<JournalSink> journal)
    : folder_(std::move(folder)), warn_(std::move(warn)), now_(std::move(now)), journal_(std::move(journal))
{
    if (!now_)
        now_ = [] { return QDateTime::currentDateTime(); };
}

QString AuditLog::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/logs");
}

namespace {

QString dayFileName(const QDate& day)
{
    return day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".log");
}

} // namespace

QString AuditLog::fileFor(const QDate& day) const
{
    return folder_ + QLatin1Char('/') + dayFileName(day);
}

void AuditLog::appendLine(const QString& text)
{
    QString line = text;
    line.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));

    QString problem;
    {
        // The lock keeps the day's file and folder checks of two threads
        // apart (the append itself is one write() in any case), and the time
        // is taken under it, so that the file's lines stand in time order.
        std::lock_guard lock(mutex_);
        const QDateTime at = now_();
        const QByteArray bytes = (at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) + QLatin1Char(' ') + line
                                  + QLatin1Char('\n')).toUtf8();
        QDir().mkpath(folder_);
        problem = appendToDayFile(at.date(), bytes);
    }
    if (!problem.isEmpty() && !failed_.exchange(true) && warn_)
        warn_(QStringLiteral("The log file in %1 cannot be written (%2); the log pane goes on without it.")
                  .arg(folder_, problem));
}

QString AuditLog::appendToDayFile(const QDate& day, const QByteArray& bytes) const
{
    // A program run with more rights than the folder's owner (root with a
    // user's data folder) must not write through a link planted there, nor
    // into a file or folder that someone else controls: the folder and the
    // file are opened without following links and must belong to us.
    const uid_t me = ::geteuid();
    const QByteArray folderName = QFile::encodeName(folder_);
    const int dir = ::open(folderName.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0) {
        const int error = errno;
        struct stat st {};
        if ((error == ELOOP || error == ENOTDIR) && ::lstat(folderName.constData(), &st) == 0 && S_ISLNK(st.st_mode))
            return QStringLiteral("the folder is a symbolic link");
        return QString::fromLocal8Bit(std::strerror(error));
    }
    QString problem;
    struct stat st {};
    if (::fstat(dir, &st) != 0) {
        problem = QString::fromLocal8Bit(std::strerror(errno));
    } else if (st.st_uid != me) {
        problem = QStringLiteral("the folder belongs to another user");
    } else {
        problem = appendAt(dir, dayFileName(day), bytes, me);
    }
    ::close(dir);
    return problem;
}

QString AuditLog::appendAt(int dir, const QString& name, const QByteArray& bytes, uid_t me)
{
    const QByteArray fileName = QFile::encodeName(name);
    // O_NONBLOCK: a FIFO planted under the day's name must not block the
    // writer until someone reads it; it is refused below in any case.
    const int fd = ::openat(dir, fileName.constData(),
                            O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
    if (fd < 0) {
        const int error = errno;
        struct stat st {};
        if (::fstatat(dir, fileName.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            if (S_ISLNK(st.st_mode))
                return name + QStringLiteral(" is a symbolic link");
            if (!S_ISREG(st.st_mode))
                return name + QStringLiteral(" is not a regular file");
        }
        return QString::fromLocal8Bit(std::strerror(error));
    }
    QString problem;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        problem = QString::fromLocal8Bit(std::strerror(errno));
    } else if (!S_ISREG(st.st_mode)) {
        problem = name + QStringLiteral(" is not a regular file");
    } else if (st.st_uid != me) {
        problem = name + QStringLiteral(" belongs to another user");
    } else {
        const ssize_t written = ::write(fd, bytes.constData(), std::size_t(bytes.size()));
        if (written != ssize_t(bytes.size()))
            problem = QString::fromLocal8Bit(std::strerror(written < 0 ? errno : ENOSPC));
    }
    if (::close(fd) != 0 && problem.isEmpty())
        problem = QString::fromLocal8Bit(std::strerror(errno));
    return problem;
}

namespace {

QString devName(int dev)
{
    return QStringLiteral("Dev%1").arg(dev + 1, 2, 10, QLatin1Char('0'));
}

// A value between double quotes in a record line.
QString quotedValue(std::string_view codePage)
{
    QString text = fromCodePage(codePage);
    text.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

} // namespace

QString AuditLog::resultLine(const AuditRecord& record)
{
    QString line = QStringLiteral("RESULT %1 %2 id=%3 usb=%4 result=%5")
                       .arg(QString::fromLatin1(record.operation), devName(record.dev), quotedValue(record.identification),
                            record.location.empty() ? QStringLiteral("?") : fromCodePage(record.location),
                            quotedValue(record.result));
    if (!record.sha256.empty())
        line += QStringLiteral(" sha256=") + QString::fromLatin1(record.sha256);
    if (!record.cause.empty())
        line += QStringLiteral(" cause=") + quotedValue(record.cause);
    return line;
}

JournalSink::Fields AuditLog::journalFields(const AuditRecord& record)
{
    const std::string dev = devName(record.dev).toStdString();
    const std::string identification = fromCodePage(record.identification).toStdString();
    const std::string result = fromCodePage(record.result).toStdString();
    const std::string usb = fromCodePage(record.location).toStdString();
    const std::string cause = fromCodePage(record.cause).toStdString();
    JournalSink::Fields fields = {
        {"MESSAGE", record.operation + " " + dev + " " + (usb.empty() ? "?" : usb) + " " + identification + ": "
                        + result + (cause.empty() ? "" : " - " + cause)},
        {"KESTO_OPERATION", record.operation},
        {"KESTO_DEV", dev},
        {"KESTO_WRITER", identification},
        {"KESTO_USB", usb},
        {"KESTO_RESULT", result},
        {"KESTO_OK", record.ok ? "1" : "0"},
    };
    if (!record.sha256.empty())
        fields.emplace_back("KESTO_SHA256", record.sha256);
    if (!record.cause.empty())
        fields.emplace_back("KESTO_CAUSE", cause);
    // A failure stands out in the journal as it does in the pane.
    fields.emplace_back("PRIORITY", record.ok ? "6" : "4");
    return fields;
}

void AuditLog::appendResult(const AuditRecord& record)
{
    appendLine(resultLine(record));
    if (journal_)
        journal_->send(journalFields(record));
}
