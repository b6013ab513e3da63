// The writer session and the operation runner with no widget at all: a
// relisting and a whole operation on emulated writers, reported to recorders.

#include <gtest/gtest.h>

#include <QApplication>

#include "session_rig.h"

namespace {

using Event = RecordingReport::Event;
using Bytes = std::vector<std::uint8_t>;

class WriterSessionTest : public SessionRig {};

// Three writers are listed and then all run one Config Load with no middle step, so each worker
// does only the common start and the finish.
TEST_F(WriterSessionTest, RelistingAndAnOperationOnThreeWritersNeedNoWidget)
{
    plugWriters(3);
    // In JTAG-down mode writer 1 still answers, so its row shows the JTAG contact text in place of
    // the OK.
    writers[1]->setContactMode(ContactMode::JtagDown);
    start();

    EXPECT_EQ(view.rows, (std::vector<std::string>{"VREN Kesto Contact-OK!", "Kesto Contact - JTAG", "VREN Kesto Contact-OK!"}));
    EXPECT_EQ(session->listedCount, 3);
    // The wire logs are cleared so that the requests checked after the operation are only the
    // operation's own, not the relisting's.
    for (const auto& w : writers)
        w->clearWireLog();

    RecordingReport report;
    // Every operation in these tests is preceded by reopenWriters, which must return non-zero
    // before startOperation is called.
    ASSERT_NE(session->reopenWriters(), 0);
    ASSERT_TRUE(session->startOperation(Operation::ConfigLoad, {0, 1, 2}, nullptr, report));
    // The running operation is reported right after startOperation returns, before any worker has
    // finished; once the session is idle it reads as false.
    EXPECT_EQ(session->runningOperation(), Operation::ConfigLoad);
    ASSERT_TRUE(waitIdle());
    EXPECT_FALSE(session->runningOperation());

    // Each writer: identification and version, nothing else on the wire.
    for (const auto& w : writers)
        EXPECT_EQ(w->requests(), (std::vector<Bytes>{{CMD_DEVICE_INFO}, {CMD_FIRMWARE_VERSION}}));
    // Each writer gets exactly one status text, and its table entry is closed again once its
    // worker ends.
    for (int dev = 0; dev < 3; ++dev) {
        EXPECT_EQ(report.statusTexts(dev), std::vector<std::string>{"Config Load - OK!"}) << dev;
        EXPECT_FALSE(session->deviceTable().isOpen(dev)) << "every worker closes its writer";
    }

    // Each writer's lines stay together and in order, whatever the
    // interleaving of the three threads.
    const std::vector<std::string> lines = report.lines();
    // The session's lines spell the device number both as "Dev 01" and as "Dev01", so both
    // spellings are matched. dd is "0" followed by dev + 1, e.g. dev 2 gives "03", which fits
    // fewer than ten writers.
    for (int dev = 0; dev < 3; ++dev) {
        const auto& w = *writers[std::size_t(dev)];
        const std::string dd = "0" + std::to_string(dev + 1);
        // Four lines per writer: identification, version with the program address, the exit line
        // and the finish line. Writer 1 reports the fixed JTAG-down version rather than its own
        // firmware version.
        const std::vector<std::string> expected{
            "\xA2\xD1 USB Dev " + dd + " - " + w.identification() + "\r\n",
            "\xA2\xD1 USB Dev " + dd + " -" + (dev == 1 ? EmulatedWriter::kJtagDownVersion : w.firmwareVersion())
                + "\r\n\t\t( Program Addr = 0x08004000 )\r\n",
            "\t +  Dev" + dd + ": EXIT Ok! - Config Load\r\n",
            "\xA1\xDA" "Dev" + dd + ": Finish!\r\n\n",
        };
        std::vector<std::string> own;
        for (const std::string& line : lines)
            if (line.find("Dev " + dd) != std::string::npos || line.find("Dev" + dd) != std::string::npos)
                own.push_back(line);
        // Filtering keeps the report's order, so the equality proves that each writer's four lines
        // come in order even when the threads interleave.
        EXPECT_EQ(own, expected) << dev;
    }
    // 3 writers × 4 lines = 12, so no line belongs to no writer.
    EXPECT_EQ(lines.size(), 12u);

    // One "done" per writer, then the operation's, with the controls back.
    const auto events = report.events();
    ASSERT_FALSE(events.empty());
    // The operation's "done" comes last, after all three writer "done" events, and carries the
    // controls to give back.
    EXPECT_EQ(events.back().kind, Event::OperationDone);
    EXPECT_EQ(report.count(Event::WriterDone), 3);
    EXPECT_EQ(report.count(Event::OperationDone), 1);
    EXPECT_TRUE(events.back().controls.configControls && events.back().controls.fatVerify);

    // No widget exists at all, so the session and runner work without any page.
    EXPECT_TRUE(QApplication::allWidgets().isEmpty()) << "no widget was created";
    EXPECT_TRUE(boxes.shown().empty());
}

// The contact line goes into the day's log file as proof of contact: a writer
// that answered in any mode gets the OK, one that did not is unknown in red.
TEST_F(WriterSessionTest, RelistingLogsContactOnlyForWritersThatAnswered)
{
    // Answered writers are logged in blue and unanswered ones in red.
    constexpr Rgb kBlue = rgb(0, 128, 255);
    constexpr Rgb kRed = rgb(199, 21, 133);
    // Five writers: 0 answers normally, 1 does not answer, 2 answers in JTAG-down mode, 3 in
    // ISP-down mode, 4 returns a version error.
    plugWriters(5);
    WriterFaults silent;
    silent.noAnswer = true;
    writers[1]->setFaults(silent);
    writers[2]->setContactMode(ContactMode::JtagDown);
    writers[3]->setContactMode(ContactMode::IspDown);
    WriterFaults errorMarker;
    errorMarker.firmwareVersionError = 0x0000BEEF;
    writers[4]->setFaults(errorMarker);
    start();

    // Writer 4 answers the identification, yet its version error gets the same "Unknown" row as
    // the silent writer 1.
    EXPECT_EQ(view.rows, (std::vector<std::string>{"VREN Kesto Contact-OK!", "Contact - Unknown!", "Kesto Contact - JTAG",
                                                   "Kesto Contact - ISP", "Contact - Unknown!"}));
    std::vector<LogLine> contactLines;
    // rfind with position 0 is a prefix test: only the contact lines are kept.
    for (const LogLine& line : log.lines())
        if (line.text.rfind("VREN Kesto Device No.", 0) == 0)
            contactLines.push_back(line);
    // The log numbers devices from 1, so writer index 1 is "No.2". Both modes that answer, JTAG
    // and ISP, count as an OK contact.
    EXPECT_EQ(contactLines, (std::vector<LogLine>{
                                {kBlue, "VREN Kesto Device No.1 Contact - OK!\r\n"},
                                {kRed, "VREN Kesto Device No.2 Contact - Unknown!\r\n"},
                                {kBlue, "VREN Kesto Device No.3 Contact - OK!\r\n"},
                                {kBlue, "VREN Kesto Device No.4 Contact - OK!\r\n"},
                                {kRed, "VREN Kesto Device No.5 Contact - Unknown!\r\n"},
                            }));
}

TEST_F(WriterSessionTest, AFailingCommonStartEndsOnlyThatWriter)
{
    plugWriters(3);
    // The faults are set after start(), so the relisting saw three working writers and only the
    // operation's common start fails.
    start();
    WriterFaults infoError;
    infoError.deviceInfoError = true;
    writers[0]->setFaults(infoError);
    WriterFaults versionError;
    versionError.firmwareVersionError = 0x1234;
    writers[1]->setFaults(versionError);

    RecordingReport report;
    ASSERT_NE(session->reopenWriters(), 0);
    ASSERT_TRUE(session->startOperation(Operation::ConfigSave, {0, 1, 2}, nullptr, report));
    ASSERT_TRUE(waitIdle());
    // A failure in identification or in the version read gives the same status text, and writer 2
    // still finishes normally.
    EXPECT_EQ(report.statusTexts(0), std::vector<std::string>{"COMM Error!"});
    EXPECT_EQ(report.statusTexts(1), std::vector<std::string>{"COMM Error!"});
    EXPECT_EQ(report.statusTexts(2), std::vector<std::string>{"Config Save - OK!"});
    const auto lines = report.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "\t +  Dev01: COMM Error! - Config Save\r\n"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                  "\t +  Dev02: Kesto_GetFirmwareVersion Error!\r\n \t   -> R_Data(0x00001234)\r\n"), lines.end());
    // Writers whose common start failed still send their "done", so all three are counted.
    EXPECT_EQ(report.count(Event::WriterDone), 3);
    // Only writer 1's worker gives back the FAT verify choice.
    EXPECT_TRUE(report.events().back().controls.fatVerify);
}

