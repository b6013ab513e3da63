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
        const char* causeStart = ""; // how a failed writer's cause begins
    };
    WriterFaults silent;
    silent.noAnswer = true;
    WriterFaults pulledMidWrite;
    pulledMidWrite.unplugAfterReplies = 5; // contact, identification, version, write request, line 1
    WriterFaults corrupting;
    corrupting.corruptStoredByte = 10;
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
         true, true, false, "WriteUSB Error!", false, nullptr, ""},
        {"stores a different byte", [corrupting](EmulatedWriter& w) { w.setFaults(corrupting); }, true, true, false,
         "Verify Error!", false, nullptr, "<configuration> Verify Error at byte 10!"},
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
        // A failed writer says why, as a manual Config Save does; any other says nothing.
        if (c.written && !c.ok) {
            EXPECT_FALSE(r.cause.empty());
            EXPECT_TRUE(r.cause.starts_with(c.causeStart)) << r.cause;
        } else {
            EXPECT_EQ(r.cause, "");
        }
        EXPECT_EQ(session->writers().at(0).cause, r.cause) << "the row's record carries the cause";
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
            EXPECT_EQ(journal->field(0, "KESTO_CAUSE"), r.cause);
            EXPECT_EQ(auditFileText().find("cause=\"" + r.cause.substr(0, 20)) != std::string::npos, !c.ok)
                << auditFileText();
        }
        const std::vector<std::string> lines = log.texts();
        const bool saidWhy = std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
            return c.notSavedWhy && l.find("Auto Save - not saved") != std::string::npos
                && l.find(c.notSavedWhy) != std::string::npos;
        });
        EXPECT_EQ(saidWhy, c.notSavedWhy != nullptr);
        if (c.result == std::string("WriteUSB Error!")) {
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

// With a list of station ports, a writer on any other port gets the contact
// check and nothing else, shows as skipped and has no record; the writers on
// listed ports (a hub path among them) are written as ever.
TEST_F(StationModeTest, WriterOnAPortOutsideTheListIsContactCheckedAndLeftAlone)
{
    startWithAudit();
    log.clear();
    job = StationJob::make(defaultLines(), true, *parseStationPorts("usb:1-2, usb:1-4.1").ports);
    ASSERT_EQ(session->startStation(job, &station), "");
    const auto at = [](const char* location) {
        return [location](EmulatedWriter& w) { w.setLocation(location); };
    };
    auto listed = plugOne(at("usb:1-2"));
    auto other = plugOne(at("usb:1-3"));
    auto onHub = plugOne(at("usb:1-4.1"));
    ASSERT_TRUE(waitResults(3));
    ASSERT_TRUE(testsupport::waitUntil([&] { return session->workingWriters() == 0; }));

    EXPECT_EQ(other->requests(), (std::vector<Bytes>{{CMD_FIRMWARE_VERSION}})) << "only the contact check";
    EXPECT_NE(other->file("config.ini"), jobText()) << "never written";
    for (const auto& w : {listed, onHub}) {
        SCOPED_TRACE(w->location());
        EXPECT_EQ(withoutReadBackNexts(w->requests()), savedRequests(jobText(), true));
        EXPECT_EQ(w->file("config.ini"), jobText());
    }
    const auto results = station.results();
    const auto skipped = std::find_if(results.begin(), results.end(),
                                      [](const StationResult& r) { return r.location == "usb:1-3"; });
    ASSERT_NE(skipped, results.end());
    EXPECT_EQ(skipped->result, "Skipped: not a station port");
    EXPECT_TRUE(skipped->skipped);
    EXPECT_FALSE(skipped->written);
    EXPECT_FALSE(skipped->ok);
    EXPECT_EQ(station.counts(), (StationCounts{2, 0, 1}));
    EXPECT_EQ(stationLabelText(*job, station.counts()), "Auto Save " + job->shortHash() + " - OK 2 / Failed 0 / Skipped 1");

    const WriterRecord& row = session->writers().at(std::size_t(skipped->dev));
    EXPECT_EQ(row.statusText, "Skipped: not a station port");
    EXPECT_EQ(row.statusColor, WriterRecord::kStatusTextColor) << "neither OK nor an error";
    EXPECT_EQ(journal->entries().size(), 2u) << "no record for the skipped writer";
    for (std::size_t i = 0; i < journal->entries().size(); ++i)
        EXPECT_NE(journal->field(i, "KESTO_USB"), "usb:1-3");

    const auto lines = log.texts();
    const auto has = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
    const auto start = std::find(lines.begin(), lines.end(), ">> VREN Kesto Auto Save - START <<\r\n");
    ASSERT_NE(start, lines.end());
    ASSERT_NE(start + 1, lines.end());
    EXPECT_EQ(start[1], "Station ports: usb:1-2, usb:1-4.1\r\n");
    const std::string leftAlone =
        "\t +  Dev" + std::string(skipped->dev < 9 ? "0" : "") + std::to_string(skipped->dev + 1)
        + ": usb:1-3 is not a station port: left alone.\r\n";
    EXPECT_TRUE(has(leftAlone)) << leftAlone;

    session->stopStation();
    ASSERT_TRUE(waitIdle());
    const auto after = log.texts();
    EXPECT_EQ(std::count(after.begin(), after.end(), "Auto Save: OK 2 / Failed 0 / Skipped 1\r\n"), 1);
}

// Without a list every port is the station's: the log says so, and the
// label and counts read as they always did.
TEST_F(StationModeTest, WithoutAListEveryPortIsTheStations)
{
    startWithAudit();
    log.clear();
    stationOn();
    auto w = plugOne([](EmulatedWriter& e) { e.setLocation("usb:3-7.2"); });
    ASSERT_TRUE(waitResults(1));
    EXPECT_TRUE(station.results().at(0).ok);
    EXPECT_EQ(stationLabelText(*job, station.counts()), "Auto Save " + job->shortHash() + " - OK 1 / Failed 0");
    const auto lines = log.texts();
    const auto start = std::find(lines.begin(), lines.end(), ">> VREN Kesto Auto Save - START <<\r\n");
    ASSERT_NE(start, lines.end());
    ASSERT_NE(start + 1, lines.end());
    EXPECT_EQ(start[1], "Station ports: every port\r\n");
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

// A writer listed before the mode was turned on keeps its row until it is
// pulled out; then the next writer plugged in takes that row.
TEST_F(StationModeTest, RowOfAWriterListedBeforeIsFreedByItsRemoval)
{
    plugWriters(2);
    startWithAudit();
    stationOn();
    bus.unplug(writers[0]);
    ASSERT_TRUE(testsupport::waitUntil([&] {
        const auto t = log.texts();
        return std::find(t.begin(), t.end(), "\t\xA2\xD1 USB Device No.1 is removed.\r\n") != t.end();
    }));
    auto next = plugOne();
    ASSERT_TRUE(waitResults(1));
    EXPECT_EQ(station.results()[0].dev, 0);
    EXPECT_TRUE(station.results()[0].ok);
    EXPECT_EQ(view.rows.at(0), "Config Save - OK!");
    EXPECT_EQ(view.rows.at(1), "VREN Kesto Contact-OK!") << "the other listed writer is left as it was";
    EXPECT_EQ(writers[1]->requests().size(), 1u) << "only its first contact check";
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
