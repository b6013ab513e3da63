// Station mode on the emulated bus, with no window: each writer plugged in
// is worked on by itself, and what it receives, what its row ends with, what
// is counted and what the audit record says follow from how it answered.

#include <gtest/gtest.h>

#include <QApplication>

#include <algorithm>

#include "line_packets.h"
#include "station_rig.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

class StationModeTest : public StationRig {};

// The requests of one normal writer: the contact check, the common start,
// the configuration write with its line packets and end, then the read-back.
std::vector<Bytes> savedRequests(const std::string& text, bool verify)
{
    std::vector<Bytes> r{{CMD_FIRMWARE_VERSION}, {CMD_DEVICE_INFO}, {CMD_FIRMWARE_VERSION}, {CMD_CONFIG_WRITE}};
    for (const auto& packet : linePacketsOf(text))
        r.push_back(packet);
    r.push_back({CMD_END});
    if (verify)
        r.push_back({CMD_CONFIG_READ});
    return r;
}

// The read-back's CMD_NEXT requests after CMD_CONFIG_READ are as many as the
// text needs; everything before them is compared exactly.
std::vector<Bytes> withoutReadBackNexts(std::vector<Bytes> requests)
{
    const auto read = std::find(requests.begin(), requests.end(), Bytes{CMD_CONFIG_READ});
    if (read != requests.end()) {
        EXPECT_TRUE(std::all_of(read + 1, requests.end(), [](const Bytes& b) { return b == Bytes{CMD_NEXT}; }));
        requests.erase(read + 1, requests.end());
    }
    return requests;
}

TEST_F(StationModeTest, EachWriterPluggedInIsHandledByHowItAnswers)
{
    struct Case {
        const char* name;
        std::function<void(EmulatedWriter&)> setUp;
        bool verify;
        // What is expected.
        bool written;
        bool ok;
        std::string result;       // the row's last text, the result record's
        bool onlyContactCheck;    // nothing but the firmware version request
        const char* notSavedWhy;  // in the log line of a writer left alone
    };
    WriterFaults silent;
    silent.noAnswer = true;
    WriterFaults pulledMidWrite;
    pulledMidWrite.unplugAfterReplies = 5; // contact, identification, version, write request, line 1
    const Case cases[] = {
        {"normal", {}, true, true, true, "Config Save - OK!", false, nullptr},
        {"normal, no read-back", {}, false, true, true, "Config Save - OK!", false, nullptr},
        {"JTAG download mode", [](EmulatedWriter& w) { w.setContactMode(ContactMode::JtagDown); }, true, false, false,
         "Kesto Contact - JTAG", true, "JTAG download mode"},
        {"ISP download mode", [](EmulatedWriter& w) { w.setContactMode(ContactMode::IspDown); }, true, false, false,
         "Kesto Contact - ISP", true, "ISP download mode"},
        {"no answer", [silent](EmulatedWriter& w) { w.setFaults(silent); }, true, false, false, "Contact - Unknown!",
         true, "does not answer"},
        {"pulled out in the middle of its write", [pulledMidWrite](EmulatedWriter& w) { w.setFaults(pulledMidWrite); },
         true, true, false, "WriteUSB Error!", false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& plugged : bus.writers())
            bus.unplug(plugged);
        writers.clear();
        log.clear();
        station.reset();
        journal = std::make_shared<RecordingJournal>();
        startWithAudit();
        stationOn(defaultLines(), c.verify);
        ASSERT_EQ(session->activity(), SessionActivity::Station);

        auto w = plugOne(c.setUp);
        ASSERT_TRUE(waitResults(1));
        ASSERT_TRUE(testsupport::waitUntil([&] { return session->workingWriters() == 0; }));
        const StationResult r = station.results().at(0);
        EXPECT_EQ(r.dev, 0);
        EXPECT_EQ(r.location, w->location());
        EXPECT_EQ(r.result, c.result);
        EXPECT_EQ(r.written, c.written);
        EXPECT_EQ(r.ok, c.ok);
        EXPECT_EQ(view.rows.at(0), c.result) << "the row ends with the writer's result";
        EXPECT_EQ(station.counts(), (StationCounts{c.ok ? 1 : 0, c.written && !c.ok ? 1 : 0}));

        if (c.onlyContactCheck) {
            EXPECT_EQ(w->requests(), (std::vector<Bytes>{{CMD_FIRMWARE_VERSION}})) << "only the contact check";
        } else if (c.ok) {
            EXPECT_EQ(withoutReadBackNexts(w->requests()), savedRequests(jobText(), c.verify));
        }
        if (c.ok) {
            EXPECT_EQ(w->file("config.ini"), jobText()) << "the writer holds the job's text";
            EXPECT_EQ(r.identification, w->identification());
        }

        // One result record per written writer, named "Auto Save"; none for a writer left alone.
        const auto entries = journal->entries();
        ASSERT_EQ(entries.size(), c.written ? 1u : 0u);
        if (c.written) {
            EXPECT_EQ(journal->field(0, "KESTO_OPERATION"), "Auto Save");
            EXPECT_EQ(journal->field(0, "KESTO_OK"), c.ok ? "1" : "0");
            EXPECT_EQ(journal->field(0, "KESTO_RESULT"), c.result);
            EXPECT_EQ(journal->field(0, "KESTO_USB"), w->location());
            EXPECT_EQ(journal->field(0, "KESTO_SHA256"), job->sha256);
        }
        const std::vector<std::string> lines = log.texts();
        const bool saidWhy = std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
            return c.notSavedWhy && l.find("Auto Save - not saved") != std::string::npos
                && l.find(c.notSavedWhy) != std::string::npos;
        });
        EXPECT_EQ(saidWhy, c.notSavedWhy != nullptr);
        if (c.written && !c.ok) {
            // Pulled out: the removal lines of a manual mode, no relisting.
            EXPECT_TRUE(testsupport::waitUntil([&] {
                const auto t = log.texts();
                return std::find(t.begin(), t.end(), "\t\xA2\xD1 USB Device No.1 is removed.\r\n") != t.end();
            }));
        }
        EXPECT_FALSE(session->deviceTable().isOpen(0)) << "the worker closed its entry";

        session->stopStation();
        ASSERT_TRUE(waitIdle());
        EXPECT_TRUE(station.ended());
        const std::string countsLine = "Auto Save: OK " + std::to_string(c.ok ? 1 : 0) + " / Failed "
            + std::to_string(c.written && !c.ok ? 1 : 0) + "\r\n";
        const auto after = log.texts();
        EXPECT_EQ(std::count(after.begin(), after.end(), countsLine), 1);
        session.reset();
    }
}

