#pragma once
// The writers as one program sees them: the device table, the back end and
// its transport table, the list of writers found by the last relisting with
// their removal registrations, the relisting itself, device changes held
// back while something runs, and the operation that runs.
//
// A session lives on one thread (the UI thread of the window, the main
// thread of a tool) and is used only there; its work on the writers runs on
// the runner's threads, and what comes back is posted to the session's
// thread. It knows nothing of widgets: what it shows goes to a log, message
// boxes and a WriterListView.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Poster.h"
#include "operations/OperationRunner.h"
#include "operations/StationMode.h"
#include "transport/DeviceNotifier.h"
#include "transport/DeviceTable.h"
#include "transport/TransportBackend.h"
#include "transport/UsbTransport.h"

class AuditLog;
class MessageBoxes;
class MessageLog;

// One listed writer and the registration that reports its removal.
struct NotificationRecord {
    std::int32_t position = 0;          // listing position from 0
    void* handle = nullptr;             // the back end's handle when it was listed
    void* notificationHandle = nullptr; // null if the registration failed
};

// What a relisting learns about a writer without asking it anything more.
struct WriterDetails {
    std::string firmwareVersion; // from the contact check (code-page bytes); empty if it did not answer
    std::string location;        // e.g. "usb:1-2.3"; empty if the back end does not know
};

// Everything the program knows about one listed writer. The session owns
// these; the writer list only shows them. Texts are code-page bytes.
struct WriterRecord {
    std::string location;        // e.g. "usb:1-2.3"; empty if the back end does not know
    std::string contactText;     // what its last contact check said
    std::string firmwareVersion; // from the contact check; empty if it did not answer
    std::string identification;  // read by the last operation's common start
    std::optional<Operation> lastOperation; // the last operation that included it
    std::string statusText;      // what its row shows: the contact text, a step, or the result
    Rgb statusColor = kStatusTextColor;
    bool enabled = true;         // its "En" box: whether a Config Save writes it
    bool working = false;        // a worker of the running operation has not finished with it

    // The colour of an ordinary status text (a failed result is red).
    static constexpr Rgb kStatusTextColor = rgb(0, 0, 0);
    WriterDetails details() const { return {firmwareVersion, location}; }
};

// Where the session shows its writers; called on the session's thread.
class WriterListView {
public:
    virtual ~WriterListView() = default;
    // The whole list after a relisting (or a removal): row i is device index i.
    virtual void showWriters(const std::vector<WriterRecord>& writers) = 0;
    // One writer's record changed (its status, identification or box).
    virtual void showWriter(int index, const WriterRecord& writer) = 0;
};

// What runs on the writers. One thing at a time. Station: the station mode
// is on (or is ending and waits for its last workers).
enum class SessionActivity { Idle, Relisting, Operation, Station };

class WriterSession {
public:
    using BackendFactory = std::function<std::unique_ptr<TransportBackend>(TransportServices)>;

    WriterSession(MessageLog& log, MessageBoxes& boxes, WriterListView& view);
    ~WriterSession();
    WriterSession(const WriterSession&) = delete;
    WriterSession& operator=(const WriterSession&) = delete;

    // Builds the back end and fills the transport table; once, before anything else.
    void setBackend(const BackendFactory& makeBackend);
    // The notifier whose events come to OnDeviceChange; null for none.
    void setNotifier(std::unique_ptr<DeviceNotifier> notifier);
    DeviceNotifier* notifier() const { return notifier_.get(); }
    // Registers for arrivals of writers; false when that is not possible.
    bool registerWriterClass();

    // Called on the session's thread each time the session becomes idle (a
    // relisting or an operation has ended and nothing waits to run).
    void setIdleHandler(std::function<void()> idle) { idleHandler_ = std::move(idle); }

    // Closes all entries, opens all writers, checks each writer's contact
    // and lists it, closes all entries again. The checks run on the runner,
    // all at once; this returns before they end. Rows and log lines still
    // come out in index order, exactly as one check after the other would
    // give them, and `then` runs after the last row.
    // `count`: how many writers to list (-1: the number just opened).
    void RelistWriters(int count = -1, bool afterRemoval = false, std::function<void()> then = {});
    bool relisting() const { return relisting_; }

    // Called by the back end for every writer opened during a relisting.
    void RegisterDeviceInfo(void* handle);

    // A device notification (arrival 0x8000, removal 0x8004); others are
    // ignored. While a relisting or an operation runs it waits for its end.
    void OnDeviceChange(const DeviceEvent& event);

    // Acts on device changes that came while something ran, with one
    // relisting for all of them. Does nothing while something still runs.
    void actOnPendingDeviceChanges();

    // Closes all ten entries and opens all writers, as every operation does
    // first. What OpenAllDevices returned: nonzero on success.
    std::int32_t reopenWriters();

