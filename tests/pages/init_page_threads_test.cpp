// The "Kesto Initial" page on a writer session over emulated writers: the
// question, the run in its order, one worker per listed writer whatever the
// check boxes, the refusals, the button while the workers run, and Enter.

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <functional>
#include <ostream>

#include "widgets/DialogUnits.h"
#include "fake_clock.h"
#include "pages/CTab_KestoFormat.h"
#include "page_rig.h"

using namespace std::chrono_literals;

namespace {

// Runs the Kesto initial page of CTab_KestoFormat against emulated writers on a PageRig session,
// with a FakeClock so the test can hold a waiting worker and release it. Each test plugs writers,
// then open() starts the session and shows the page. Clicking Run asks for confirmation through
// the recorded boxes and starts workers only for the writers the session listed. Each emulated
// writer's requests are read back to show which writers were sent the initial command and which
// were left untouched.
const std::vector<std::uint8_t> kInitialRequest{CMD_FS_INITIAL};

// True when any request the writer got equals exactly the one-byte initial command; a longer
// request that merely starts with it does not count.
bool askedToInitialize(const EmulatedWriter& writer)
{
    const auto requests = writer.requests();
    return std::find(requests.begin(), requests.end(), kInitialRequest) != requests.end();
}

class InitPageThreads : public PageRig {
protected:
    // The workers wait on the clock: the session goes first.
    ~InitPageThreads() override { stop(); }

    CTab_KestoFormat& page() { return *initPage; }
    QPushButton& runButton() { return *page().runButton(); }

    // The page on the bus's writers, on show and timed by the test's clock.
    void open()
    {
        start();
        page().setClock(clock);
        page().show();
        EXPECT_TRUE(page().isVisible());
    }
    void clickRun() { QTest::mouseClick(&runButton(), Qt::LeftButton); }

    int logLineCount() { return int(logLines().size()); }
    // Requests seen so far by the writer at that index of the bus's writer list.
    std::size_t requestsOf(int writer) { return bus.writers()[std::size_t(writer)]->requests().size(); }

