#include "operations/StationMode.h"

#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <stop_token>

#include "core/AuditLog.h"
#include "core/MessageLog.h"
#include "operations/CauseKeepingReport.h"
#include "operations/ConfigSaveWorker.h"
#include "operations/FinishOperation.h"
#include "operations/WriterSession.h"
#include "transport/DeviceNotifier.h"
#include "writer/KestoProtocol.h"

namespace {

// The USB library hears of a writer from the same uevent as the notifier and
// may list it a moment later: an arrival that cannot be opened yet is tried
// again every kOpenRetryMs, kOpenAttempts times in all.
constexpr int kOpenAttempts = 10;
constexpr int kOpenRetryMs = 100;

// "Auto Save", the operation name of a station's result records.
constexpr const char* kAutoSave = "Auto Save";

// Why a writer that answered in a download mode, or not at all, is left alone.
const char* notSavedReason(ContactKind kind)
{
    switch (kind) {
    case ContactKind::Jtag: return "the writer is in JTAG download mode";
    case ContactKind::Isp: return "the writer is in ISP download mode";
    case ContactKind::Unknown: return "the writer does not answer";
    case ContactKind::Ok: break;
    }
    return "";
}

} // namespace

std::shared_ptr<const StationJob> StationJob::make(std::vector<std::string> lines, bool verifyAfterSave,
                                                   StationPorts ports)
{
    auto job = std::make_shared<StationJob>();
    job->ports = std::move(ports);
    job->sha256 = sentTextSha256(lines);
    job->lines = std::move(lines);
    job->verifyAfterSave = verifyAfterSave;
    return job;
}

std::string stationCountsText(const StationJob& job, const StationCounts& counts)
{
    char text[96];
    if (job.ports.everyPort())
        std::snprintf(text, sizeof text, "OK %d / Failed %d", counts.ok, counts.failed);
    else
        std::snprintf(text, sizeof text, "OK %d / Failed %d / Skipped %d", counts.ok, counts.failed, counts.skipped);
    return text;
}

std::string stationLabelText(const StationJob& job, const StationCounts& counts)
{
    return "Auto Save " + job.shortHash() + " - " + stationCountsText(job, counts);
}

// One writer's worker: its own thread, its own stop, and a transport that
// honours that stop and nobody else's.
struct StationMode::Worker {
    std::atomic<bool> stop{false};
    std::atomic<bool> refusedByStop{false}; // a transfer was refused because of the stop
    std::atomic<bool> unplugged{false};     // its writer's removal closed the entry
    std::stop_source stopSource;
    UsbTransport transport;
    std::thread thread;
};

namespace {

// Where a station worker's operation goes: lines to the log, the status text
// to its row (through the session's thread), the cause of a failure to the
// worker's result. The result itself is handed over once the finish is done.
class StationReport : public OperationReport {
public:
    StationReport(MessageLog& log, std::function<void(std::string)> status, std::string& cause)
        : log_(log), status_(std::move(status)), cause_(cause)
    {
    }
    void writerStatus(int, const std::string& text) override { status_(text); }
    void logLine(Rgb color, const std::string& text) override { log_.LogPreformatted(color, text); }
    void writerFailed(int, const std::string& cause) override { cause_ = cause; }
    void writerDone(Operation, int, OperationStatus) override {}
    void operationDone(Operation, const ControlsBack&) override {}

private:
    MessageLog& log_;
    std::function<void(std::string)> status_;
    std::string& cause_;
};

} // namespace

StationMode::StationMode(WriterSession& session, std::shared_ptr<const StationJob> job, StationListener* listener,
                         AuditLog* audit)
    : session_(session), job_(std::move(job)), listener_(listener), audit_(audit), slots_(kMaxDevices)
{
}

StationMode::~StationMode()
{
    stopWorkers();
    for (Slot& slot : slots_) {
        if (slot.worker && slot.worker->thread.joinable())
            slot.worker->thread.join();
    }
}

void StationMode::stopWorkers()
{
    for (Slot& slot : slots_) {
        if (slot.worker) {
            slot.worker->stop = true;
            slot.worker->stopSource.request_stop();
        }
    }
}

int StationMode::workingWriters() const
{
    return int(std::count_if(slots_.begin(), slots_.end(), [](const Slot& s) { return s.worker != nullptr; }));
}

