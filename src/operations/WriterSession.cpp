#include "operations/WriterSession.h"

#include <algorithm>
#include <cstdio>

#include "core/MessageBoxes.h"
#include "core/MessageLog.h"
#include "operations/StationMode.h"
#include "writer/ContactCheck.h"

namespace {

// "\t☞ USB Devices are relisted.\r\n", the mark in the log's code page.
constexpr const char* kRelistedLine = "\t\xA2\xD1 USB Devices are relisted.\r\n";

} // namespace

// Hands what the workers report on to the caller's report, and brings what
// it changes in a writer's record to the session's thread, in each worker's order.
class WriterSession::RecordReport : public OperationReport {
public:
    RecordReport(WriterSession& session, OperationReport& forward) : session_(session), forward_(forward) {}

    void writerStatus(int dev, const std::string& text) override
    {
        forward_.writerStatus(dev, text);
        session_.post([s = &session_, dev, text] {
            s->writerReported(dev, [&](WriterRecord& r) {
                r.statusText = text;
                r.statusColor = WriterRecord::kStatusTextColor;
            });
        });
    }
    void logLine(Rgb color, const std::string& text) override { forward_.logLine(color, text); }
    void writerIdentified(int dev, const std::string& identification) override
    {
        forward_.writerIdentified(dev, identification);
        session_.post([s = &session_, dev, identification] {
            s->writerReported(dev, [&](WriterRecord& r) { r.identification = identification; });
        });
    }
    void writerWaitProgress(int dev, int elapsedSeconds, int limitSeconds) override
    {
        forward_.writerWaitProgress(dev, elapsedSeconds, limitSeconds);
    }
    void writerFailed(int dev, const std::string& cause) override
    {
        forward_.writerFailed(dev, cause);
        session_.post([s = &session_, dev, cause] { s->writerReported(dev, [&](WriterRecord& r) { r.cause = cause; }); });
    }
    void writerDone(Operation operation, int dev, OperationStatus status) override
    {
        forward_.writerDone(operation, dev, status);
        session_.post([s = &session_, dev, status] {
            s->writerReported(dev, [&](WriterRecord& r) {
                r.working = false;
                // A failed result stands out from the results around it.
                r.statusColor = status == OS_EXIT_OK ? WriterRecord::kStatusTextColor : kLogErrorColor;
            });
        });
    }
    void operationDone(Operation operation, const ControlsBack& controls) override
    {
        forward_.operationDone(operation, controls);
    }

private:
    WriterSession& session_;
    OperationReport& forward_;
};

WriterSession::WriterSession(MessageLog& log, MessageBoxes& boxes, WriterListView& view)
    : log_(log), boxes_(boxes), view_(view), poster_(std::make_unique<Poster>())
{
    deviceTable_.setCloseFailureHandler([&boxes](int index) {
        char text[64];
        std::snprintf(text, sizeof text, "No.<%d> USB Device Close Error!", index);
        boxes.information(text);
    });
    runner_ = std::make_unique<OperationRunner>(usbTransport_);
}

WriterSession::~WriterSession()
{
    // Workers end at their next step; nothing they post back runs any more.
    runner_->requestStop();
    runner_->join();
    station_.reset();
    poster_.reset();
    // The back end's devices go before the back end itself.
    for (int i = 0; i < kMaxDevices; ++i)
        deviceTable_.close(i);
}

void WriterSession::post(std::function<void()> fn)
{
    poster_->post(std::move(fn));
}

void WriterSession::setBackend(const BackendFactory& makeBackend)
{
    TransportServices services{deviceTable_, boxes_, log_, [this](void* handle) { RegisterDeviceInfo(handle); }};
    backend_ = makeBackend(services);
    if (backend_)
        usbTransport_ = bindTransport(*backend_);
}

void WriterSession::setNotifier(std::unique_ptr<DeviceNotifier> notifier)
{
    notifier_ = std::move(notifier);
    if (notifier_)
        notifier_->setEventHandler([this](const DeviceEvent& event) { OnDeviceChange(event); });
}

