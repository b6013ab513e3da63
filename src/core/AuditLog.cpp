#include "core/AuditLog.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include "core/CodePage.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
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

QString AuditLog::fileFor(const QDate& day) const
{
    return folder_ + QLatin1Char('/') + day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".log");
}

void AuditLog::appendLine(const QString& text)
{
    QString line = text;
    line.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));

    int error = 0;
    {
        // The lock keeps the day's file and folder checks of two threads
        // apart (the append itself is one write() in any case), and the time
        // is taken under it, so that the file's lines stand in time order.
        std::lock_guard lock(mutex_);
        const QDateTime at = now_();
        const QByteArray bytes = (at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) + QLatin1Char(' ') + line
                                  + QLatin1Char('\n')).toUtf8();
        QDir().mkpath(folder_);
        const QByteArray path = QFile::encodeName(fileFor(at.date()));
        const int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) {
            error = errno;
        } else {
            const ssize_t written = ::write(fd, bytes.constData(), std::size_t(bytes.size()));
            if (written != ssize_t(bytes.size()))
                error = written < 0 ? errno : ENOSPC;
            if (::close(fd) != 0 && error == 0)
                error = errno;
        }
    }
    if (error != 0 && !failed_.exchange(true) && warn_)
        warn_(QStringLiteral("The log file in %1 cannot be written (%2); the log pane goes on without it.")
                  .arg(folder_, QString::fromLocal8Bit(std::strerror(error))));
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
    return line;
}

JournalSink::Fields AuditLog::journalFields(const AuditRecord& record)
{
    const std::string dev = devName(record.dev).toStdString();
    const std::string identification = fromCodePage(record.identification).toStdString();
    const std::string result = fromCodePage(record.result).toStdString();
    const std::string usb = fromCodePage(record.location).toStdString();
    JournalSink::Fields fields = {
        {"MESSAGE", record.operation + " " + dev + " " + (usb.empty() ? "?" : usb) + " " + identification + ": "
                        + result},
        {"KESTO_OPERATION", record.operation},
        {"KESTO_DEV", dev},
        {"KESTO_WRITER", identification},
        {"KESTO_USB", usb},
        {"KESTO_RESULT", result},
        {"KESTO_OK", record.ok ? "1" : "0"},
    };
    if (!record.sha256.empty())
        fields.emplace_back("KESTO_SHA256", record.sha256);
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