void StationMode::adoptListedWriters()
{
    const std::vector<WriterRecord>& records = session_.records_;
    const auto& listed = session_.notificationList;
    for (std::size_t i = 0; i < records.size() && i < slots_.size(); ++i) {
        Slot& slot = slots_[i];
        slot.present = true;
        slot.location = records[i].location;
        slot.generation = nextGeneration_++;
        if (i < listed.size() && std::int32_t(i) < session_.listedCount)
            slot.notification = listed[i].notificationHandle;
    }
    // From now on the station holds these registrations; a relisting at the
    // end registers every writer anew.
    session_.notificationList.clear();
    session_.listedCount = 0;
}

void StationMode::unregisterAll()
{
    for (Slot& slot : slots_) {
        if (slot.notification && session_.notifier_)
            session_.notifier_->unregister(slot.notification);
        slot.notification = nullptr;
    }
}

int StationMode::freeSlot() const
{
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        if (!slots_[i].present && !slots_[i].worker)
            return int(i);
    }
    return -1;
}

void StationMode::writerArrived(const DeviceEvent& event)
{
    // Turning off: the relisting at the end lists it.
    if (ending_)
        return;
    const std::string& location = event.location;
    MessageLog& log = session_.log_;
    log.LogColored(kLogDeviceChangeColor, "USB Device Connected!\r\n");
    log.LogText("udev action = %s\r\n", event.action.c_str());
    log.LogColored(kLogDeviceChangeColor, "udev devnode = %s\r\n", event.deviceNode.c_str());
    if (location.empty()) {
        log.LogColored(kLogErrorColor, "Auto Save: the arrival names no USB location; the writer is not taken.\r\n");
        return;
    }
    // The same writer told twice, or still waiting for an entry.
    const bool known = std::any_of(slots_.begin(), slots_.end(),
                                   [&](const Slot& s) { return s.present && s.location == location; })
        || std::find(waiting_.begin(), waiting_.end(), location) != waiting_.end();
    if (known)
        return;
    waiting_.push_back(location);
    takeWaitingWriters();
}

void StationMode::takeWaitingWriters()
{
    while (!ending_ && !waiting_.empty()) {
        const int dev = freeSlot();
        if (dev < 0)
            break;
        const std::string location = waiting_.front();
        waiting_.erase(waiting_.begin());
        openInto(dev, location);
    }
    // Ten writers present and more plugged in: said once per change, as a
    // relisting says it.
    const bool full = std::all_of(slots_.begin(), slots_.end(), [](const Slot& s) { return s.present; });
    const int surplus = full ? int(waiting_.size()) : 0;
    if (surplus > 0 && surplus != lastSurplus_)
        session_.log_.LogColored(kLogErrorColor,
            "Maximum Contact Devices are 10! %d more writer(s) connected and not used.\r\n", surplus);
    lastSurplus_ = surplus;
}

void StationMode::retryArrival(const std::string& location)
{
    const bool known = std::any_of(slots_.begin(), slots_.end(),
                                   [&](const Slot& s) { return s.present && s.location == location; })
        || std::find(waiting_.begin(), waiting_.end(), location) != waiting_.end();
    if (ending_ || known) {
        openAttempts_.erase(location);
        return;
    }
    waiting_.push_back(location);
    takeWaitingWriters();
}

void StationMode::openInto(int dev, const std::string& location)
{
    MessageLog& log = session_.log_;
    if (!session_.backend_ || session_.backend_->OpenDeviceAt(dev, location) == 0) {
        if (session_.backend_ && ++openAttempts_[location] < kOpenAttempts) {
            WriterSession* session = &session_;
            QTimer::singleShot(kOpenRetryMs, session_.poster_.get(), [session, self = this, location] {
                if (session->station_.get() == self)
                    self->retryArrival(location);
            });
            return;
        }
        // Gone again before it could be opened, or refused: nothing to work on.
        openAttempts_.erase(location);
        log.LogColored(kLogErrorColor, "Auto Save: cannot open the writer at %s!\r\n", location.c_str());
        return;
    }
    openAttempts_.erase(location);
    Slot& slot = slots_[std::size_t(dev)];
    slot.present = true;
    slot.location = location;
    slot.generation = nextGeneration_++;
    slot.notification = nullptr;
    if (session_.notifier_) {
        if (const auto device = session_.deviceTable_.device(dev))
            slot.notification = session_.notifier_->registerHandle(device->notificationHandle(), device->identity());
        if (!slot.notification)
            log.LogColored(kLogErrorColor, "Failed RegisterDeviceInfo!\r\n");
    }

    // A new writer takes its row whole: nothing of the row's last writer stays.
    std::vector<WriterRecord>& records = session_.records_;
    WriterRecord fresh;
    fresh.location = location;
    fresh.lastOperation = Operation::ConfigSave;
    fresh.working = true;
    if (std::size_t(dev) < records.size()) {
        records[std::size_t(dev)] = fresh;
        session_.view_.showWriter(dev, records[std::size_t(dev)]);
    } else {
        records.resize(std::size_t(dev) + 1);
        records[std::size_t(dev)] = fresh;
        session_.view_.showWriters(records);
    }
    startWorker(dev);
}

