/*
 * Three recorders stand in for the log, the message boxes and an operation's report. Each appends
 * what it is told to vectors under its own mutex, so worker threads can report while the test
 * thread reads. Readers hand back copies taken under the lock, and the derived views (texts(),
 * lines(), statusTexts(), count()) filter such a copy instead of holding the lock while they walk.
 * RecordingBoxes answers every yes/no question with answerYes and keeps texts and captions side by
 * side, one entry of each per box.
 */
#pragma once
// Test doubles for the log and the message boxes: they record what the code
// under test says, from any thread.

#include <mutex>
#include <string>
#include <vector>

#include "core/MessageBoxes.h"
#include "core/MessageLog.h"
#include "operations/OperationReport.h"

// One piece exactly as the log was given it: a piece may hold several lines or only part of one,
// which PageRig::paneLines() joins back into pane lines.
struct LogLine {
    Rgb color;
    std::string text;
    bool operator==(const LogLine&) const = default;
};

class RecordingLog : public MessageLog {
public:
    // Copies under the lock, so the caller can walk the result while other threads go on
    // appending.
    std::vector<LogLine> lines() const
    {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    // Takes a single snapshot through lines(), so every text returned comes from the same moment.
    std::vector<std::string> texts() const
    {
        std::vector<std::string> out;
        for (const LogLine& l : lines())
            out.push_back(l.text);
        return out;
    }
    void clear()
    {
        std::lock_guard lock(mutex_);
        lines_.clear();
    }

protected:
    // The order of lines_ is the order in which appends took the lock, so lines from different
    // threads interleave as they arrived.
    void append(Rgb color, std::string text) override
    {
        std::lock_guard lock(mutex_);
        lines_.push_back({color, std::move(text)});
    }

private:
    mutable std::mutex mutex_;
    std::vector<LogLine> lines_;
};

class RecordingBoxes : public MessageBoxes {
public:
    // Pushes an empty caption so captions_ stays index-aligned with shown_: information("a") then
    // askYesNo("b", "Q") give shown {"a", "b"} and captions {"", "Q"}.
    void information(const std::string& text) override
    {
        std::lock_guard lock(mutex_);
        shown_.push_back(text);
        captions_.emplace_back();
    }
    // Records the question before answering, so a box shows up in shown() whichever answer the
    // test chose.
    bool askYesNo(const std::string& text, const std::string& caption = {}) override
    {
        std::lock_guard lock(mutex_);
        shown_.push_back(text);
        captions_.push_back(caption);
        return answerYes;
    }
    std::vector<std::string> shown() const
    {
        std::lock_guard lock(mutex_);
        return shown_;
    }
    void clear()
    {
        std::lock_guard lock(mutex_);
        shown_.clear();
        captions_.clear();
    }
    // The caption each box in shown() asked for; empty for the usual one.
    std::vector<std::string> captions() const
    {
        std::lock_guard lock(mutex_);
        return captions_;
    }

    // The answer every askYesNo gives; a test sets it to false before the code under test asks, to
    // take the "No" path.
    bool answerYes = true;

private:
    mutable std::mutex mutex_;
    std::vector<std::string> shown_;
    std::vector<std::string> captions_;
};

// Records what an operation reports, from any thread, in the order it came.
class RecordingReport : public OperationReport {
public:
    // One record per report call. Fields that a kind does not use keep their defaults (dev -1,
    // colour 0, status 0, operation ConfigLoad), so a filter has to check kind first.
    struct Event {
        enum Kind { Status, Log, WriterDone, OperationDone } kind;
        int dev = -1;
        std::string text; // status text or log line
        Rgb color = 0;
        OperationStatus status = OperationStatus(0);
        Operation operation = Operation::ConfigLoad;
        ControlsBack controls;
    };

    void writerStatus(int dev, const std::string& text) override
    {
        add({Event::Status, dev, text, 0, OperationStatus(0), Operation::ConfigLoad, {}});
    }
    void logLine(Rgb color, const std::string& text) override
    {
        add({Event::Log, -1, text, color, OperationStatus(0), Operation::ConfigLoad, {}});
    }
    void writerDone(Operation operation, int dev, OperationStatus status) override
    {
        add({Event::WriterDone, dev, {}, 0, status, operation, {}});
    }
    void operationDone(Operation operation, const ControlsBack& controls) override
    {
        add({Event::OperationDone, -1, {}, 0, OperationStatus(0), operation, controls});
    }
    // Kept apart from the events: a wait reports every second.
    void writerWaitProgress(int dev, int elapsedSeconds, int limitSeconds) override
    {
        std::lock_guard lock(mutex_);
        progress_.push_back({dev, elapsedSeconds, limitSeconds});
    }
    struct Progress {
        int dev, elapsed, limit;
        bool operator==(const Progress&) const = default;
    };
    // What writer `dev`'s waits reported, in order.
    std::vector<Progress> progress(int dev) const
    {
        std::lock_guard lock(mutex_);
        std::vector<Progress> out;
        for (const Progress& p : progress_)
            if (p.dev == dev)
                out.push_back(p);
        return out;
    }

    std::vector<Event> events() const
    {
        std::lock_guard lock(mutex_);
        return events_;
    }
    // The log lines, in order.
    std::vector<std::string> lines() const
    {
        std::vector<std::string> out;
        for (const Event& e : events())
            if (e.kind == Event::Log)
                out.push_back(e.text);
        return out;
    }
    // What writer `dev` was told, status texts in order.
    std::vector<std::string> statusTexts(int dev) const
    {
        std::vector<std::string> out;
        for (const Event& e : events())
            if (e.kind == Event::Status && e.dev == dev)
                out.push_back(e.text);
        return out;
    }
    // Adds each comparison's bool, so n is the number of matching events in one snapshot.
    int count(Event::Kind kind) const
    {
        int n = 0;
        for (const Event& e : events())
            n += e.kind == kind;
        return n;
    }
    // True once any operationDone has arrived, however many writer events came before it.
    bool finished() const { return count(Event::OperationDone) > 0; }
    // Empties only the events; what waits reported stays in progress_.
    void clear()
    {
        std::lock_guard lock(mutex_);
        events_.clear();
    }

private:
    // Every event kind passes through here, so events_ keeps the order in which reports reached
    // the lock.
    void add(Event e)
    {
        std::lock_guard lock(mutex_);
        events_.push_back(std::move(e));
    }

    mutable std::mutex mutex_;
    std::vector<Event> events_;
    std::vector<Progress> progress_;
};
