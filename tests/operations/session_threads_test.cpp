// The writer session's threads: ten workers at once, a writer lost in the
// middle, device changes held back until the last worker, and relistings
// that leave the session's own thread free.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTimer>

#include "loop_gap_meter.h"
#include "session_rig.h"

using namespace std::chrono_literals;

namespace {

using Event = RecordingReport::Event;

class SessionThreads : public SessionRig {};

// Each reply is delayed 20 ms so the ten workers overlap. Writer 4 answers once and then leaves
// the bus.
TEST_F(SessionThreads, TenWorkersAtOnceOneUnpluggedMidOperationTheOthersFinish)
{
    plugWriters(10);
    start();
    ASSERT_EQ(session->listedCount, 10);
    WriterFaults slow;
    slow.replyDelay = 20ms;
    for (const auto& w : writers)
        w->setFaults(slow);
    WriterFaults lost = slow;
    // With writer 4 gone after its identification, its save can only fail on the write; the other
    // nine must still succeed.
    lost.unplugAfterReplies = 1; // answers its identification, then is gone
    writers[4]->setFaults(lost);

    RecordingReport report;
    ASSERT_NE(session->reopenWriters(), 0);
    std::vector<int> all;
    for (int i = 0; i < 10; ++i)
        all.push_back(i);
    ASSERT_TRUE(session->startOperation(Operation::ConfigSave, all, nullptr, report));
    // The longer wait allows for ten workers, each with its delayed replies.
    ASSERT_TRUE(waitIdle(10000));

    for (int dev = 0; dev < 10; ++dev) {
        // Each writer shows exactly one status text: its result.
        const std::vector<std::string> expected{dev == 4 ? "WriteUSB Error!" : "Config Save - OK!"};
        EXPECT_EQ(report.statusTexts(dev), expected) << dev;
        // Every worker closes its own entry, including the one whose writer is gone.
        EXPECT_FALSE(session->deviceTable().isOpen(dev)) << dev;
    }
    EXPECT_EQ(report.count(Event::WriterDone), 10);
    const auto events = report.events();
    EXPECT_EQ(report.count(Event::OperationDone), 1);
    // One OperationDone, coming only after all ten WriterDone events.
    EXPECT_EQ(events.back().kind, Event::OperationDone) << "the operation ends after its last writer";
    int finishLines = 0;
    for (const std::string& line : report.lines())
        finishLines += line.find("Finish!") != std::string::npos;
    // One "Finish!" line for each writer, the lost one included.
    EXPECT_EQ(finishLines, 10);
}

TEST_F(SessionThreads, DeviceChangesDuringAnOperationRelistOnceAfterItsLastWorker)
{
    plugWriters(2);
    start(true);
    const int clearsBefore = view.clears;
    WriterFaults slow;
    // Writer 1's 150 ms replies keep the operation running while the bus changes.
    slow.replyDelay = 150ms;
    writers[1]->setFaults(slow);

    RecordingReport report;
    ASSERT_NE(session->reopenWriters(), 0);
    ASSERT_TRUE(session->startOperation(Operation::ConfigLoad, {0, 1}, nullptr, report));
    // A writer comes and the first one goes while the workers run.
    auto third = std::make_shared<EmulatedWriter>("VREN Kesto Writer SN-3003");
    bus.plug(third);
    bus.unplug(writers[0]);
    // The 50 ms wait lets the notifier deliver both changes; the session must hold them, with no
    // relisting and no contact with the newcomer.
    testsupport::waitUntil([] { return false; }, 50);
    EXPECT_EQ(view.clears, clearsBefore) << "nothing is relisted under running workers";
    EXPECT_EQ(third->requests().size(), 0u);

    ASSERT_TRUE(testsupport::waitUntil([&] { return report.finished(); }, 5000));
    ASSERT_TRUE(waitIdle());
    // The held changes give one relisting after the workers end: writer 0 is gone, so the rows are
    // writer 1 and the newcomer.
    EXPECT_EQ(view.clears, clearsBefore + 1) << "one relisting, after the last worker";
    EXPECT_EQ(view.rows.size(), 2u);
    EXPECT_EQ(third->requests().size(), 1u) << "one contact check for the newcomer";
    EXPECT_EQ(session->listedCount, 2);
    std::vector<void*> listed;
    for (const NotificationRecord& r : session->notificationList)
        listed.push_back(r.handle);
    // Registrations follow the new list: the remaining writer first, then the newcomer.
    EXPECT_EQ(listed, (std::vector<void*>{writers[1].get(), third.get()}));

    // A further 100 ms confirms that the held changes do not cause a second relisting.
    testsupport::waitUntil([] { return false; }, 100);
    EXPECT_EQ(view.clears, clearsBefore + 1) << "and nothing more";
}

TEST_F(SessionThreads, RelistingWithThreeSilentWritersLeavesTheSessionThreadFree)
{
    plugWriters(6);
    WriterFaults silent;
    silent.noAnswer = true;
    for (int i : {1, 3, 5})
        writers[std::size_t(i)]->setFaults(silent);
    // Set before start, so the back end built by the session's factory uses 600 ms transfers.
    timeout = 600ms;
    start();
    ASSERT_EQ(view.rows.size(), 6u);

    testsupport::LoopGapMeter loop;
    QElapsedTimer elapsed;
    elapsed.start();
    session->RelistWriters();
    // How long RelistWriters blocks its caller; the checks themselves run on other threads.
    const qint64 returnedAfter = elapsed.elapsed();
    // Still relisting on return, since the three silent checks have not timed out yet.
    EXPECT_TRUE(session->relisting());
    ASSERT_TRUE(waitIdle());
    const qint64 tookMs = elapsed.elapsed();

    // Waiting for a check would take its whole 600 ms time-out; opening the
    // writers and starting six threads takes far less, also under a sanitizer.
    EXPECT_LT(returnedAfter, 450) << "RelistWriters does not wait for the checks";
    EXPECT_GE(tookMs, 550) << "the silent writers held their checks for the time-out";
    // Checked one after another, the three silent writers would need about 1800 ms, so less than
    // 1600 ms shows they ran at once.
    EXPECT_LT(tookMs, 2 * 600 + 400) << "all checked at once: about one time-out";
    // A check held on this thread would stop the loop for a whole time-out.
    EXPECT_LT(loop.longestGapMs(), 450) << "the loop kept turning (" << loop.ticks() << " ticks in " << tookMs << " ms)";
    // The odd indexes are the silent writers.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(view.rows[std::size_t(i)], i % 2 ? "Contact - Unknown!" : "VREN Kesto Contact-OK!") << i;
}

TEST_F(SessionThreads, SessionGoingAwayStopsItsWorkersWithinOneTransfer)
{
    plugWriters(3);
    timeout = 300ms;
    start();
    WriterFaults silent;
    silent.noAnswer = true;
    for (const auto& w : writers)
        w->setFaults(silent);
    RecordingReport report;
    ASSERT_NE(session->reopenWriters(), 0);
    // Up to 100 exchanges, with stopRequested checked before each. Against silent writers each
    // exchange can take the 300 ms time-out, so only a stop ends the worker early.
    auto middle = [](WorkerContext& c) {
        // A long operation: many exchanges, each stopped by a stop request.
        for (int i = 0; i < 100 && !c.stopRequested; ++i) {
            DeviceInfoText info;
            c.protocol.Kesto_GetDeviceInfo(c.dev, info);
        }
        return OS_SUCCESS;
    };
    // The writers answer while the operation starts, then go silent for the worker's exchanges.
    WriterFaults answering;
    for (const auto& w : writers)
        w->setFaults(answering);
    ASSERT_TRUE(session->startOperation(Operation::Initialization, {0, 1, 2}, middle, report));
    for (const auto& w : writers)
        w->setFaults(silent);

    QElapsedTimer elapsed;
    elapsed.start();
    // Destroying the session must stop the workers: 700 ms allows one 300 ms transfer plus a
    // margin.
    session.reset();
    EXPECT_LT(elapsed.elapsed(), 300 + 400) << "within one transfer time-out";
    // A stopped worker still reports its done event.
    EXPECT_EQ(report.count(Event::WriterDone), 3) << "every worker still finished";
}

} // namespace
