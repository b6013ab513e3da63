#pragma once
// Reading a file someone handed the programs (a configuration file, the
// settings file, the local update description) without trusting what it is:
// only a regular file is read, and never more than its limit plus one byte,
// so a directory, a FIFO, /dev/zero or a huge file gives a clear refusal
// instead of a hang, an exception or an out-of-memory abort.
//
// Any thread; no state.

#include <QByteArray>
#include <QString>

struct BoundedRead {
    enum class Outcome {
        Read,       // `bytes` holds the whole file (possibly empty)
        Missing,    // nothing by that name
        NotAFile,   // a directory, a FIFO, a device or a socket
        TooLarge,   // more than the limit
        Unreadable, // no permission, an I/O error
    };
    Outcome outcome = Outcome::Unreadable;
    QByteArray bytes;
    // Why the file was not read, to follow "cannot read <path>: ", e.g.
    // "it is a directory, not a file"; empty when read.
    QString problem;

    bool ok() const { return outcome == Outcome::Read; }
};

// Reads the file at `path` when it is a regular file of at most `maxBytes`.
BoundedRead readBoundedFile(const QString& path, qint64 maxBytes);

// True when `path` names a regular file this process may read. Looks only;
// opens nothing, so a FIFO by that name cannot block the caller.
bool isReadableRegularFile(const QString& path);
