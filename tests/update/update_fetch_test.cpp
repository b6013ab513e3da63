// Every way the remote description can fail to arrive ends in the same box,
// and the window never waits longer than the time-out.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>

#include "test_support.h"
#include "update_rig.h"

namespace {

// The one box text that every failure to fetch the description ends in.
const char* const kNoInfo = "update info can't find!";

// The Answer is written positionally: status, body, sendLength, delayMs, never.
struct FailureCase {
    const char* what;
    LocalHttpServer::Answer answer;
    bool serve = true; // false: nothing at that path (404)
};

class FetchFailures : public UpgradeRig, public testing::WithParamInterface<FailureCase> {};

TEST_P(FetchFailures, EndInUpdateInfoCantFind)
{
    const FailureCase& c = GetParam();
    // The 1.5 s time-out lets the "no answer" and "late answer" cases end well inside the 5 s
    // bound checked below.
    timeoutMs = 1500;
    if (c.serve) {
        // The signature is made over the body exactly as served, so the case's own fault, not a
        // bad signature, is what fails.
        server.setFile(QStringLiteral("update.xml"), c.answer);
        // Signed, so that only the fault of the case is left.
        server.setFile(QStringLiteral("update.xml.sig"), testsigning::signDescription(c.answer.body));
    }

    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(runCheck(), UpgradeOutcome::NoInfo) << c.what;
    EXPECT_LT(clock.elapsed(), 5000) << c.what;

    ASSERT_EQ(boxes.shown.size(), 1u) << c.what;
    EXPECT_EQ(boxes.shown[0].text, kNoInfo);
    EXPECT_FALSE(boxes.shown[0].question);
    // A failed fetch starts no process, writes no profile and leaves the main window open.
    EXPECT_TRUE(starts.empty());
    EXPECT_TRUE(profileWrites.empty());
    EXPECT_EQ(mainWindowClosed, 0);
}

const QByteArray kValidList = hashed("<update><file name='a' version='1'/></update>");

// {200, kValidList, true, 0, true} is never answered. A delay of 3000 ms answers past the 1500 ms
// time-out. The unannounced oversize body has no Content-Length, so its end is only the closed
// connection.
INSTANTIATE_TEST_SUITE_P(Table, FetchFailures, testing::Values(
    FailureCase{"404", {}, false},
    FailureCase{"500 with a valid list", {500, kValidList}},
    FailureCase{"not XML", {200, "this is not xml"}},
    FailureCase{"not well-formed", {200, "<update><file name='a' version='1'></update>"}},
    FailureCase{"empty", {200, ""}},
    FailureCase{"over 1 MiB, announced", {200, QByteArray(kMaxDescriptionBytes + 1, ' ') + kValidList}},
    FailureCase{"over 1 MiB, not announced", {200, QByteArray(kMaxDescriptionBytes + 1, ' ') + kValidList, false}},
    FailureCase{"no answer: time-out", {200, kValidList, true, 0, true}},
    FailureCase{"answer after the time-out", {200, kValidList, true, 3000}}),
    [](const testing::TestParamInfo<FailureCase>& info) { return "case" + std::to_string(info.index); });

TEST_F(UpgradeRig, ExactlyOneMiBIsStillRead)
{
    QByteArray xml = hashed("<update><file name='a' version='1'/></update>");
    // The signed list is padded with spaces to exactly kMaxDescriptionBytes. Whitespace after the
    // root element keeps the XML well-formed, and setDescription signs the padded bytes.
    xml += QByteArray(kMaxDescriptionBytes - xml.size(), ' ');
    server.setDescription(xml);
    writeFile(QStringLiteral("a"), "a");
    EXPECT_EQ(runCheck(), UpgradeOutcome::Latest);
}

TEST_F(UpgradeRig, UnreachableServer)
{
    // A port that was free a moment ago: nobody listens there.
    QTcpServer probe;
    // Port 0 makes the system pick a free port. Closing the probe leaves that port unused.
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close();
    // The settings file's [Update] BaseUrl points the check at the dead port instead of the rig's
    // server.
    writeFile(QString::fromLatin1(kSettingsFileName), "[Update]\r\nBaseUrl=http://127.0.0.1:" + QByteArray::number(port) + "\r\n");

    EXPECT_EQ(runCheck(), UpgradeOutcome::NoInfo);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, kNoInfo);
}

TEST_F(UpgradeRig, CancelWhileWaitingEndsTheCheckAtOnce)
{
    // This answer is never sent, and the 20 s time-out is far past the 5 s bound, so only Cancel
    // can end the wait in time.
    server.setFile(QStringLiteral("update.xml"), LocalHttpServer::Answer{200, kValidList, true, 0, true});
    timeoutMs = 20000;
    CAboutDlg about(nullptr, environment());
    bool sawDialog = false;
    // The user presses Cancel once the progress dialog is up.
    QTimer poll;
    // Every 20 ms the poll looks for the progress dialog by its object name and presses its only
    // button once it is visible.
    QObject::connect(&poll, &QTimer::timeout, &about, [&] {
        auto* progress = about.findChild<QProgressDialog*>(QStringLiteral("upgradeCheckProgress"));
        if (progress && progress->isVisible()) {
            sawDialog = true;
            poll.stop();
            QPushButton* cancel = progress->findChild<QPushButton*>();
            ASSERT_TRUE(cancel);
            EXPECT_EQ(cancel->text(), QStringLiteral("Cancel"));
            cancel->click();
        }
    });
    poll.start(20);

    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(about.OnUpgradeCheck(), UpgradeOutcome::NoInfo);
    EXPECT_TRUE(sawDialog) << "no progress dialog while waiting";
    EXPECT_LT(clock.elapsed(), 5000);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, kNoInfo);
}

TEST_F(UpgradeRig, TheWindowKeepsWorkingWhileTheFetchWaits)
{
    // The answer comes after 600 ms. The 10 ms ticker should fire well over 10 times during that
    // wait unless the wait blocks the event loop.
    server.setFile(QStringLiteral("update.xml"), LocalHttpServer::Answer{200, kValidList, true, 600});
    server.setFile(QStringLiteral("update.xml.sig"), testsigning::signDescription(kValidList));
    writeFile(QStringLiteral("a"), "a");
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(10);
    EXPECT_EQ(runCheck(), UpgradeOutcome::Latest);
    // Timers ran during the 600 ms wait: the event loop was not blocked.
    EXPECT_GT(ticks, 10);
}

TEST(UpdateFetcher, AnAddressThatIsNotHttpFailsWithoutHanging)
{
    UpdateFetcher fetcher;
    // A file URL is not HTTP. start() must not report completion synchronously; the failure has to
    // arrive through the event loop within 3 s.
    fetcher.start(QUrl(QStringLiteral("file:///etc/hostname")), 1000, kMaxDescriptionBytes);
    EXPECT_FALSE(fetcher.isFinished()) << "finished() must come from the event loop";
    ASSERT_TRUE(testsupport::waitUntil([&] { return fetcher.isFinished(); }, 3000));
    EXPECT_EQ(fetcher.result().status, FetchResult::Failed);
}

} // namespace