bool WriterSession::registerWriterClass()
{
    if (notifier_ && notifier_->available())
        classNotification_ = notifier_->registerWriterClass();
    return classNotification_ != nullptr;
}

SessionActivity WriterSession::activity() const
{
    if (relisting_)
        return SessionActivity::Relisting;
    if (station_)
        return SessionActivity::Station;
    // The runner's count covers the moment between the last worker's end and
    // the session hearing of it.
    if (runningOperation_ >= 0 || runner_->running())
        return SessionActivity::Operation;
    return SessionActivity::Idle;
}

void WriterSession::stopWork()
{
    stopping_ = true;
    runner_->requestStop();
    if (station_) {
        station_->stopTakingWriters();
        station_->stopWorkers();
        stationIdleCheck();
    }
}

int WriterSession::workingWriters() const
{
    return runner_->activeWorkers() + (station_ ? station_->workingWriters() : 0);
}

// ---------------------------------------------------------------- station mode

std::string WriterSession::startStation(std::shared_ptr<const StationJob> job, StationListener* listener)
{
    if (!job)
        return "Auto Save on plug-in has no configuration to write.";
    if (station_)
        return "Auto Save on plug-in is already on.";
    if (busy() || stopping_)
        return "Auto Save on plug-in cannot start while the writers are busy.";
    if (!backend_ || !backend_->canOpenOne())
        return "Auto Save on plug-in cannot run with the libusb 0.1 back end of this platform: it can only open "
               "all writers at once.";
    if (!notifier_ || !notifier_->available() || !classNotification_)
        return "Auto Save on plug-in needs device notifications, and this system gives none.";
    station_ = std::make_unique<StationMode>(*this, std::move(job), listener, audit_);
    station_->adoptListedWriters();
    log_.LogText(">> VREN Kesto Auto Save - START <<\r\n");
    log_.LogText("Station ports: %s\r\n", station_->job().ports.describe().c_str());
    return {};
}

void WriterSession::stopStation()
{
    if (!station_)
        return;
    station_->stopTakingWriters();
    stationIdleCheck();
}

void WriterSession::stopStationNow()
{
    if (!station_)
        return;
    station_->stopTakingWriters();
    station_->stopWorkers();
    stationIdleCheck();
}

StationCounts WriterSession::stationCounts() const
{
    return station_ ? station_->counts() : StationCounts{};
}

void WriterSession::stationIdleCheck()
{
    if (!station_ || !station_->ending() || !station_->idle())
        return;
    const StationCounts counts = station_->counts();
    log_.LogText("Auto Save: %s\r\n", stationCountsText(station_->job(), counts).c_str());
    station_->unregisterAll();
    StationListener* listener = station_->listener();
    station_.reset();
    if (listener)
        listener->stationEnded(counts);
    if (stopping_) {
        becameIdle();
        return;
    }
    // The list, listedCount and the registrations as a manual relisting leaves them.
    RelistWriters(-1, false, [this] { log_.LogColored(kLogDeviceChangeColor, "%s", kRelistedLine); });
}

void WriterSession::becameIdle()
{
    if (!busy() && idleHandler_)
        idleHandler_();
}

void WriterSession::setWriterEnabled(int index, bool enabled)
{
    if (index < 0 || std::size_t(index) >= records_.size())
        return;
    records_[std::size_t(index)].enabled = enabled;
    view_.showWriter(index, records_[std::size_t(index)]);
}

std::vector<int> WriterSession::enabledWriters() const
{
    std::vector<int> indexes;
    for (std::size_t i = 0; i < records_.size() && int(i) < listedCount; ++i) {
        if (records_[i].enabled)
            indexes.push_back(int(i));
    }
    return indexes;
}

void WriterSession::writerReported(int dev, const std::function<void(WriterRecord&)>& change)
{
    // A writer taken off the list meanwhile has no record to change.
    if (dev < 0 || std::size_t(dev) >= records_.size())
        return;
    change(records_[std::size_t(dev)]);
    view_.showWriter(dev, records_[std::size_t(dev)]);
}

