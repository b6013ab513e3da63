#pragma once
// The audit trail beside the log pane: every line the pane shows, and one
// record per writer result, appended with a local timestamp to a file per day,
// <folder>/YYYY-MM-DD.log, in UTF-8.
//
// Callable from any thread. Each line goes out in one write() on a file
// opened for appending, so lines of several threads never mix and nothing
// written before is ever cut. A write that fails (a full disk, a folder that
// cannot be written) never stops the caller: the first failure is told once
// through the warning callback, later ones are dropped silently.
//
// The folder and the day's file are opened without following symbolic links
// and must belong to the user running the program; a link, a file that is not
// a regular file, or one of another owner is refused like a folder that
// cannot be written, and nothing is written there.

#include <QDateTime>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include <sys/types.h>
#include "core/JournalSink.h"

// How one writer's operation ended. Texts are code-page bytes.
struct AuditRecord {
    std::string operation; // "Config Save", as the finish lines name it
    int dev = 0;           // device index; "Dev%02d" shows dev + 1
    std::string identification;
    std::string location; // e.g. "usb:1-2"; empty when the back end does not know
    std::string result;   // the status text the writer's row ends with
    bool ok = false;
    std::string sha256; // of the configuration text sent (a save); else empty
    std::string cause;  // why it failed (the first error line, in one line); empty when it did not
};

class AuditLog {
public:
    using Warn = std::function<void(const QString& message)>;
    using Now = std::function<QDateTime()>;

    // `folder` is made when the first line is written. `now` gives the local
    // time of each line (the real clock unless a test says otherwise).
    // `journal` receives every result record as well (the system journal
    // unless a test says otherwise).
    explicit AuditLog(QString folder, Warn warn = {}, Now now = {},
                      std::shared_ptr<JournalSink> journal = JournalSink::systemd());

    // The user's data folder for the program, with "logs" under it.
    static QString defaultFolder();

    const QString& folder() const { return folder_; }
    // The file of a day: "<folder>/YYYY-MM-DD.log".
    QString fileFor(const QDate& day) const;

    // One line (its own line end is added; line ends inside become blanks).
    void appendLine(const QString& text);

    // One writer's result: its line in the day file and its journal entry.
    void appendResult(const AuditRecord& record);

    // The day file's line of a result: what ran, on which writer, and how it
    // ended, e.g. `RESULT Config Save Dev02 id="..." usb=usb:1-2
    // result="Config Save - OK!" sha256=...`; a failure ends with its
    // `cause="..."`. Quotes and backslashes inside
    // the quoted values are escaped (\" and \\), so a writer's text cannot
    // end its value early.
    static QString resultLine(const AuditRecord& record);
    // The journal fields of a result (UTF-8).
    static JournalSink::Fields journalFields(const AuditRecord& record);

    // False once a write has failed.
    bool healthy() const { return !failed_; }

private:
    // Empty on success, else why the line was not written.
    QString appendToDayFile(const QDate& day, const QByteArray& bytes) const;
    static QString appendAt(int dir, const QString& name, const QByteArray& bytes, uid_t me);

    QString folder_;
    Warn warn_;
    Now now_;
    std::shared_ptr<JournalSink> journal_;
    std::mutex mutex_;
    std::atomic<bool> failed_{false};
};
