#pragma once
// What vren-kesto keeps of each writer: what the relisting showed, and what
// the workers report of the operation (status, identification, wait, result),
// which also feeds the progress line and each writer's result record.
//
// The workers call the OperationReport functions on their own threads;
// begin(), outcomes() and finished() belong to the session's thread.

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "operations/OperationReport.h"
#include "operations/WriterSession.h"

class AuditLog;
class CliTerminal;
struct StationJob;
class MessageLog;
class Poster;

struct ListedWriter {
    std::string status; // contact status text (code-page bytes)
    WriterDetails details;
};

// The session's list of writers, kept as the tool found them.
class CliListView : public WriterListView {
public:
    void showWriters(const std::vector<WriterRecord>& records) override;
    void showWriter(int, const WriterRecord&) override {}
    std::vector<ListedWriter> writers;
};

// What one writer ended with.
struct WriterOutcome {
    std::string status; // the last status text (code-page bytes)
    std::string identification;
    std::string cause; // why it failed (OperationReport::writerFailed); empty when it did not
    bool done = false;
    OperationStatus code = OperationStatus(0);
    // The wait in progress (an initialization): seconds so far and its limit; 0: none.
    int waited = 0;
    int waitLimit = 0;
};

// What the workers report: kept per writer for the results, shown on the
// progress line, and each writer's result written to the audit log.
class CliReport : public OperationReport {
public:
    CliReport(MessageLog& log, CliTerminal& terminal, AuditLog& audit, Poster& poster)
        : log_(log), terminal_(terminal), audit_(audit), poster_(poster)
    {
    }

    // Before the operation starts (no worker runs yet).
    void begin(std::vector<int> devices, std::vector<ListedWriter> writers, std::string sentSha256);
    // On the session's thread, once `finished()` is true.
    std::vector<WriterOutcome> outcomes() const;
    bool finished() const { return finished_; }

    void writerStatus(int dev, const std::string& text) override;
    void logLine(Rgb color, const std::string& text) override;
    void writerWaitProgress(int dev, int elapsedSeconds, int limitSeconds) override;
    void writerIdentified(int dev, const std::string& identification) override;
    void writerFailed(int dev, const std::string& cause) override;
    void writerDone(Operation operation, int dev, OperationStatus status) override;
    void operationDone(Operation, const ControlsBack&) override;

private:
    // Applies `change` to writer `dev`'s outcome under the lock, then redraws
    // the progress line; false (and nothing changed) for a device out of range.
    bool updateOutcome(int dev, const std::function<void(WriterOutcome&)>& change);
    // "[1/3 done]  Dev01 Kesto Initial - OK!  Dev02 Waiting~~ 12/30 s". Called with mutex_ held.
    std::string progressLine() const;

    MessageLog& log_;
    CliTerminal& terminal_;
    AuditLog& audit_;
    Poster& poster_;
    mutable std::mutex mutex_;
    std::vector<int> devices_;
    std::vector<ListedWriter> writers_;
    std::string sentSha256_;
    std::vector<WriterOutcome> outcomes_;
    bool finished_ = false; // set on the session's thread only
};

// Auto Save (save --auto): one result per writer on standard output as its
// worker finishes, tab-separated (DevNN, USB location, identification,
// result, cause of a failure) or as a JSON object; the counts on the progress line. The station
// calls it on the session's thread.
class CliStationReport : public StationListener {
public:
    // `ended` runs when the mode has ended, before the session does anything more.
    CliStationReport(std::FILE* out, bool json, CliTerminal& terminal, std::shared_ptr<const StationJob> job,
                     std::function<void()> ended)
        : out_(out), json_(json), terminal_(terminal), job_(std::move(job)), onEnded_(std::move(ended))
    {
    }

    void writerResult(const StationResult& result, const StationCounts& counts) override;
    void stationEnded(const StationCounts& counts) override;

    // Shows the counts so far on the progress line.
    void showProgress(const StationCounts& counts) const;
    bool ended() const { return ended_; }
    const StationCounts& counts() const { return counts_; }

private:
    std::FILE* out_;
    const bool json_;
    CliTerminal& terminal_;
    std::shared_ptr<const StationJob> job_;
    std::function<void()> onEnded_;
    StationCounts counts_;
    bool ended_ = false;
};