    // The step before every operation of the pages: reopens the writers and
    // says why they cannot be used ("Cannot Open SOLVAN USB Device!", "No
    // Contact SOLVAN USB Device!"), closing every entry again then, since
    // nothing will run on them. nullptr: the writers are open.
    const char* reopenForOperation();

    // Starts a device operation on the listed device indexes (opened by
    // reopenWriters just before). False, and
    // nothing started, while a relisting or another operation runs, or with
    // no index. The writers' records follow what the workers report (and the
    // report hears it too). When the last worker has finished, a device
    // change that came meanwhile is acted on.
    bool startOperation(Operation operation, const std::vector<int>& devices, OperationMiddle middle,
                        OperationReport& report);
    std::optional<Operation> runningOperation() const;
    // Writers a worker is busy with (the operation's, or the station's).
    int workingWriters() const;

    // ---- station mode ("Auto Save on plug-in"), see StationMode.h. All on
    // the session's thread.
    //
    // Turns the mode on with `job` (built and checked by the caller) when
    // nothing else runs: writers listed now keep their rows and are not
    // written; from now on every arrival is worked on alone and device
    // changes no longer relist. Logs ">> VREN Kesto Auto Save - START <<".
    // Empty when it is on; else why it cannot be (no notifier registered
    // for arrivals (setNotifier, registerWriterClass), a back end that cannot
    // open one writer, something running), nothing changed. `listener` (may
    // be null) must outlive the mode; it may call stopStation from its calls.
    std::string startStation(std::shared_ptr<const StationJob> job, StationListener* listener);
    // Turns the mode off: nothing new starts, working writers finish; then
    // "Auto Save: OK %d / Failed %d" is logged, the listener hears
    // stationEnded, and the writers are relisted once (the session is idle
    // after that relisting). Nothing when the mode is off.
    void stopStation();
    // Like stopStation, and every working writer stops after its current
    // transfer (its result is an error, never OK).
    void stopStationNow();
    // On, including while it waits for its last workers after stopStation.
    bool stationOn() const { return station_ != nullptr; }
    // Written and failed writers since the mode was turned on (zero when off).
    StationCounts stationCounts() const;
    // Where station mode writes one result record per writer written; null: none.
    void setAuditLog(AuditLog* audit) { audit_ = audit; }

    // The one busy state: what runs on the writers now.
    SessionActivity activity() const;
    // Anything on the writers: a relisting or an operation.
    bool busy() const { return activity() != SessionActivity::Idle; }
    // Workers stop at their next step and nothing new starts; for quitting.
    void stopWork();
    bool stopping() const { return stopping_; }

    // The listed writers, row i for device index i.
    const std::vector<WriterRecord>& writers() const { return records_; }
    // The operator ticked or unticked a writer's "En" box.
    void setWriterEnabled(int index, bool enabled);
    // The listed writers whose box is ticked, in index order.
    std::vector<int> enabledWriters() const;

    DeviceTable& deviceTable() { return deviceTable_; }
    const UsbTransport& transport() const { return usbTransport_; }
    OperationRunner& runner() { return *runner_; }

    std::vector<NotificationRecord> notificationList;
    std::vector<NotificationRecord> notificationScratchList;
    std::int32_t listedCount = 0;
    std::atomic<int> relistInProgress{0};

private:
    class RecordReport;
    friend class StationMode;

    void post(std::function<void()> fn);
    void becameIdle();
    std::vector<WriterRecord> recordsAfterRelisting(std::vector<WriterRecord> fresh) const;
    void writerReported(int dev, const std::function<void(WriterRecord&)>& change);
    void unregisterAllListed();
    void deviceArrived(const DeviceEvent& event);
    bool forgetRemovedWriter(const DeviceEvent& event);
    void relistAfterRemoval();

    MessageLog& log_;
    MessageBoxes& boxes_;
    WriterListView& view_;

    DeviceTable deviceTable_;
    std::unique_ptr<TransportBackend> backend_;
    UsbTransport usbTransport_;
    std::unique_ptr<OperationRunner> runner_;
    std::unique_ptr<DeviceNotifier> notifier_;
    void* classNotification_ = nullptr;
    std::function<void()> idleHandler_;

    std::vector<WriterRecord> records_;
    std::unique_ptr<RecordReport> recordReport_;
    bool stopping_ = false;

    std::optional<DeviceEvent> pendingArrival_;
    std::vector<DeviceEvent> pendingRemovals_;
    bool relisting_ = false;
    std::atomic<int> runningOperation_{-1}; // an Operation, or -1

    std::unique_ptr<StationMode> station_; // while the mode is on
    AuditLog* audit_ = nullptr;
    void stationIdleCheck();

    // Receives what the runner's threads post back; goes first when the
    // session goes, so nothing posted runs on a half-destroyed session.
    std::unique_ptr<Poster> poster_;
};
