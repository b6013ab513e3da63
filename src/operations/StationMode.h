#pragma once
// Station mode ("Auto Save on plug-in"): while it is on, every writer plugged
// in is opened alone into a free device entry and worked on at once by a
// worker of its own: the contact check, then, for a writer in normal mode,
// the common start, the configuration write, the read-back check (when the
// job asks for it) and Config Save's finish, with one audit record
// ("Auto Save") per writer. A writer in a download mode, or one that does not
// answer, is listed and left alone.
//
// A device index is then an entry, no longer an enumeration position: a
// writer keeps its entry and row while it is plugged in; an entry and its row
// are free again only when the writer is gone AND its worker has finished, so
// a departed writer's late finish never reaches the writer after it.
//
// The writer session owns the station and drives it (WriterSession::
// startStation and friends); everything here except the workers runs on the
// session's thread. Nothing here knows of widgets.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "config/StationPorts.h"
#include "operations/OperationReport.h"
#include "transport/UsbTransport.h"
#include "writer/ContactCheck.h"

class AuditLog;
class WriterSession;
struct DeviceEvent;
struct WriterRecord;

// What every writer plugged in receives: fixed when the mode is turned on
// and never changed while it is on. Shared by all workers, read-only.
struct StationJob {
    std::vector<std::string> lines; // the configuration text's lines, without their CR LF
    std::string sha256;             // of the text the lines make (sentTextSha256), lower-case hex
    bool verifyAfterSave = true;    // read each writer's configuration back and compare
    StationPorts ports;             // writers on other ports are contact-checked and left alone

    static std::shared_ptr<const StationJob> make(std::vector<std::string> lines, bool verifyAfterSave,
                                                  StationPorts ports = {});
    // The first 12 hex digits of the SHA-256, as the page's label shows them.
    std::string shortHash() const { return sha256.substr(0, 12); }
};

// Writers written since the mode was turned on. Writers that were not
// written (download mode, no answer) count neither way; writers on a port
// outside the station's list count as skipped.
struct StationCounts {
    int ok = 0;
    int failed = 0;
    int skipped = 0;
    bool operator==(const StationCounts&) const = default;
};

// "Auto Save <12 hex digits> - OK <n> / Failed <m>": the page's label; with
// " / Skipped <k>" when the job names its ports.
std::string stationLabelText(const StationJob& job, const StationCounts& counts);
// "OK <n> / Failed <m>", with " / Skipped <k>" when the job names its ports.
std::string stationCountsText(const StationJob& job, const StationCounts& counts);

// The result text of a writer on a port that is not the station's.
inline constexpr const char* kNotAStationPort = "Skipped: not a station port";

// How one writer plugged in while the mode was on came out.
struct StationResult {
    int dev = 0;                // its entry (and row); "Dev%02d" shows dev + 1
    std::string location;       // e.g. "usb:1-2"
    std::string identification; // read by the common start; empty when it never got there
    std::string result;         // what its row ends with: "Config Save - OK!", an error text, or its contact text
    bool written = false;       // false: not saved (download mode, no answer, not a station port)
    bool skipped = false;       // not written because its port is not in the station's list
    bool ok = false;            // written, checked and finished with success
    std::string cause;          // why a written writer failed, as a manual Config Save keeps it; empty else
};

// Hears the station, on the session's thread.
class StationListener {
public:
    virtual ~StationListener() = default;
    // A writer's worker has finished (results come in the order the workers finish).
    virtual void writerResult(const StationResult& result, const StationCounts& counts) = 0;
    // The mode was turned off and its last worker has finished: the counts
    // line is in the log, and the session relists once right after this.
    virtual void stationEnded(const StationCounts& counts) = 0;
};

// The station's state, owned by the writer session while the mode is on.
// Only the session calls it; see WriterSession for the public calls.
class StationMode {
public:
    StationMode(WriterSession& session, std::shared_ptr<const StationJob> job, StationListener* listener,
                AuditLog* audit);
    ~StationMode(); // stops and joins every worker (a transfer at most)
    StationMode(const StationMode&) = delete;
    StationMode& operator=(const StationMode&) = delete;

    // Takes over the writers listed when the mode is turned on: they keep
    // their rows and removal registrations and are not written.
    void adoptListedWriters();

    // An arrival: opens that writer alone into the first free entry, gives it
    // a row and starts its worker; other entries are not touched. A writer
    // with no free entry waits until one frees (ten present: said once).
    void writerArrived(const DeviceEvent& event);
    // A removal: true when it was one of the station's writers. Closes only
    // that writer's entry; a working writer's transfer fails and its row
    // ends with that error.
    bool writerRemoved(const DeviceEvent& event);

    // Turning the mode off: nothing new starts, working writers finish.
    void stopTakingWriters() { ending_ = true; }
    bool ending() const { return ending_; }
    // Every working writer stops after its current transfer (quitting, a
    // second signal to the tool). Its result is an error, never OK.
    void stopWorkers();

    int workingWriters() const;
    bool idle() const { return workingWriters() == 0; }
    const StationCounts& counts() const { return counts_; }
    const StationJob& job() const { return *job_; }
    StationListener* listener() const { return listener_; }
    // Ends every removal registration the station holds (before the relisting).
    void unregisterAll();

private:
    struct Worker;
    struct Slot {
        bool present = false;              // its writer is plugged in
        std::string location;
        void* notification = nullptr;      // removal registration, or null
        std::shared_ptr<Worker> worker;    // the running worker, or null
        std::uint64_t generation = 0;      // which writer holds it; posts of an older one are ignored
    };

    int freeSlot() const;
    void openInto(int dev, const std::string& location);
    // Takes an arrival that could not be opened yet once more.
    void retryArrival(const std::string& location);
    void startWorker(int dev);
    void workerFinished(int dev, std::uint64_t generation, const StationResult& result);
    void takeWaitingWriters();
    void changeRecord(int dev, std::uint64_t generation, const std::function<void(WriterRecord&)>& change);

    WriterSession& session_;
    std::shared_ptr<const StationJob> job_;
    StationListener* listener_;
    AuditLog* audit_;
    std::vector<Slot> slots_; // kMaxDevices entries
    std::vector<std::string> waiting_; // locations that found no free entry, in arrival order
    std::map<std::string, int> openAttempts_; // arrivals that failed to open so far, by location
    int lastSurplus_ = 0;
    bool ending_ = false;
    StationCounts counts_;
    std::uint64_t nextGeneration_ = 1;
};