std::vector<WriterRecord> WriterSession::recordsAfterRelisting(std::vector<WriterRecord> fresh) const
{
    // A writer still present keeps what the operator and its last operation
    // left in its record. Removals have already taken their records off the
    // list, so a writer plugged into a port whose writer was pulled out finds
    // nothing to inherit. Without a location the position is all there is.
    for (std::size_t i = 0; i < fresh.size(); ++i) {
        WriterRecord& now = fresh[i];
        const WriterRecord* before = nullptr;
        if (!now.location.empty()) {
            const auto it = std::find_if(records_.begin(), records_.end(),
                                         [&](const WriterRecord& r) { return r.location == now.location; });
            if (it != records_.end())
                before = &*it;
        } else if (i < records_.size() && records_[i].location.empty()) {
            before = &records_[i];
        }
        if (!before)
            continue;
        now.enabled = before->enabled;
        now.identification = before->identification;
        if (before->lastOperation) {
            now.lastOperation = before->lastOperation;
            now.statusText = before->statusText;
            now.statusColor = before->statusColor;
            now.cause = before->cause;
        }
    }
    return fresh;
}

std::optional<Operation> WriterSession::runningOperation() const
{
    const int op = runningOperation_;
    if (op < 0)
        return std::nullopt;
    return Operation(op);
}

void WriterSession::RegisterDeviceInfo(void* handle)
{
    if (!relistInProgress || !handle)
        return;
    void* notification = nullptr;
    // Without a working notifier that was said once at start-up; the writers
    // are still listed.
    if (notifier_ && notifier_->available()) {
        UsbDeviceIdentity identity;
        for (int i = 0; i < kMaxDevices; ++i) {
            if (auto device = deviceTable_.device(i); device && device->notificationHandle() == handle) {
                identity = device->identity();
                break;
            }
        }
        notification = notifier_->registerHandle(handle, identity);
        if (!notification)
            log_.LogColored(kLogErrorColor, "Failed RegisterDeviceInfo!\r\n");
    }
    notificationList.push_back({listedCount, handle, notification});
    ++listedCount;
}

void WriterSession::unregisterAllListed()
{
    for (std::int32_t i = 0; i < listedCount && std::size_t(i) < notificationList.size(); ++i) {
        if (notifier_ && notificationList[std::size_t(i)].notificationHandle)
            notifier_->unregister(notificationList[std::size_t(i)].notificationHandle);
    }
    notificationList.clear();
    listedCount = 0;
}

