// The session's writer records across an operation and the relisting that
// follows it: results stay with the writers still present, a writer pulled
// out loses its row, a new one comes with its contact text, and the operator's
// "En" boxes stay as they were left.

#include <gtest/gtest.h>

#include <algorithm>

#include "held_operation.h"
#include "operations/KestoInitialWorker.h"
#include "session_rig.h"

using namespace std::chrono_literals;

namespace {

constexpr const char* kContactOk = "VREN Kesto Contact-OK!";

enum class Change { OtherPlugged, OtherUnplugged, WorkingUnplugged };

struct Case {
    Operation operation;
    Change change;
};

class WriterRecords : public SessionRig, public testing::WithParamInterface<Case> {
protected:
    int relistedLines(std::size_t from) const
    {
        const auto lines = log.lines();
        return int(std::count_if(lines.begin() + std::ptrdiff_t(std::min(from, lines.size())), lines.end(),
                                 [](const LogLine& l) { return l.text.find("USB Devices are relisted.") != std::string::npos; }));
    }
};

TEST_P(WriterRecords, ResultsSurviveTheRelistingAfterAnOperation)
{
    const Case c = GetParam();
    {
        // Writer 0 works; writer 1 is outside the operation: unticked for a
        // save; for an initialization one that stopped answering after its
        // listing, so that its worker ends after one time-out.
        plugWriters(2);
        start(true);
        ASSERT_EQ(view.rows.size(), 2u);
        if (c.operation == Operation::Initialization) {
            WriterFaults silent;
            silent.noAnswer = true;
            writers[1]->setFaults(silent);
        }

        HeldOperation held;
        RecordingReport report;
        std::vector<int> devices{0, 1};
        OperationMiddle others;
        if (c.operation == Operation::ConfigSave) {
            session->setWriterEnabled(1, false);
            devices = session->enabledWriters();
            ASSERT_EQ(devices, std::vector<int>{0});
        } else {
            others = KestoInitialWorker();
        }
        ASSERT_NE(session->reopenWriters(), 0);
        ASSERT_TRUE(session->startOperation(c.operation, devices, held.middle(0, others), report));
        ASSERT_TRUE(held.waitEntered());
        const std::size_t logBefore = log.lines().size();
        const int clearsBefore = view.clears;

        std::shared_ptr<EmulatedWriter> newcomer;
        switch (c.change) {
        case Change::OtherPlugged:
            newcomer = std::make_shared<EmulatedWriter>("VREN Kesto Writer SN-9009");
            bus.plug(newcomer);
            break;
        case Change::OtherUnplugged: bus.unplug(writers[1]); break;
        case Change::WorkingUnplugged: bus.unplug(writers[0]); break;
        }
        testsupport::waitUntil([] { return false; }, 50);
        EXPECT_EQ(view.clears, clearsBefore) << "nothing is relisted under a working writer";

        held.release();
        ASSERT_TRUE(testsupport::waitUntil([&] { return report.finished(); }));
        ASSERT_TRUE(waitIdle());
        EXPECT_EQ(view.clears, clearsBefore + 1);
        EXPECT_EQ(relistedLines(logBefore), 1) << "one relisting for the change";

        const std::string result0 = finishStatusText(c.operation, OS_EXIT_OK);
        // Writer 1's text: its own result in an initialization, its contact
        // text when the save left it out.
        const std::vector<std::string> reported1 = report.statusTexts(1);
        std::string text1 = kContactOk;
        if (c.operation == Operation::Initialization) {
            ASSERT_FALSE(reported1.empty());
            text1 = reported1.back();
            EXPECT_NE(text1, kContactOk);
        }
        std::vector<std::string> expected;
        switch (c.change) {
        case Change::OtherPlugged: expected = {result0, text1, kContactOk}; break;
        case Change::OtherUnplugged: expected = {result0}; break;
        case Change::WorkingUnplugged: expected = {text1}; break;
        }
        EXPECT_EQ(view.rows, expected);
        const std::vector<WriterRecord>& records = session->writers();
        ASSERT_EQ(records.size(), expected.size());
        for (std::size_t i = 0; i < records.size(); ++i) {
            EXPECT_EQ(records[i].statusText, expected[i]) << i;
            EXPECT_FALSE(records[i].working) << i;
        }
        if (c.operation == Operation::ConfigSave && c.change != Change::OtherUnplugged) {
            // The unticked writer stays unticked: the next save leaves it alone.
            const std::size_t other = c.change == Change::WorkingUnplugged ? 0 : 1;
            EXPECT_FALSE(records[other].enabled);
            EXPECT_EQ(session->enabledWriters(), c.change == Change::OtherPlugged ? (std::vector<int>{0, 2})
                                                                                 : std::vector<int>{});
        }
        if (newcomer) {
            EXPECT_TRUE(records[2].enabled) << "a new writer comes ticked";
            EXPECT_FALSE(records[2].lastOperation);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(DuringAnOperation, WriterRecords,
    testing::Values(Case{Operation::ConfigSave, Change::OtherPlugged}, Case{Operation::ConfigSave, Change::OtherUnplugged},
                    Case{Operation::ConfigSave, Change::WorkingUnplugged},
                    Case{Operation::Initialization, Change::OtherPlugged},
                    Case{Operation::Initialization, Change::OtherUnplugged},
                    Case{Operation::Initialization, Change::WorkingUnplugged}));

// A writer pulled out and another plugged into the same port is another
// writer: it inherits neither the result nor the box.
class WriterRecordsAtOnePort : public SessionRig {};

TEST_F(WriterRecordsAtOnePort, AnotherWriterAtTheSamePortStartsAfresh)
{
    plugWriters(2);
    start(true);
    session->setWriterEnabled(1, false);
    const std::string port = session->writers()[1].location;
    ASSERT_FALSE(port.empty());

    HeldOperation held;
    RecordingReport report;
    ASSERT_NE(session->reopenWriters(), 0);
    ASSERT_TRUE(session->startOperation(Operation::ConfigSave, {0}, held.middle(), report));
    ASSERT_TRUE(held.waitEntered());
    auto replacement = std::make_shared<EmulatedWriter>("VREN Kesto Writer SN-7007");
    replacement->setLocation(port);
    bus.unplug(writers[1]);
    bus.plug(replacement);
    testsupport::waitUntil([] { return false; }, 50);
    held.release();
    ASSERT_TRUE(testsupport::waitUntil([&] { return report.finished(); }));
    ASSERT_TRUE(waitIdle());

    const std::vector<WriterRecord>& records = session->writers();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].statusText, "Config Save - OK!");
    EXPECT_EQ(records[1].location, port);
    EXPECT_TRUE(records[1].enabled);
    EXPECT_EQ(records[1].statusText, kContactOk);
}

} // namespace