void StationMode::changeRecord(int dev, std::uint64_t generation, const std::function<void(WriterRecord&)>& change)
{
    // A post of a writer whose row has since gone to another changes nothing.
    if (dev < 0 || std::size_t(dev) >= slots_.size() || slots_[std::size_t(dev)].generation != generation)
        return;
    session_.writerReported(dev, change);
}

void StationMode::startWorker(int dev)
{
    Slot& slot = slots_[std::size_t(dev)];
    auto worker = std::make_shared<Worker>();
    const UsbTransport& base = session_.usbTransport_;
    Worker* w = worker.get();
    worker->transport.OpenAllDevices = [] { return std::int32_t(0); };
    worker->transport.CloseDevice = [&base](std::int32_t index) { base.CloseDevice(index); };
    auto refused = [w] {
        if (!w->stop)
            return false;
        w->refusedByStop = true;
        return true;
    };
    worker->transport.WriteDevice = [&base, refused](std::int32_t index, const std::uint8_t* data,
                                                    std::int32_t length) {
        return refused() ? 0 : base.WriteDevice(index, data, length);
    };
    worker->transport.ReadDevice = [&base, refused](std::int32_t index, std::uint8_t* buffer, std::int32_t length) {
        return refused() ? 0 : base.ReadDevice(index, buffer, length);
    };
    worker->transport.TransferError = [&base, w](std::int32_t index) {
        if (w->refusedByStop)
            return std::string("stopped");
        std::string why = base.TransferError ? base.TransferError(index) : std::string();
        // The removal closed the entry before the library could fail the
        // transfer itself: say what happened rather than "not open".
        if (w->unplugged && why == DeviceTable::kNotOpen)
            why = "unplugged";
        return why;
    };
    slot.worker = worker;

    const std::uint64_t generation = slot.generation;
    const std::string location = slot.location;
    WriterSession* session = &session_;
    StationMode* self = this;
    // Everything it changes on the session's side goes through one post, so
    // the session sees a worker's changes in the order it made them.
    auto post = [session, self, dev, generation](std::function<void(WriterRecord&)> change) {
        session->post([session, self, dev, generation, change = std::move(change)] {
            if (session->station_.get() == self)
                self->changeRecord(dev, generation, change);
        });
    };
    auto middle = ConfigSaveWorker(std::make_shared<ConfigSaveJob>(ConfigSaveJob{job_->lines, job_->verifyAfterSave}));

    const bool stationPort = job_->ports.includes(location);
    worker->thread = std::thread([session, self, w, dev, generation, location, stationPort, post, middle] {
        MessageLog& log = session->log_;
        KestoProtocol protocol(w->transport, log);
        StationResult result;
        result.dev = dev;
        result.location = location;

        FirmwareVersionReply reply;
        const ContactKind kind = CheckContact(protocol, dev, reply);
        const std::string contact = contactStatusTextFor(kind, false);
        const std::string version = kind == ContactKind::Unknown ? std::string() : reply.versionText();
        post([contact, version](WriterRecord& r) {
            r.contactText = r.statusText = contact;
            r.firmwareVersion = version;
        });
        // The contact line a relisting writes for the writer.
        if (kind == ContactKind::Unknown)
            log.LogColored(kLogErrorColor, "VREN Kesto Device No.%d Contact - Unknown!\r\n", dev + 1);
        else
            log.LogText("VREN Kesto Device No.%d Contact - OK!\r\n", dev + 1);

        if (!stationPort) {
            // Plugged in for another reason, or meant for another line:
            // listed and contact-checked like any writer, never written.
            log.LogText("\t +  Dev%02d: %s is not a station port: left alone.\r\n", dev + 1, location.c_str());
            w->transport.CloseDevice(dev);
            result.skipped = true;
            result.result = kNotAStationPort;
        } else if (kind != ContactKind::Ok) {
            log.LogColored(kLogErrorColor, "\t +  Dev%02d: Auto Save - not saved: %s.\r\n", dev + 1,
                           notSavedReason(kind));
            w->transport.CloseDevice(dev);
            result.result = contact;
        } else {
            // From here on as a manual Config Save: the lines go through a
            // report that keeps the writer's cause.
            StationReport station(log, [post](std::string text) {
                post([text = std::move(text)](WriterRecord& r) { r.statusText = text; });
            }, result.cause);
            CauseKeepingReport report(station, dev, w->transport);
            ReportLog reportLog(report);
            KestoProtocol saving(w->transport, reportLog);
            WriterIdentity identity;
            OperationStatus status = CommonStart(saving, reportLog, dev, identity);
            if (identity.identification.length > 0) {
                result.identification = identity.identification.text();
                post([id = result.identification](WriterRecord& r) { r.identification = id; });
            }
            if (status == OS_SUCCESS) {
                WorkerContext context{dev, saving, reportLog, report, w->transport, identity, w->stop,
                                      w->stopSource.get_token()};
                status = middle(context);
            }
            // A worker told to stop may have been cut off anywhere: never OK.
            if (status == OS_SUCCESS)
                status = w->stop ? OperationStatus(0) : OS_EXIT_OK;
            FinishOperation(Operation::ConfigSave, dev, status, w->transport, report);
            result.written = true;
            result.ok = status == OS_EXIT_OK;
            result.result = finishStatusText(Operation::ConfigSave, status);
            if (result.ok)
                result.cause.clear();
        }
        session->post([session, self, dev, generation, result] {
            if (session->station_.get() == self)
                self->workerFinished(dev, generation, result);
        });
    });
}