void WriterSession::RelistWriters(int count, bool afterRemoval, std::function<void()> then)
{
    // Quitting: nothing new is started on the writers.
    if (stopping_)
        return;
    relisting_ = true;
    // A relisting that registers its writers rebuilds the list whole: records
    // left from an earlier one would count their writers twice. After a
    // removal the list has just been cut and stays as it is.
    if (!afterRemoval) {
        unregisterAllListed();
        relistInProgress = 1;
    }
    reopenWriters();
    if (count < 0)
        count = deviceTable_.deviceCount;
    count = std::clamp(count, 0, kMaxDevices);

    // A writer that does not answer holds its check for the transport's
    // time-out; checking all writers at once keeps a relisting to about one
    // time-out however many are silent. Each check logs into its own buffer.
    struct Check {
        LogBuffer log;
        ContactKind kind = ContactKind::Unknown;
        WriterDetails details;
    };
    auto checks = std::make_shared<std::vector<Check>>(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        if (const auto device = deviceTable_.device(i))
            (*checks)[std::size_t(i)].details.location = device->identity().location;
    }

    auto finish = [this, checks, afterRemoval, then = std::move(then)] {
        std::vector<WriterRecord> fresh(checks->size());
        for (std::size_t i = 0; i < checks->size(); ++i) {
            Check& check = (*checks)[i];
            check.log.replayInto(log_);
            WriterRecord& r = fresh[i];
            r.location = check.details.location;
            r.firmwareVersion = check.details.firmwareVersion;
            r.contactText = r.statusText = contactStatusTextFor(check.kind, afterRemoval);
            // The log file keeps this line as proof of contact: only a writer
            // that answered its check (in any mode) gets the OK.
            if (check.kind == ContactKind::Unknown)
                log_.LogColored(kLogErrorColor, "VREN Kesto Device No.%d Contact - Unknown!\r\n", int(i) + 1);
            else
                log_.LogText("VREN Kesto Device No.%d Contact - OK!\r\n", int(i) + 1);
        }
        records_ = recordsAfterRelisting(std::move(fresh));
        view_.showWriters(records_);
        for (int i = 0; i < kMaxDevices; ++i)
            usbTransport_.CloseDevice(i);
        relistInProgress = 0;
        relisting_ = false;
        if (then)
            then();
        // A device change that came meanwhile waited for this relisting.
        if (pendingArrival_ || !pendingRemovals_.empty())
            post([this] { actOnPendingDeviceChanges(); });
        else
            becameIdle();
    };

    std::vector<int> devices(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        devices[std::size_t(i)] = i;
    auto check = [this, checks](int dev) {
        Check& c = (*checks)[std::size_t(dev)];
        KestoProtocol protocol(runner_->workerTransport(), c.log);
        FirmwareVersionReply reply;
        c.kind = CheckContact(protocol, dev, reply);
        if (c.kind != ContactKind::Unknown)
            c.details.firmwareVersion = reply.versionText();
    };
    if (devices.empty() || runner_->running()) {
        // No writer to check (or, never expected, work still running).
        finish();
        return;
    }
    runner_->start(devices, std::move(check), [this, finish] { post(finish); });
}

void WriterSession::OnDeviceChange(const DeviceEvent& event)
{
    // Relisting under running workers would send contact checks into the
    // middle of their exchanges: the change waits for the operation's end.
    if (stopping_)
        return;
    // Station mode takes writers one at a time and never relists.
    if (station_) {
        if (event.eventCode == kDeviceArrival)
            station_->writerArrived(event);
        else if (event.eventCode == kDeviceRemoveComplete && event.deviceType == kDeviceTypeHandle)
            station_->writerRemoved(event);
        return;
    }
    const bool wait = busy();
    if (event.eventCode == kDeviceArrival) {
        if (wait)
            pendingArrival_ = event;
        else
            deviceArrived(event);
    } else if (event.eventCode == kDeviceRemoveComplete && event.deviceType == kDeviceTypeHandle) {
        const bool listed = event.notificationHandle
            && std::any_of(notificationList.begin(), notificationList.end(),
                   [&](const NotificationRecord& r) { return r.notificationHandle == event.notificationHandle; });
        if (!listed)
            return;
        if (wait)
            pendingRemovals_.push_back(event);
        else if (forgetRemovedWriter(event))
            relistAfterRemoval();
    }
}

void WriterSession::deviceArrived(const DeviceEvent& event)
{
    RelistWriters(-1, false, [this, event] {
        log_.LogColored(kLogDeviceChangeColor, "USB Device Connected!\r\n");
        log_.LogColored(kLogDeviceChangeColor, "%s", kRelistedLine);
        // What the platform reported, in place of the broadcast record.
        log_.LogText("udev action = %s\r\n", event.action.c_str());
        log_.LogText("device type = 0x%08x\r\n", unsigned(event.deviceType));
        log_.LogColored(kLogDeviceChangeColor, "udev devnode = %s\r\n", event.deviceNode.c_str());
        log_.LogColored(kLogDeviceChangeColor, "udev vendor:product = %s\r\n", event.vendorProduct.c_str());
    });
}

bool WriterSession::forgetRemovedWriter(const DeviceEvent& event)
{
    if (!event.notificationHandle)
        return false;
    std::int32_t p = -1;
    for (std::int32_t i = 0; i < listedCount && std::size_t(i) < notificationList.size(); ++i) {
        if (notificationList[std::size_t(i)].notificationHandle == event.notificationHandle) {
            p = i;
            break;
        }
    }
    if (p < 0)
        return false;

    log_.LogColored(kLogDeviceChangeColor, "USB Device Unconnected!\r\n");
    log_.LogColored(kLogDeviceChangeColor, "\t\xA2\xD1 USB Device No.%d is removed.\r\n", p + 1);
    if (notifier_)
        notifier_->unregister(event.notificationHandle);

    notificationScratchList.clear();
    notificationScratchList.assign(notificationList.begin(), notificationList.begin() + listedCount);
    notificationList.clear();
    for (std::int32_t i = 0; i < std::int32_t(notificationScratchList.size()); ++i) {
        if (i == p)
            continue;
        NotificationRecord record = notificationScratchList[std::size_t(i)];
        record.position = std::int32_t(notificationList.size());
        notificationList.push_back(record);
    }
    listedCount -= 1;
    // The writer at that port is gone: whatever is plugged in there next is
    // another writer and starts with a record of its own.
    if (std::size_t(p) < records_.size())
        records_.erase(records_.begin() + p);
    return true;
}

void WriterSession::relistAfterRemoval()
{
    RelistWriters(listedCount, true, [this] { log_.LogColored(kLogDeviceChangeColor, "%s", kRelistedLine); });
}

void WriterSession::actOnPendingDeviceChanges()
{
    if (busy())
        return;
    if (stopping_) {
        // Quitting: the changes no longer matter.
        becameIdle();
        return;
    }
    std::optional<DeviceEvent> arrival;
    std::swap(arrival, pendingArrival_);
    std::vector<DeviceEvent> removals;
    std::swap(removals, pendingRemovals_);

    bool removed = false;
    for (const DeviceEvent& event : removals)
        removed = forgetRemovedWriter(event) || removed;
    // One relisting for everything that happened: an arrival lists all the
    // writers present anyway.
    if (arrival)
        deviceArrived(*arrival);
    else if (removed)
        relistAfterRemoval();
    else
        becameIdle();
}

std::int32_t WriterSession::reopenWriters()
{
    for (int i = 0; i < kMaxDevices; ++i)
        usbTransport_.CloseDevice(i);
    return usbTransport_.OpenAllDevices();
}

const char* WriterSession::reopenForOperation()
{
    const char* problem = nullptr;
    if (reopenWriters() == 0)
        problem = "Cannot Open SOLVAN USB Device!";
    else if (listedCount <= 0)
        problem = "No Contact SOLVAN USB Device!";
    if (problem) {
        for (int i = 0; i < kMaxDevices; ++i)
            usbTransport_.CloseDevice(i);
    }
    return problem;
}

bool WriterSession::startOperation(Operation operation, const std::vector<int>& devices, OperationMiddle middle,
                                   OperationReport& report)
{
    if (relisting_ || runningOperation_ >= 0 || runner_->running() || stopping_ || devices.empty())
        return false;
    runningOperation_ = int(operation);
    // A row shows its last result until the next operation that includes it.
    for (int dev : devices) {
        if (dev < 0 || std::size_t(dev) >= records_.size())
            continue;
        WriterRecord& r = records_[std::size_t(dev)];
        r.lastOperation = operation;
        r.working = true;
        r.statusText = r.contactText;
        r.statusColor = WriterRecord::kStatusTextColor;
        r.cause.clear();
        view_.showWriter(dev, r);
    }
    recordReport_ = std::make_unique<RecordReport>(*this, report);
    const bool started = runner_->startOperation(operation, devices, std::move(middle), *recordReport_, [this] {
        post([this] {
            runningOperation_ = -1;
            actOnPendingDeviceChanges();
        });
    });
    if (!started) {
        runningOperation_ = -1;
        for (int dev : devices) {
            if (dev >= 0 && std::size_t(dev) < records_.size())
                records_[std::size_t(dev)].working = false;
        }
    }
    return started;
}