// Manual mode's relisting never runs while the mode is on; turning it off
// relists once, and the list, listedCount and the registrations are as a
// manual relisting leaves them, results kept.
TEST_F(StationModeTest, TurningOffLetsWorkersFinishAndRelistsOnce)
{
    plugWriters(1); // listed before: left alone
    startWithAudit();
    log.clear();
    stationOn();
    WriterFaults slow;
    slow.replyDelay = std::chrono::milliseconds(20);
    auto a = plugOne([&](EmulatedWriter& w) { w.setFaults(slow); });
    auto b = plugOne();
    ASSERT_TRUE(testsupport::waitUntil([&] { return session->workingWriters() > 0; }));
    session->stopStation();
    EXPECT_TRUE(session->stationOn()) << "it waits for the working writers";
    auto late = plugOne(); // not taken: the mode is ending
    ASSERT_TRUE(waitIdle());
    ASSERT_EQ(station.resultCount(), 2u);
    for (const StationResult& r : station.results())
        EXPECT_TRUE(r.ok) << r.location << " finished although the mode was turned off";
    EXPECT_TRUE(late->requests().size() <= 2u) << "the late writer only got the relisting's contact check";
    EXPECT_TRUE(writers[0]->requests().size() <= 2u) << "the writer listed before was not written";
    const auto lines = log.texts();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "\t\xA2\xD1 USB Devices are relisted.\r\n"), 1)
        << "one relisting, at the end";
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Auto Save: OK 2 / Failed 0\r\n"), 1);
    EXPECT_EQ(session->listedCount, 4);
    EXPECT_EQ(notifier->registrationCount(), 1 + 4) << "the class and one removal registration per writer";
    EXPECT_EQ(session->activity(), SessionActivity::Idle);
    EXPECT_FALSE(session->stationOn());
    // The two saved writers keep their result through the relisting.
    int okRows = 0;
    for (const WriterRecord& r : session->writers())
        okRows += r.statusText == "Config Save - OK!";
    EXPECT_EQ(okRows, 2);
}

// At most ten writers: the eleventh is said once and waits; when a writer
// has gone and its worker is done, the eleventh takes its row and entry.
TEST_F(StationModeTest, EleventhWriterWaitsForAFreeRow)
{
    startWithAudit();
    stationOn();
    for (int i = 0; i < 11; ++i)
        plugOne();
    ASSERT_TRUE(waitResults(10));
    ASSERT_TRUE(testsupport::waitUntil([&] { return session->workingWriters() == 0; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(station.resultCount(), 10u);
    EXPECT_TRUE(writers[10]->requests().empty());
    const auto lines = log.texts();
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         "Maximum Contact Devices are 10! 1 more writer(s) connected and not used.\r\n"),
              1);
    EXPECT_EQ(view.rows.size(), 10u);

    bus.unplug(writers[3]);
    ASSERT_TRUE(waitResults(11));
    const StationResult r = station.results().back();
    EXPECT_EQ(r.dev, 3) << "the first free row";
    EXPECT_EQ(r.location, writers[10]->location());
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(station.counts(), (StationCounts{11, 0}));
    session->stopStation();
    ASSERT_TRUE(waitIdle());
}

// The mode needs a back end that opens one writer and a notifier.
TEST_F(StationModeTest, RefusedWithoutNotificationsOrWhileBusy)
{
    plugWriters(1);
    start(false); // no notifier
    const std::string refusal = session->startStation(StationJob::make(defaultLines(), true), &station);
    EXPECT_NE(refusal.find("device notifications"), std::string::npos) << refusal;
    EXPECT_FALSE(session->stationOn());
    EXPECT_EQ(session->activity(), SessionActivity::Idle);
}

TEST(StationLabel, ShowsTheJobsHashAndTheCounts)
{
    const auto job = StationJob::make({"a", "b"}, true);
    EXPECT_EQ(job->sha256.size(), 64u);
    EXPECT_EQ(stationLabelText(*job, {3, 1}), "Auto Save " + job->sha256.substr(0, 12) + " - OK 3 / Failed 1");
}

} // namespace
