// The About box opens from the main window's About entry, and a hand-over to
// the updater closes the main window as cancelled.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTimer>

#include <QTemporaryDir>

#include "local_http_server.h"
#include "update_rig.h"
#include "update/CAboutDlg.h"
#include "update/UpdateDescription.h"
#include "held_operation.h"
#include "window_rig.h"

namespace {

// Runs the About box from a real main window, with the program folder as a "program" subfolder of
// the rig's dir.
class AboutFromMainWindow : public WindowRig {
protected:
    QString folder() const { return dir.filePath(QStringLiteral("program")); }
    // Creates the program folder if needed and writes a file into it, owner-executable on request.
    void write(const QString& name, const QByteArray& bytes, bool executable = false)
    {
        QDir().mkpath(folder());
        QFile f(folder() + u'/' + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        if (executable)
            f.setPermissions(f.permissions() | QFile::ExeOwner);
    }
    // Presses a button of the About box once it is up.
    void pressInAboutBox(const QString& button)
    {
        // The timer is a child of the window, so it is deleted with the window. showAbout returns
        // only after the box closes, so only a timer that fires inside the box's event loop can
        // press its buttons. Polling every 10 ms covers the time until the box is shown.
        auto* timer = new QTimer(window.get());
        QObject::connect(timer, &QTimer::timeout, window.get(), [this, timer, button] {
            auto* about = window->findChild<CAboutDlg*>();
            if (!about || !about->isVisible())
                return;
            // The timer stops before the click, so one button is pressed only once.
            timer->stop();
            aboutOpened = true;
            about->findChild<QPushButton*>(button)->click();
        });
        timer->start(10);
    }

    LocalHttpServer server;
    bool aboutOpened = false;
};

TEST_F(AboutFromMainWindow, OkClosesOnlyTheAboutBox)
{
    start();
    pressInAboutBox(QStringLiteral("okButton"));
    window->showAbout();
    // aboutOpened shows that the button was pressed by the timer, and not that showAbout returned
    // for some other reason.
    EXPECT_TRUE(aboutOpened);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(AboutFromMainWindow, AHandOverToTheUpdaterClosesTheMainWindowAsCancelled)
{
    // No trailing slash on the base URL here, unlike the UpgradeRig settings file.
    write(QString::fromLatin1(kSettingsFileName), "[Update]\r\nBaseUrl=" + server.baseUrl().toLatin1() + "\r\n");
    // The updater written out says where it ran.
    QTemporaryDir resources;
    // The script stands in for the embedded updater. It writes its working directory to
    // started.txt there, which shows where it was started.
    const QString updater = resources.filePath(QStringLiteral("AutoUpdator"));
    {
        QFile f(updater);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\npwd > started.txt\n");
    }
    server.setDescription(hashed("<update><file name='new.bin' version='1'/></update>"));
    boxes.answerYes = true;
    MainWindowEnvironment env = environment();
    env.executablePath = folder() + QStringLiteral("/VREN_Kesto_Configurator");
    env.updaterResource = updater;
    // Only the tests' built-in key is trusted, and no keys folder is read.
    env.updateTrust.builtInKeys = {testsigning::testKeyPair().publicRaw};
    env.updateTrust.keysFolder.clear();
    start(std::move(env));

    pressInAboutBox(QStringLiteral("upgradeCheckButton"));
    window->showAbout();

    EXPECT_TRUE(aboutOpened);
    EXPECT_THAT(boxes.shown(), testing::ElementsAre("Current Program is not the latest.\r\nDo you want to upgrade?\r\n\r\n"
                                                    "[ new.bin ] File - Added\r\n"));
    // A hand-over hides the main window and ends it as Rejected.
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->result(), int(QDialog::Rejected));
    // The real clock is used here, so only a lower bound of the year is checked.
    profile.beginGroup(QStringLiteral("Initialization"));
    EXPECT_EQ(profile.value(QStringLiteral("UpgrageCheckEnable")).toInt(), 1);
    EXPECT_GE(profile.value(QStringLiteral("Chk_Year")).toInt(), 2024);
    profile.endGroup();

    QFile started(folder() + QStringLiteral("/started.txt"));
    // The script runs as a separate process, so the test waits for its output instead of reading
    // it at once.
    ASSERT_TRUE(testsupport::waitUntil([&] { return started.exists() && started.size() > 0; }, 10000));
    ASSERT_TRUE(started.open(QIODevice::ReadOnly));
    // The canonical path is compared so that links in the temporary path do not make the two
    // spellings differ.
    EXPECT_EQ(started.readAll().trimmed(), QFileInfo(folder()).canonicalFilePath().toLocal8Bit());
}

// While writers work the check asks the server nothing and hands nothing
// over: the window and its writers stay as they are.
TEST_F(AboutFromMainWindow, TheUpgradeCheckWaitsForTheWriters)
{
    write(QString::fromLatin1(kSettingsFileName), "[Update]\r\nBaseUrl=" + server.baseUrl().toLatin1() + "\r\n");
    // An executable updater is already in place, so that nothing but the running writers stops the
    // hand-over.
    write(QStringLiteral("AutoUpdator"), "#!/bin/sh\nexit 0\n", true);
    server.setDescription("<update><file name='new.bin' version='1'/></update>");
    boxes.answerYes = true;
    plug();
    MainWindowEnvironment env = environment();
    env.executablePath = folder() + QStringLiteral("/VREN_Kesto_Configurator");
    start(std::move(env));
    HeldOperation held;
    // Writers must be open, and the initialization operation must be held in its middle, before
    // the About box opens.
    ASSERT_NE(window->session().reopenWriters(), 0);
    ASSERT_TRUE(window->runOperation(Operation::Initialization, {0}, held.middle()));
    ASSERT_TRUE(held.waitEntered());

    // The check, then OK once the check has said its piece.
    auto* timer = new QTimer(window.get());
    // The first tick presses the check button, and a later tick presses OK once the check's box
    // has returned.
    int step = 0;
    QObject::connect(timer, &QTimer::timeout, window.get(), [&, timer] {
        auto* about = window->findChild<CAboutDlg*>();
        if (!about || !about->isVisible())
            return;
        aboutOpened = true;
        about->findChild<QPushButton*>(step++ == 0 ? QStringLiteral("upgradeCheckButton") : QStringLiteral("okButton"))
            ->click();
        if (step == 2)
            timer->stop();
    });
    timer->start(10);
    window->showAbout();

    EXPECT_TRUE(aboutOpened);
    EXPECT_THAT(boxes.shown(),
                testing::ElementsAre("The writers are still working. Check for an upgrade when they have finished."));
    // No request at all reaches the server, not even for the description.
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->operationRunning());
    // The held operation is released and the window left idle before teardown.
    held.release();
    ASSERT_TRUE(waitIdle());
}

} // namespace