void StationMode::workerFinished(int dev, std::uint64_t generation, const StationResult& result)
{
    Slot& slot = slots_[std::size_t(dev)];
    if (slot.generation != generation || !slot.worker)
        return;
    // Its last act was to post this: the join is at most a few instructions.
    if (slot.worker->thread.joinable())
        slot.worker->thread.join();
    slot.worker.reset();

    changeRecord(dev, generation, [&](WriterRecord& r) {
        r.working = false;
        r.statusText = result.result;
        r.cause = result.cause;
        // A failed result stands out from the results around it.
        r.statusColor = result.written && !result.ok ? kLogErrorColor : WriterRecord::kStatusTextColor;
    });
    if (result.skipped)
        ++counts_.skipped;
    if (result.written) {
        ++(result.ok ? counts_.ok : counts_.failed);
        if (audit_) {
            AuditRecord record;
            record.operation = kAutoSave;
            record.dev = dev;
            record.identification = result.identification;
            record.location = result.location;
            record.result = result.result;
            record.ok = result.ok;
            record.sha256 = job_->sha256;
            record.cause = result.cause;
            audit_->appendResult(record);
        }
    }
    // Its writer gone and its worker done: the entry and row are free now.
    if (!slot.present)
        takeWaitingWriters();
    // The listener may turn the mode off, which can end this station: only
    // the session is used after it.
    WriterSession& session = session_;
    if (listener_)
        listener_->writerResult(result, counts_);
    session.stationIdleCheck();
}

bool StationMode::writerRemoved(const DeviceEvent& event)
{
    if (!event.notificationHandle)
        return false;
    const auto it = std::find_if(slots_.begin(), slots_.end(),
                                 [&](const Slot& s) { return s.notification == event.notificationHandle; });
    if (it == slots_.end())
        return false;
    const int dev = int(it - slots_.begin());
    MessageLog& log = session_.log_;
    log.LogColored(kLogDeviceChangeColor, "USB Device Unconnected!\r\n");
    log.LogColored(kLogDeviceChangeColor, "\t\xA2\xD1 USB Device No.%d is removed.\r\n", dev + 1);
    if (session_.notifier_)
        session_.notifier_->unregister(it->notification);
    it->notification = nullptr;
    it->present = false;
    if (it->worker)
        it->worker->unplugged = true;
    // Only this entry: a transfer in flight on it returns, later ones fail at
    // once, and the other writers' transfers go on.
    session_.usbTransport_.CloseDevice(dev);
    if (!it->worker)
        takeWaitingWriters();
    return true;
}