// A middle step runs between the common start and the finish, and its return value becomes the
// writer's status.
TEST_F(WriterSessionTest, TheMiddleRunsBetweenStartAndFinishAndItsStatusCounts)
{
    plugWriters(2);
    start();
    RecordingReport report;
    std::vector<std::string> seen(2);
    // Each worker writes only its own slot of seen, which is sized before the threads start, so
    // the vector is never resized while they run.
    auto middle = [&seen](WorkerContext& c) {
        seen[std::size_t(c.dev)] = c.identity.identification.text();
        c.log.LogText("middle of %d\r\n", c.dev + 1);
        // Writer 1's middle returns a read error, which turns its status from the OK text into
        // "ReadUSB Error!".
        return c.dev == 1 ? OS_READ_USB_ERROR : OS_SUCCESS;
    };
    ASSERT_NE(session->reopenWriters(), 0);
    ASSERT_TRUE(session->startOperation(Operation::Initialization, {0, 1}, middle, report));
    ASSERT_TRUE(waitIdle());
    // The identification is already in the context when the middle runs, so the middle comes after
    // the common start.
    EXPECT_EQ(seen, (std::vector<std::string>{writers[0]->identification(), writers[1]->identification()}));
    EXPECT_EQ(report.statusTexts(0), std::vector<std::string>{"Kesto Initial - OK!"});
    EXPECT_EQ(report.statusTexts(1), std::vector<std::string>{"ReadUSB Error!"});
    const auto lines = report.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "middle of 2\r\n"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "\t +  Dev02: ReadUSB Error! - Kesto Initial\r\n"), lines.end());
}

