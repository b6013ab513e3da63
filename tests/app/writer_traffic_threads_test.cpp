// The window's recording of writer traffic from the log pane's context menu,
// and the wait progress its rows show during an initialization.

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QRegularExpression>

#include "widgets/MessageLogPane.h"
#include "fake_clock.h"
#include "widgets/WaitProgressDelegate.h"
#include "pages/CTab_KestoFormat.h"
#include "window_rig.h"

namespace {

class WriterTraffic : public WindowRig {
protected:
    // Triggers "Record writer traffic" as a click in the pane's menu would.
    bool toggleRecording()
    {
        std::unique_ptr<QMenu> menu(window->messageLog()->createContextMenu());
        for (QAction* action : menu->actions()) {
            if (action->text() == QStringLiteral("Record writer traffic")) {
                EXPECT_TRUE(action->isCheckable());
                EXPECT_EQ(action->isChecked(), window->messageLog()->recordingTraffic());
                action->trigger();
                return true;
            }
        }
        return false;
    }
    // The workers sleep on it: they go before it.
    ~WriterTraffic() override { window.reset(); }

    FakeClock clock;

    QStringList traceLines(const QString& path) const
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                                           : QStringList();
    }
};

TEST_F(WriterTraffic, TheLogPaneMenuStartsAndStopsATraceFileItNames)
{
    plug();
    plug();
    start();
    ASSERT_TRUE(toggleRecording());
    const QStringList said = logLines().filter(QStringLiteral("Recording writer traffic in "));
    ASSERT_EQ(said.size(), 1);
    const QString path = said[0].section(QStringLiteral(" in "), 1);
    EXPECT_TRUE(path.startsWith(dir.filePath(QStringLiteral("logs/trace-")))) << path.toStdString();
    EXPECT_TRUE(window->messageLog()->recordingTraffic());

    relist(); // a contact check per writer: transfers on both
    const QStringList traced = traceLines(path);
    EXPECT_GE(traced.filter(QStringLiteral(" Dev01 OUT B0 CMD_FIRMWARE_VERSION")).size(), 1) << traced.join('\n').toStdString();
    EXPECT_GE(traced.filter(QRegularExpression(QStringLiteral(" Dev02 IN [0-9A-F ]+ CMD_FIRMWARE_VERSION$"))).size(), 1);

    ASSERT_TRUE(toggleRecording());
    EXPECT_FALSE(window->messageLog()->recordingTraffic());
    EXPECT_EQ(logLines().filter(QStringLiteral("Writer traffic recorded in ") + path).size(), 1);
    relist();
    EXPECT_EQ(traceLines(path), traced) << "nothing after the recording stopped";
}

TEST_F(WriterTraffic, InitializingRowsShowTheirWaitsAndLoseThemAtTheEnd)
{
    for (int i = 0; i < 2; ++i)
        plug()->setInitDuration(EmulatedWriter::kNeverFinishes);
    start();
    window->initPage()->setClock(clock);
    boxes.answerYes = true;
    window->initPage()->OnInitialRun();
    ASSERT_TRUE(clock.waitUntilAsleep(2));
    clock.setElapsed(std::chrono::seconds(12));
    ASSERT_TRUE(clock.waitUntilAsleep(2));
    WaitProgressDelegate& bars = *window->waitProgress();
    // Writer 1 waits up to 70 s for its reply, writer 2 is left alone for 30 s.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        QCoreApplication::processEvents();
        return bars.fraction(0) == 12.0 / 70.0 && bars.fraction(1) == 12.0 / 30.0;
    }, 5000)) << bars.fraction(0) << " " << bars.fraction(1);
    EXPECT_EQ(list().StatusText(0), "Waiting~~");
    EXPECT_EQ(list().StatusText(1), "Initializing~~");

    window->session().stopWork();
    ASSERT_TRUE(waitIdle(10000));
    EXPECT_EQ(bars.fraction(0), 0.0);
    EXPECT_EQ(bars.fraction(1), 0.0);
}

} // namespace
