// Station mode under writers plugged and unplugged at random moments from
// another thread while others work: no working writer's transfer is cut by
// another's arrival or removal, and no departed writer's worker reaches the
// entry or row of the writer that came after it in the same port.

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <random>
#include <thread>

#include "line_packets.h"
#include "station_rig.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

class StationModeThreads : public StationRig {};

TEST_F(StationModeThreads, PlugAndUnplugAtRandomWhileOthersWork)
{
    startWithAudit();
    stationOn();
    const std::string text = jobText();
    std::vector<Bytes> expected{{CMD_FIRMWARE_VERSION}, {CMD_DEVICE_INFO}, {CMD_FIRMWARE_VERSION}, {CMD_CONFIG_WRITE}};
    for (const auto& packet : linePacketsOf(text))
        expected.push_back(packet);
    expected.push_back({CMD_END});
    expected.push_back({CMD_CONFIG_READ});

    constexpr int kWriters = 24;
    constexpr int kMostPresent = 8;
    std::vector<std::shared_ptr<EmulatedWriter>> all;
    for (int i = 0; i < kWriters; ++i) {
        auto w = std::make_shared<EmulatedWriter>("VREN Kesto Writer SN-" + std::to_string(3001 + i));
        WriterFaults slow;
        slow.replyDelay = std::chrono::milliseconds(1 + i % 3);
        w->setFaults(slow);
        all.push_back(w);
    }
    std::vector<bool> pulled(kWriters, false); // set by the driver only

    // Plugs every writer in turn and pulls random present ones out, at random
    // moments; the main thread meanwhile runs the session's event loop.
    std::atomic<bool> driverDone{false};
    std::thread driver([&] {
        std::mt19937 random(std::random_device{}());
        std::vector<int> present;
        int next = 0;
        while (next < kWriters) {
            const bool pull = !present.empty() && (int(present.size()) >= kMostPresent || random() % 3 == 0);
            if (pull) {
                const std::size_t k = random() % present.size();
                const int i = present[k];
                present.erase(present.begin() + long(k));
                pulled[std::size_t(i)] = true;
                bus.unplug(all[std::size_t(i)]);
            } else {
                bus.plug(all[std::size_t(next)]);
                present.push_back(next++);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(random() % 12));
        }
        driverDone = true;
    });
    ASSERT_TRUE(testsupport::waitUntil([&] { return driverDone.load(); }, 60000));
    driver.join();

    // Every writer left plugged in ends saved; nothing runs any more.
    std::vector<std::shared_ptr<EmulatedWriter>> stayed;
    for (int i = 0; i < kWriters; ++i)
        if (!pulled[std::size_t(i)])
            stayed.push_back(all[std::size_t(i)]);
    ASSERT_FALSE(stayed.empty());
    ASSERT_TRUE(testsupport::waitUntil([&] {
        if (session->workingWriters() > 0)
            return false;
        const auto results = station.results();
        return std::all_of(stayed.begin(), stayed.end(), [&](const auto& w) {
            return std::any_of(results.begin(), results.end(),
                               [&](const StationResult& r) { return r.identification == w->identification() && r.ok; });
        });
    }, 30000));
    QCoreApplication::processEvents();

    for (const auto& w : stayed) {
        SCOPED_TRACE(w->identification());
        // Exactly its own requests: a departed writer's worker sending into
        // this writer's entry would add requests of its own.
        std::vector<Bytes> requests = w->requests();
        const auto read = std::find(requests.begin(), requests.end(), Bytes{CMD_CONFIG_READ});
        ASSERT_NE(read, requests.end());
        EXPECT_TRUE(std::all_of(read + 1, requests.end(), [](const Bytes& b) { return b == Bytes{CMD_NEXT}; }));
        requests.erase(read + 1, requests.end());
        EXPECT_EQ(requests, expected);
        EXPECT_EQ(w->file("config.ini"), text);
        // Its row shows its own result, whatever came and went in that row
        // before (rows of departed writers keep their last result, and may
        // name the same port).
        const auto results = station.results();
        const auto own = std::find_if(results.rbegin(), results.rend(),
                                      [&](const StationResult& r) { return r.identification == w->identification(); });
        ASSERT_NE(own, results.rend());
        const auto& records = session->writers();
        ASSERT_LT(std::size_t(own->dev), records.size());
        const WriterRecord& row = records[std::size_t(own->dev)];
        EXPECT_EQ(row.location, w->location());
        EXPECT_EQ(row.statusText, "Config Save - OK!");
        EXPECT_EQ(row.identification, w->identification());
        EXPECT_FALSE(row.working);
    }

    // A result says OK only for a writer that holds the job's text, and the
    // counts are the results'.
    StationCounts counted;
    for (const StationResult& r : station.results()) {
        if (!r.written)
            continue;
        ++(r.ok ? counted.ok : counted.failed);
        if (r.ok) {
            const auto w = std::find_if(all.begin(), all.end(),
                                        [&](const auto& x) { return x->identification() == r.identification; });
            ASSERT_NE(w, all.end());
            EXPECT_EQ((*w)->file("config.ini"), text) << r.identification;
        }
    }
    EXPECT_EQ(station.counts(), counted);
    EXPECT_EQ(journal->entries().size(), std::size_t(counted.ok + counted.failed)) << "one record per written writer";

    session->stopStation();
    ASSERT_TRUE(waitIdle(10000));
    EXPECT_TRUE(station.ended());
    EXPECT_EQ(session->listedCount, int(stayed.size()));
}

} // namespace
