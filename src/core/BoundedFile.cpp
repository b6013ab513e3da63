#include "core/BoundedFile.h"

#include <QFile>

#include <algorithm>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Empty for a regular file, else what the file is instead.
QString notAFileReason(mode_t mode)
{
    if (S_ISREG(mode))
        return {};
    if (S_ISDIR(mode))
        return QStringLiteral("it is a directory, not a file");
    if (S_ISFIFO(mode))
        return QStringLiteral("it is a FIFO (named pipe), not a file");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("it is a device, not a file");
    if (S_ISSOCK(mode))
        return QStringLiteral("it is a socket, not a file");
    return QStringLiteral("it is not a regular file");
}

QString sizeText(qint64 bytes)
{
    if (bytes >= (1 << 20) && bytes % (1 << 20) == 0)
        return QStringLiteral("%1 MiB").arg(bytes >> 20);
    if (bytes >= 1024 && bytes % 1024 == 0)
        return QStringLiteral("%1 KiB").arg(bytes >> 10);
    return QStringLiteral("%1 bytes").arg(bytes);
}

BoundedRead refused(BoundedRead::Outcome outcome, QString problem)
{
    BoundedRead r;
    r.outcome = outcome;
    r.problem = std::move(problem);
    return r;
}

class FdCloser {
public:
    explicit FdCloser(int fd) : fd_(fd) {}
    ~FdCloser() { ::close(fd_); }
    FdCloser(const FdCloser&) = delete;
    FdCloser& operator=(const FdCloser&) = delete;

private:
    int fd_;
};

} // namespace

BoundedRead readBoundedFile(const QString& path, qint64 maxBytes)
{
    using Outcome = BoundedRead::Outcome;
    const QByteArray name = QFile::encodeName(path);
    if (name.isEmpty())
        return refused(Outcome::Missing, systemError(ENOENT));

    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a
    // writer that may never come. It changes nothing for a regular file.
    int fd;
    do
        fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR)
            return refused(Outcome::Missing, systemError(error));
        // A socket cannot be opened at all; say what it is, not "No such device".
        struct stat st {};
        if (::stat(name.constData(), &st) == 0 && !S_ISREG(st.st_mode))
            return refused(Outcome::NotAFile, notAFileReason(st.st_mode));
        return refused(Outcome::Unreadable, systemError(error));
    }
    const FdCloser closer(fd);

    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return refused(Outcome::Unreadable, systemError(errno));
    if (!S_ISREG(st.st_mode))
        return refused(Outcome::NotAFile, notAFileReason(st.st_mode));
    const QString tooLarge = QStringLiteral("it is larger than %1").arg(sizeText(maxBytes));
    if (st.st_size > maxBytes)
        return refused(Outcome::TooLarge, tooLarge);

    // The size may have changed since fstat (or be 0 for a file of /proc):
    // read until the end, but never beyond the limit plus one byte.
    BoundedRead r;
    const qint64 wanted = maxBytes + 1;
    r.bytes.resize(qsizetype(std::min<qint64>(std::max<qint64>(st.st_size, 0) + 1, wanted)));
    qint64 have = 0;
    while (have < wanted) {
        if (have == r.bytes.size())
            r.bytes.resize(qsizetype(std::min<qint64>(have * 2 + 4096, wanted)));
        const ssize_t n = ::read(fd, r.bytes.data() + have, std::size_t(r.bytes.size() - have));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return refused(Outcome::Unreadable, systemError(errno));
        }
        if (n == 0)
            break;
        have += n;
    }
    if (have > maxBytes)
        return refused(Outcome::TooLarge, tooLarge);
    r.bytes.resize(qsizetype(have));
    r.outcome = Outcome::Read;
    return r;
}

bool isReadableRegularFile(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    return !name.isEmpty() && ::stat(name.constData(), &st) == 0 && S_ISREG(st.st_mode)
        && ::access(name.constData(), R_OK) == 0;
}
