#pragma once
// vren-kesto's standard error: the log lines of every worker, the tool's own
// messages and the one progress line that shows where the writers are; the
// window's message boxes become log lines there.
//
// Any thread: the workers write their log lines on their own threads, and
// one lock keeps the lines and the progress line whole.

#include <QString>

#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

#include "core/MessageBoxes.h"
#include "core/MessageLog.h"

class AuditLog;

// A writer's text (code-page bytes) as UTF-8 fit for a terminal: a control
// character in it (an escape sequence, a line break) becomes '?'.
std::string printable(std::string_view codePage);

// Standard error, shared by the log lines of every worker and the progress
// line they all update: one lock, and the progress line is taken away
// before a line is written and drawn again after it.
class CliTerminal {
public:
    CliTerminal(std::FILE* err, bool isTerminal) : err_(err), terminal_(isTerminal) {}

    // UTF-8 text of whole lines ('\n'-ended).
    void write(Rgb color, const std::string& text);

    // A message of the tool itself.
    void message(const std::string& text) { write(kLogTextColor, "vren-kesto: " + text + "\n"); }
    void error(const std::string& text) { write(kLogErrorColor, "vren-kesto: " + text + "\n"); }

    // The line that shows where the writers are; only on a terminal.
    void setProgress(std::string text);
    void endProgress() { setProgress({}); }

private:
    void clearProgress();
    void drawProgress();

    std::FILE* err_;
    const bool terminal_;
    std::mutex mutex_;
    std::string progress_; // guarded by mutex_
    bool shown_ = false;   // guarded by mutex_
};

// The log pane of the window, on standard error: every line also goes to
// the audit log, as the pane writes it.
class CliLog : public MessageLog {
public:
    CliLog(CliTerminal& terminal, AuditLog& audit) : terminal_(terminal), audit_(audit) {}

protected:
    void append(Rgb color, std::string text) override;

private:
    CliTerminal& terminal_;
    AuditLog& audit_;
    std::mutex mutex_;
    QString partial_; // guarded by mutex_
};

// The window's message boxes become log lines; nobody is there to answer.
class CliBoxes : public MessageBoxes {
public:
    explicit CliBoxes(MessageLog& log) : log_(log) {}
    void information(const std::string& text) override { log_.LogColored(kLogErrorColor, "%s\r\n", text.c_str()); }
    bool askYesNo(const std::string&, const std::string&) override { return false; }

private:
    MessageLog& log_;
};
