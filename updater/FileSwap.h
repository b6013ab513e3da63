#pragma once
// Puts a set of new files into place all together or not at all. Each new
// file waits, complete and checked, under a temporary name in its target's
// folder; commit() flushes them and their folders to disk, then renames them
// over their targets in order. If a rename fails, every target already
// replaced gets its old file back, and targets that did not exist before are
// removed again; a step of that rollback that fails is reported, never
// passed over.

#include <QFile>
#include <QString>

#include <functional>
#include <vector>

struct StagedFile {
    QString target; // where the file belongs
    QString staged; // the new file, in the target's folder
};

class FileSwap {
public:
    // rename(from, to) replacing `to`; the default is POSIX rename().
    using RenameFn = std::function<bool(const QString& from, const QString& to)>;
    // Flushes a file or a folder to disk (fsync); the default opens and
    // fsyncs it.
    using SyncFn = std::function<bool(const QString& path)>;

    enum Result {
        Committed,      // every staged file is in place
        NotCommitted,   // the targets are as they were
        RollbackFailed, // the targets are NOT all as they were: `error` says which
    };

    explicit FileSwap(RenameFn rename = {}, SyncFn sync = {});

    // `error` tells what failed unless Committed; the staged files are gone
    // in every case.
    Result commit(const std::vector<StagedFile>& files, QString* error);

    // Removes staged files that will not be committed.
    static void discard(const std::vector<StagedFile>& files);

private:
    RenameFn rename_;
    SyncFn sync_;
};
