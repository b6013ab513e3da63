#include "FileSwap.h"

#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringList>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <utility>

namespace {

bool posixRename(const QString& from, const QString& to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

bool fsyncPath(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    return ::close(fd) == 0 && ok;
}

bool present(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// A free name beside `target` for its old file while the new one moves in.
QString backupName(const QString& target)
{
    const QFileInfo info(target);
    for (;;) {
        const QString name = info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".old-")
                             + QString::number(QRandomGenerator::global()->generate(), 16);
        if (!present(name))
            return name;
    }
}

struct Replaced {
    QString target;
    QString backup; // empty: there was no old file
};

} // namespace

FileSwap::FileSwap(RenameFn rename, SyncFn sync)
    : rename_(rename ? std::move(rename) : RenameFn(posixRename)), sync_(sync ? std::move(sync) : SyncFn(fsyncPath))
{
}

void FileSwap::discard(const std::vector<StagedFile>& files)
{
    for (const StagedFile& file : files)
        QFile::remove(file.staged);
}

FileSwap::Result FileSwap::commit(const std::vector<StagedFile>& files, QString* error)
{
    const auto failed = [&](Result result, const QString& why) {
        if (error)
            *error = why;
        return result;
    };

    // A power cut after the renames must not leave a name pointing at data
    // that never reached the disk: the new files, then the folders that hold
    // their names, are flushed first.
    QStringList folders;
    for (const StagedFile& file : files) {
        const QString folder = QFileInfo(file.target).absolutePath();
        if (!folders.contains(folder))
            folders.append(folder);
    }
    for (const StagedFile& file : files) {
        if (!sync_(file.staged)) {
            discard(files);
            return failed(NotCommitted, QStringLiteral("cannot flush %1 to disk").arg(file.staged));
        }
    }
    for (const QString& folder : folders) {
        if (!sync_(folder)) {
            discard(files);
            return failed(NotCommitted, QStringLiteral("cannot flush the folder %1 to disk").arg(folder));
        }
    }

    std::vector<Replaced> done;
    std::size_t next = 0;
    QString why;
    QStringList notRestored;
    for (; next < files.size(); ++next) {
        const StagedFile& file = files[next];
        Replaced replaced{file.target, {}};
        if (present(file.target)) {
            replaced.backup = backupName(file.target);
            if (!rename_(file.target, replaced.backup)) {
                why = QStringLiteral("cannot move %1 aside").arg(file.target);
                break;
            }
        }
        if (!rename_(file.staged, file.target)) {
            why = QStringLiteral("cannot put %1 into place").arg(file.target);
            if (!replaced.backup.isEmpty() && !rename_(replaced.backup, file.target))
                notRestored << QStringLiteral("%1 (its old file is %2)").arg(file.target, replaced.backup);
            break;
        }
        done.push_back(std::move(replaced));
    }

    if (next == files.size()) {
        for (const Replaced& r : done)
            if (!r.backup.isEmpty())
                QFile::remove(r.backup);
        // The renames themselves reach the disk too.
        for (const QString& folder : folders)
            sync_(folder);
        return Committed;
    }

    // Back to the old files, newest change first. Every step is checked:
    // a program left half old, half new must be reported as such.
    for (auto it = done.rbegin(); it != done.rend(); ++it) {
        if (it->backup.isEmpty()) {
            if (!QFile::remove(it->target))
                notRestored << QStringLiteral("%1 (new, could not be removed)").arg(it->target);
        } else if (!rename_(it->backup, it->target)) {
            notRestored << QStringLiteral("%1 (its old file is %2)").arg(it->target, it->backup);
        }
    }
    for (std::size_t i = next; i < files.size(); ++i)
        QFile::remove(files[i].staged);
    for (const QString& folder : folders)
        sync_(folder);
    if (!notRestored.isEmpty())
        return failed(RollbackFailed, why + QStringLiteral("; not put back: ") + notRestored.join(QStringLiteral(", ")));
    return failed(NotCommitted, why);
}
