// Station mode against a batch, on ten emulated writers plugged in one every
// P ms whose every reply comes after d ms. S is one writer's save and
// read-back check alone (plug to result, station mode, median of three).
// Prints, from one run: the time from the first plug to the last result in
// station mode (goal: within 1.1 x (9P + S)); the same ten writers as a batch
// (all plugged, then one Config Save); and the mean time from a writer's
// plug to its result divided by S (goal: <= 1.2, another writer's work never
// delays a writer). Exits 1 when a goal is missed or a writer failed.
//
// Usage: station_bench [P_ms [d_ms]]  (defaults 100 and 5)

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "EmulatedNotifier.h"
#include "EmulatedTransport.h"
#include "config/ConfigBuilder.h"
#include "core/MessageBoxes.h"
#include "core/MessageLog.h"
#include "operations/ConfigSaveWorker.h"
#include "operations/StationMode.h"
#include "operations/WriterSession.h"
#include "quiet_session.h"

namespace {

using SteadyClock = std::chrono::steady_clock;


// When each writer's result came, by location.
class Results : public StationListener {
public:
    void writerResult(const StationResult& result, const StationCounts&) override
    {
        std::lock_guard lock(mutex);
        done.emplace_back(result.location, SteadyClock::now());
        if (!result.ok)
            failed = true;
    }
    void stationEnded(const StationCounts&) override {}
    std::size_t count()
    {
        std::lock_guard lock(mutex);
        return done.size();
    }
    std::mutex mutex;
    std::vector<std::pair<std::string, SteadyClock::time_point>> done;
    bool failed = false;
};

class DoneReport : public OperationReport {
public:
    void writerStatus(int, const std::string&) override {}
    void logLine(Rgb, const std::string&) override {}
    void writerDone(Operation, int, OperationStatus status) override
    {
        if (status != OS_EXIT_OK)
            failed = true;
    }
    void operationDone(Operation, const ControlsBack&) override { done = true; }
    std::atomic<bool> done{false};
    std::atomic<bool> failed{false};
};

// A configuration of ten files, as a page would build it.
std::vector<std::string> tenFileLines()
{
    ConfigSource s;
    for (int i = 0; i < 10; ++i) {
        s.targetEntries.push_back(
            {1, "file" + std::to_string(i) + ".bin", 100 * i, i < 3 ? kTargetInFlash : kTargetNand, i == 3});
        (i < 3 ? s.inFlashCount : s.nandCount) += 1;
    }
    s.buzzer = "ON";
    s.chip = "SOLVAN";
    s.crystal = "11289600";
    s.fatVerify = "Enable";
    s.erase = "Disable";
    ConfigText text;
    BuildConfigText(text, s);
    return text.linesToSend(10);
}

std::shared_ptr<EmulatedWriter> slowWriter(int d)
{
    auto w = std::make_shared<EmulatedWriter>();
    WriterFaults slow;
    slow.replyDelay = std::chrono::milliseconds(d);
    w->setFaults(slow);
    return w;
}

void runUntil(const std::function<bool()>& condition)
{
    while (!condition())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
}

double ms(SteadyClock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

struct StationRun {
    double firstPlugToLastResult = 0; // ms
    double meanPlugToResult = 0;      // ms
    bool failed = false;
};

// `n` writers plugged in one every `p` ms into a session in station mode.
StationRun stationRun(int n, int p, int d, const std::shared_ptr<const StationJob>& job)
{
    QuietLog log;
    QuietBoxes boxes;
    NoList list;
    EmulatedBus bus;
    WriterSession session(log, boxes, list);
    session.setBackend([&bus](TransportServices services) -> std::unique_ptr<TransportBackend> {
        return std::make_unique<EmulatedTransport>(std::move(services), bus, std::chrono::milliseconds(2000));
    });
    session.setNotifier(std::make_unique<EmulatedNotifier>(bus));
    session.RelistWriters();
    runUntil([&] { return !session.busy(); });
    session.registerWriterClass();
    Results results;
    if (!session.startStation(job, &results).empty()) {
        std::printf("station mode refused\n");
        std::exit(1);
    }

    std::vector<std::shared_ptr<EmulatedWriter>> writers;
    for (int i = 0; i < n; ++i)
        writers.push_back(slowWriter(d));
    std::vector<std::pair<std::string, SteadyClock::time_point>> plugged(static_cast<std::size_t>(n));
    std::thread plugger([&] {
        const auto start = SteadyClock::now();
        for (int i = 0; i < n; ++i) {
            std::this_thread::sleep_until(start + std::chrono::milliseconds(p * i));
            plugged[std::size_t(i)].second = SteadyClock::now();
            bus.plug(writers[std::size_t(i)]);
        }
    });
    runUntil([&] { return results.count() >= std::size_t(n); });
    plugger.join();
    for (int i = 0; i < n; ++i)
        plugged[std::size_t(i)].first = writers[std::size_t(i)]->location();

    StationRun run;
    run.failed = results.failed;
    SteadyClock::time_point last = plugged[0].second;
    double sum = 0;
    for (const auto& [location, at] : results.done) {
        last = std::max(last, at);
        const auto plug = std::find_if(plugged.begin(), plugged.end(), [&](const auto& x) { return x.first == location; });
        sum += ms(at - plug->second);
    }
    run.firstPlugToLastResult = ms(last - plugged[0].second);
    run.meanPlugToResult = sum / n;
    session.stopStation();
    runUntil([&] { return !session.busy(); });
    return run;
}

// Ten writers plugged in, listed, then one Config Save with the read-back.
double batchSaveMs(int n, int d, const std::shared_ptr<const StationJob>& job, bool& failed)
{
    QuietLog log;
    QuietBoxes boxes;
    NoList list;
    EmulatedBus bus;
    for (int i = 0; i < n; ++i)
        bus.plug(slowWriter(d));
    WriterSession session(log, boxes, list);
    session.setBackend([&bus](TransportServices services) -> std::unique_ptr<TransportBackend> {
        return std::make_unique<EmulatedTransport>(std::move(services), bus, std::chrono::milliseconds(2000));
    });
    session.RelistWriters();
    runUntil([&] { return !session.busy(); });
    std::vector<int> devices;
    for (int i = 0; i < n; ++i)
        devices.push_back(i);
    auto saveJob = std::make_shared<ConfigSaveJob>(ConfigSaveJob{job->lines, job->verifyAfterSave});
    DoneReport report;
    const auto start = SteadyClock::now();
    session.reopenWriters();
    session.startOperation(Operation::ConfigSave, devices, ConfigSaveWorker(saveJob), report);
    runUntil([&] { return report.done.load(); });
    failed = report.failed;
    return ms(SteadyClock::now() - start);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int p = argc > 1 ? std::atoi(argv[1]) : 100;
    const int d = argc > 2 ? std::atoi(argv[2]) : 5;
    constexpr int kWriters = 10;
    const auto job = StationJob::make(tenFileLines(), true);

    std::vector<double> alone;
    bool failed = false;
    for (int i = 0; i < 3; ++i) {
        const StationRun one = stationRun(1, p, d, job);
        alone.push_back(one.meanPlugToResult);
        failed = failed || one.failed;
    }
    std::sort(alone.begin(), alone.end());
    const double s = alone[1];

    const StationRun station = stationRun(kWriters, p, d, job);
    bool batchFailed = false;
    const double batch = batchSaveMs(kWriters, d, job, batchFailed);
    failed = failed || station.failed || batchFailed;

    const double stationGoal = 1.1 * (9 * p + s);
    const double r = station.meanPlugToResult / s;
    std::printf("ten writers, one plugged in every P = %d ms, every reply after d = %d ms; %zu configuration lines, "
                "read-back on\n", p, d, job->lines.size());
    std::printf("one save alone (plug to result), S:            %8.1f ms\n", s);
    std::printf("station mode, first plug to last result:       %8.1f ms (goal <= 1.1 x (9P + S) = %.1f ms)\n",
                station.firstPlugToLastResult, stationGoal);
    std::printf("batch, all plugged, then one Config Save:      %8.1f ms (first plug to last result: 9P + that = "
                "%.1f ms)\n", batch, 9.0 * p + batch);
    std::printf("station mode, mean plug to result:             %8.1f ms (goal <= 1.2 x S)\n",
                station.meanPlugToResult);
    if (failed)
        std::printf("a writer failed\n");
    std::printf("plug-to-result / one save: %.2f\n", r);
    return !failed && station.firstPlugToLastResult <= stationGoal && r <= 1.2 ? 0 : 1;
}