    // Shared with the page's workers: setElapsed moves it forward to release a worker sleeping on
    // it.
    FakeClock clock;
};

TEST_F(InitPageThreads, TheButtonSitsWhereTheDialogPlacesIt)
{
    open();
    const DialogUnits du(page().font());
    EXPECT_EQ(CTab_KestoFormat::IDD, 134);
    EXPECT_EQ(runButton().text(), QStringLiteral("VREN Kesto Initialization -> RUN"));
    EXPECT_EQ(runButton().geometry(), du.rect(35, 51, 166, 34));
    EXPECT_EQ(page().size(), QSize(du.x(235), du.y(170)));
    EXPECT_TRUE(runButton().isEnabled());
    // initRunning is 0 while no run is going and 1 during one.
    EXPECT_EQ(page().initRunning, 0);
}

TEST_F(InitPageThreads, NoChangesNothingAndTouchesNoWriter)
{
    plug();
    plug();
    open();
    // Writers left open on purpose: a No must not close them either.
    ASSERT_NE((*session).reopenWriters(), 0);
    const int linesBefore = logLineCount();
    const std::size_t requests0 = requestsOf(0), requests1 = requestsOf(1);
    // Makes the recorder answer No to the confirmation.
    boxes.answerYes = false;

    clickRun();

    // Only the question was shown; nothing after it ran.
    EXPECT_EQ(boxes.shown(), std::vector<std::string>{CTab_KestoFormat::kConfirmText});
    EXPECT_EQ(boxes.captions(), std::vector<std::string>{"VREN Kesto Initialization"});
    EXPECT_EQ(std::string(CTab_KestoFormat::kConfirmText),
              "VREN Kesto's FileSystem will be initialized!\r\nWill you execute VREN Kesto Initialization?");
    EXPECT_TRUE(session->deviceTable().isOpen(0));
    EXPECT_TRUE(session->deviceTable().isOpen(1));
    EXPECT_EQ(requestsOf(0), requests0);
    EXPECT_EQ(requestsOf(1), requests1);
    EXPECT_FALSE((*session).runningOperation());
    EXPECT_EQ(page().initRunning, 0);
    EXPECT_TRUE(runButton().isEnabled());
    EXPECT_EQ(logLineCount(), linesBefore);
}

TEST_F(InitPageThreads, TwoListedWritersStartExactlyTwoWorkersWhateverTheCheckBoxes)
{
    plug();
    plug();
    open();
    // The two listed writers decide the run before their check boxes are cleared.
    ASSERT_EQ((*session).listedCount, 2);
    // Neither row checked; and a third writer plugged in since the listing
    // (the rig has no notifier) is opened but not listed.
    setWriterChecked(0, false);
    setWriterChecked(1, false);
    ASSERT_FALSE(writerChecked(0));
    ASSERT_FALSE(writerChecked(1));
    auto third = plug();

    clickRun();
    EXPECT_FALSE(runButton().isEnabled());
    EXPECT_EQ(page().initRunning, 1);
    EXPECT_TRUE(session->busy());
    EXPECT_FALSE(session->deviceTable().isOpen(2)) << "no worker for it, so not kept open";

    // Writer 0 is done at once; writer 1 is left alone for 30 s.
    ASSERT_TRUE(testsupport::waitUntil([&] { return status(0) == "Kesto Initial - OK!"; }));
    // Waits until one worker, the one for writer 1, is asleep on the fake clock.
    ASSERT_TRUE(clock.waitUntilAsleep(1));
    QCoreApplication::processEvents();
    EXPECT_EQ(status(1), "Initializing~~");
    EXPECT_FALSE(runButton().isEnabled()) << "busy until the last worker";
    EXPECT_EQ(page().initRunning, 1);

    // 30 s of fake time releases writer 1's worker; both writers then report OK and the button is
    // enabled again.
    clock.setElapsed(30s);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(statuses(), (QStringList{"Kesto Initial - OK!", "Kesto Initial - OK!"}));
    EXPECT_TRUE(runButton().isEnabled());
    EXPECT_EQ(page().initRunning, 0);
    EXPECT_FALSE(session->busy());

    EXPECT_TRUE(askedToInitialize(*bus.writers()[0]));
    EXPECT_TRUE(askedToInitialize(*bus.writers()[1]));
    EXPECT_FALSE(askedToInitialize(*third));
    const QStringList lines = logLines();
    // One Finish line per worker and one exit line per writer, numbered Dev01 and Dev02 for
    // indexes 0 and 1.
    EXPECT_EQ(lines.filter(QStringLiteral(": Finish!")).size(), 2);
    EXPECT_EQ(lines.filter(QStringLiteral("Dev01: EXIT Ok! - Kesto Initial")).size(), 1);
    EXPECT_EQ(lines.filter(QStringLiteral("Dev02: EXIT Ok! - Kesto Initial")).size(), 1);
    // After the run every device slot is closed, listed or not.
    for (int i = 0; i < kMaxDevices; ++i)
        EXPECT_FALSE(session->deviceTable().isOpen(i)) << i;
}

// A refusal: the writers plugged before the session lists them, an optional change to the bus
// after listing, and the message expected both as the second box and as the last log line.
struct RefusalCase {
    const char* name;
    int pluggedBeforeStart;
    std::function<void(EmulatedBus&)> afterListing;
    const char* text;
};
// Prints only the case's name in gtest output.
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class InitPageRefusal : public InitPageThreads, public testing::WithParamInterface<RefusalCase> {};

TEST_P(InitPageRefusal, LogsAndShowsWhyAndLeavesTheButtonEnabled)
{
    const RefusalCase& c = GetParam();
    for (int i = 0; i < c.pluggedBeforeStart; ++i)
        plug();
    open();
    // afterListing may be null, as it is for NoWriter.
    if (c.afterListing)
        c.afterListing(bus);

    clickRun();
    EXPECT_EQ(boxes.shown(), (std::vector<std::string>{CTab_KestoFormat::kConfirmText, c.text}));
    EXPECT_EQ(logLines().back().toStdString(), c.text);
    EXPECT_FALSE((*session).runningOperation());
    EXPECT_EQ(page().initRunning, 0);
    EXPECT_TRUE(runButton().isEnabled());
    // No writer, listed or not, got the initial command, and no device slot is left open.
    for (const auto& w : bus.writers())
        EXPECT_FALSE(askedToInitialize(*w));
    for (int i = 0; i < kMaxDevices; ++i)
        EXPECT_FALSE(session->deviceTable().isOpen(i)) << i;
}

// Nothing plugged, or listed writers unplugged, gives the open failure; a writer plugged after
// listing is present but unlisted and gives the no-contact text. Test names come from each case's
// name field.
INSTANTIATE_TEST_SUITE_P(InitPage, InitPageRefusal,
    testing::Values(
        RefusalCase{"NoWriter", 0, nullptr, "Cannot Open SOLVAN USB Device!"},
        RefusalCase{"ListedWritersGone", 2,
                    [](EmulatedBus& bus) {
                        for (const auto& w : bus.writers())
                            bus.unplug(w);
                    },
                    "Cannot Open SOLVAN USB Device!"},
        RefusalCase{"WriterPresentButNoneListed", 0,
                    [](EmulatedBus& bus) { bus.plug(std::make_shared<EmulatedWriter>()); },
                    "No Contact SOLVAN USB Device!"}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

TEST_F(InitPageThreads, EnterDoesNothing)
{
    plug();
    open();
    const std::size_t requests = requestsOf(0);
    runButton().setFocus();
    // Return and Enter, sent both to the focused button and to the page, must neither ask the
    // question nor send a request.
    for (int key : {Qt::Key_Return, Qt::Key_Enter}) {
        QTest::keyClick(&runButton(), Qt::Key(key));
        QTest::keyClick(&page(), Qt::Key(key));
    }
    QCoreApplication::processEvents();
    EXPECT_TRUE(boxes.shown().empty());
    EXPECT_EQ(requestsOf(0), requests);
    EXPECT_EQ(page().initRunning, 0);
}

// The window swallows clicks while it works on the writers; the keyboard
// (Space on the focused button) must not start a run that would close the
// writers under a relisting.
TEST_F(InitPageThreads, ButtonPressedWhileTheWritersAreBusyAsksNothing)
{
    auto slow = plug();
    // A 150 ms reply delay under a 300 ms timeout keeps the relisting busy long enough for the key
    // press to land during it, yet still lets it finish.
    timeout = 300ms;
    open();
    WriterFaults faults;
    faults.replyDelay = 150ms;
    slow->setFaults(faults);
    session->RelistWriters();
    ASSERT_TRUE(session->relisting());
    runButton().setFocus();
    // In Qt, Space on a focused QPushButton clicks it; here that click must not bring up the
    // confirmation.
    QTest::keyClick(&runButton(), Qt::Key_Space);
    EXPECT_TRUE(boxes.shown().empty());
    ASSERT_TRUE(waitIdle());
    // The relisting ends in contact with the slow writer, unaffected by the key press.
    EXPECT_EQ(status(0), "VREN Kesto Contact-OK!");
}

} // namespace