TEST_F(WriterSessionTest, NothingStartsWithoutWritersOrWhileSomethingRuns)
{
    plugWriters(1);
    start();
    RecordingReport report;
    // An empty device list is refused, and nothing is left running.
    EXPECT_FALSE(session->startOperation(Operation::ConfigSave, {}, nullptr, report)) << "no writer";
    EXPECT_FALSE(session->runningOperation());

    WriterFaults slow;
    // The 50 ms reply delay keeps the first operation busy long enough for the second start to hit
    // it.
    slow.replyDelay = std::chrono::milliseconds(50);
    writers[0]->setFaults(slow);
    ASSERT_NE(session->reopenWriters(), 0);
    ASSERT_TRUE(session->startOperation(Operation::ConfigSave, {0}, nullptr, report));
    RecordingReport second;
    EXPECT_FALSE(session->startOperation(Operation::ConfigLoad, {0}, nullptr, second)) << "one operation at a time";
    ASSERT_TRUE(waitIdle());
    // The refused start reports nothing at all to its own report.
    EXPECT_TRUE(second.events().empty());
    EXPECT_EQ(report.statusTexts(0), std::vector<std::string>{"Config Save - OK!"});
}

// Every operation of the pages starts with this step: it says why the
// writers cannot be used, and then leaves no entry open, since nothing will
// run on them.
TEST_F(WriterSessionTest, TheStepBeforeAnOperationSaysWhyTheWritersCannotBeUsed)
{
    struct Case {
        const char* name;
        // The fields are what is on the bus at the relisting, what is plugged afterwards, and the
        // expected problem text (null when the writers can be used).
        int listed;       // writers on the bus at the relisting
        int pluggedSince; // plugged in afterwards, never listed
        const char* problem;
    };
    const Case cases[] = {
        {"no writer at all", 0, 0, "Cannot Open SOLVAN USB Device!"},
        {"a writer plugged in after an empty listing", 0, 1, "No Contact SOLVAN USB Device!"},
        {"a listed writer", 1, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case begins with no session, an empty bus and no writers; start() then lists only
        // the writers plugged so far.
        session.reset();
        for (const auto& w : writers)
            bus.unplug(w);
        writers.clear();
        plugWriters(c.listed);
        start();
        // Writers plugged here are on the bus but were never listed.
        plugWriters(c.pluggedSince);

        // reopenForOperation returns null when the writers can be used, otherwise the text that
        // says why they cannot.
        const char* problem = session->reopenForOperation();
        EXPECT_STREQ(problem, c.problem);
        // Entry 0 is left open only when there is no problem.
        EXPECT_EQ(session->deviceTable().isOpen(0), c.problem == nullptr);
    }
}

} // namespace
