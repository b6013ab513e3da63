/*
 * Collects what the workers report about each writer during one operation. CliReport keeps one
 * WriterOutcome per device slot under a mutex, redraws the progress line after each change, and
 * appends an audit record when a writer is done. begin() must run before any worker call, because
 * it sizes the slots that later calls index by dev. operationDone hands the end of the operation
 * to the session's thread through the Poster. CliStationReport prints one line per finished writer
 * in Auto Save mode and keeps the latest counts.
 */
#include "cli/CliReport.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

#include "cli/CliTerminal.h"
#include "core/AuditLog.h"
#include "core/CodePage.h"
#include "core/MessageLog.h"
#include "core/Poster.h"
#include "operations/FinishOperation.h"

// Replaces any earlier list as a whole, keeping each record's contact text and details in record
// order.
void CliListView::showWriters(const std::vector<WriterRecord>& records)
{
    writers.clear();
    for (const WriterRecord& r : records)
        writers.push_back({r.contactText, r.details()});
}

void CliReport::begin(std::vector<int> devices, std::vector<ListedWriter> writers, std::string sentSha256)
{
    std::lock_guard lock(mutex_);
    devices_ = std::move(devices);
    writers_ = std::move(writers);
    sentSha256_ = std::move(sentSha256);
    // One slot per possible device, all reset and indexed directly by dev, not by position in
    // devices_.
    outcomes_.assign(kMaxDevices, {});
    finished_ = false;
}

std::vector<WriterOutcome> CliReport::outcomes() const
{
    std::lock_guard lock(mutex_);
    return outcomes_;
}

bool CliReport::updateOutcome(int dev, const std::function<void(WriterOutcome&)>& change)
{
    // The line is built under the lock but drawn after it is released, so the terminal is never
    // called while mutex_ is held.
    std::string progress;
    {
        std::lock_guard lock(mutex_);
        // An out-of-range dev returns before `change` runs, so nothing changes and no redraw
        // happens.
        if (dev < 0 || dev >= kMaxDevices)
            return false;
        change(outcomes_[std::size_t(dev)]);
        progress = progressLine();
    }
    terminal_.setProgress(std::move(progress));
    return true;
}

void CliReport::writerStatus(int dev, const std::string& text)
{
    updateOutcome(dev, [&](WriterOutcome& o) { o.status = text; });
}

void CliReport::logLine(Rgb color, const std::string& text)
{
    log_.LogPreformatted(color, text);
}

void CliReport::writerWaitProgress(int dev, int elapsedSeconds, int limitSeconds)
{
    updateOutcome(dev, [&](WriterOutcome& o) {
        o.waited = elapsedSeconds;
        o.waitLimit = limitSeconds;
    });
}

void CliReport::writerIdentified(int dev, const std::string& identification)
{
    std::lock_guard lock(mutex_);
    // Taken without updateOutcome, because the identification does not appear on the progress
    // line.
    if (dev >= 0 && dev < kMaxDevices)
        outcomes_[std::size_t(dev)].identification = identification;
}

void CliReport::writerFailed(int dev, const std::string& cause)
{
    std::lock_guard lock(mutex_);
    // The cause must arrive before writerDone for the same writer, since writerDone copies it into
    // the record.
    if (dev >= 0 && dev < kMaxDevices)
        outcomes_[std::size_t(dev)].cause = cause;
}

void CliReport::writerDone(Operation operation, int dev, OperationStatus status)
{
    AuditRecord record;
    // The record is filled inside `change`, so it reads the outcome under the same lock that marks
    // the writer done.
    const bool known = updateOutcome(dev, [&](WriterOutcome& o) {
        o.done = true;
        o.code = status;
        record.operation = operationName(operation);
        record.dev = dev;
        record.identification = o.identification;
        // A writer with no entry in the listed writers leaves the location empty.
        if (std::size_t(dev) < writers_.size())
            record.location = writers_[std::size_t(dev)].details.location;
        record.result = finishStatusText(operation, status);
        record.ok = status == OS_EXIT_OK;
        record.sha256 = sentSha256_;
        record.cause = record.ok ? std::string() : o.cause;
    });
    // Outside the lock: a failing log file says so through the terminal.
    if (known)
        audit_.appendResult(record);
}

void CliReport::operationDone(Operation, const ControlsBack&)
{
    // Posted rather than set here: finished_ is written and read only on the session's thread.
    poster_.post([this] { finished_ = true; });
}

std::string CliReport::progressLine() const
{
    int done = 0;
    std::string states;
    for (int dev : devices_) {
        // devices_ values index outcomes_ directly; begin() sized it to kMaxDevices.
        const WriterOutcome& o = outcomes_[std::size_t(dev)];
        done += o.done ? 1 : 0;
        char name[32];
        // dev + 1 as in the log: devices {0, 2} with only slot 0 done and status "OK" give "[1/2
        // done]  Dev01 OK  Dev03 ...".
        std::snprintf(name, sizeof name, "  Dev%02d ", dev + 1);
        states += name + (o.status.empty() ? std::string("...") : printable(o.status));
        if (o.waitLimit > 0)
            states += " " + std::to_string(o.waited) + "/" + std::to_string(o.waitLimit) + " s";
    }
    return "[" + std::to_string(done) + "/" + std::to_string(devices_.size()) + " done]" + states;
}

void CliStationReport::writerResult(const StationResult& result, const StationCounts& counts)
{
    // Kept so that counts() gives the latest counts after each result.
    counts_ = counts;
    char dev[16];
    std::snprintf(dev, sizeof dev, "Dev%02d", result.dev + 1);
    if (json_) {
        QJsonObject o;
        o[QStringLiteral("dev")] = QString::fromLatin1(dev);
        o[QStringLiteral("location")] = fromCodePage(result.location);
        o[QStringLiteral("identification")] = fromCodePage(result.identification);
        o[QStringLiteral("result")] = fromCodePage(result.result);
        o[QStringLiteral("ok")] = result.ok;
        // A writer in a download mode, or silent, was left alone: not a failure.
        o[QStringLiteral("saved")] = result.written;
        // Not a station port: not a failure either.
        o[QStringLiteral("skipped")] = result.skipped;
        // A cause is given only for a writer that was written and failed; a writer left alone or
        // skipped gets none.
        if (result.written && !result.ok)
            o[QStringLiteral("cause")] = fromCodePage(result.cause);
        const QByteArray line = QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
        std::fwrite(line.constData(), 1, std::size_t(line.size()), out_);
    } else {
        // printable turns control characters, tabs included, into '?', so each line keeps exactly
        // five tab-separated fields.
        std::fprintf(out_, "%s\t%s\t%s\t%s\t%s\n", dev, printable(result.location).c_str(),
                     printable(result.identification).c_str(), printable(result.result).c_str(),
                     printable(result.cause).c_str());
    }
    // A script reading the results sees each one as its writer finishes.
    std::fflush(out_);
    showProgress(counts);
}

void CliStationReport::stationEnded(const StationCounts& counts)
{
    counts_ = counts;
    // Set before the callback runs, so code it triggers already sees ended() as true.
    ended_ = true;
    if (onEnded_)
        onEnded_();
}

void CliStationReport::showProgress(const StationCounts& counts) const
{
    terminal_.setProgress(printable(stationLabelText(*job_, counts)));
}
