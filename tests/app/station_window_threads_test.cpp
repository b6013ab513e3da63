// Auto Save on plug-in in the whole window: the writers it works on count
// when the window is closed, exactly as an operation's writers do.

#include <QCheckBox>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include "../pages/config_file_sample.h"
#include "pages/CTab_ConfigSave.h"
#include "window_rig.h"

using namespace std::chrono_literals;

namespace {

class StationWindowThreads : public WindowRig {
protected:
    // The window with device notifications and the mode on, no writer yet.
    void startStation()
    {
        timeout = 400ms;
        start(environmentWithNotifier());
        CTab_ConfigSave& page = *window->configPage();
        configfile::fillSamplePage(page);
        ASSERT_TRUE(page.SetAutoSave(true)) << (boxes.shown().empty() ? "" : boxes.shown()[0]);
        ASSERT_TRUE(window->session().stationOn());
    }
    // A writer plugged in while the mode is on, slow enough that its save
    // is still going when the window is closed.
    std::shared_ptr<EmulatedWriter> plugSlowWriter()
    {
        auto writer = std::make_shared<EmulatedWriter>();
        WriterFaults slow;
        slow.replyDelay = 100ms;
        writer->setFaults(slow);
        bus.plug(writer);
        EXPECT_TRUE(testsupport::waitUntil([&] { return window->session().workingWriters() == 1; }, 3000));
        // Past the contact check and into the save.
        testsupport::waitUntil([] { return false; }, 450);
        return writer;
    }
};

TEST_F(StationWindowThreads, ClosingWhileAWriterIsSavedAsksAndOnYesEndsWithinOneTransfer)
{
    startStation();
    plugSlowWriter();

    // No: the writer goes on.
    boxes.answerYes = false;
    window->close();
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].rfind("1 writer(s) are still working.", 0), 0u) << boxes.shown()[0];
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->session().workingWriters(), 1);

    // Yes: it stops after its transfer in flight and the window ends.
    boxes.answerYes = true;
    QElapsedTimer elapsed;
    elapsed.start();
    window->close();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !window->isVisible(); }, 3000));
    EXPECT_LT(elapsed.elapsed(), 400 + 400) << "within one transfer time-out";
    EXPECT_EQ(window->session().workingWriters(), 0);
    ASSERT_GE(list().GetRowCount(), 1);
    EXPECT_NE(list().StatusText(0), "Config Save - OK!") << "an interrupted writer is not reported as done";
}

TEST_F(StationWindowThreads, ClosingWithTheModeOnAndNoWriterWorkingClosesAtOnce)
{
    startStation();
    window->close();
    EXPECT_TRUE(boxes.shown().empty()) << boxes.shown()[0];
    EXPECT_FALSE(window->isVisible());
}

} // namespace
