// The main window on emulated writers: start-up, the writer list, the pages,
// keys and clicks, the window position.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <string_view>

#include "EmulatedTransport.h"
#include "app/Application.h"
#include "widgets/COptionTabCtrl.h"
#include "widgets/ContactList.h"
#include "app/MainWindow.h"
#include "widgets/MessageLogPane.h"
#include "app/SingleInstance.h"
#include "pages/CTab_ConfigSave.h"
#include "pages/CTab_KestoFormat.h"
#include "recording.h"
#include "test_support.h"
#include "held_operation.h"
#include "window_rig.h"
#include "widgets/CXHeaderCtrl.h"

using namespace std::chrono_literals;

namespace {

// Fixture on top of WindowRig, which provides plug(), start(), list(), column() and logLines(). It
// adds helpers that click a row's Enable box and read a cell's background.
class MainWindowTest : public WindowRig {
protected:
    // Every test in this fixture runs with the rig's timeout set to 80 ms.
    MainWindowTest() { timeout = 80ms; }

    // Clicks the centre of the row's Enable check box through the list's viewport, so the toggle
    // goes through the same mouse handling a user's click would.
    void clickRowBox(int row)
    {
        QTest::mouseClick(list().viewport(), Qt::LeftButton, {}, list().CheckBoxRect(row, ContactList::ColumnEnable).center());
    }
    // Only the background is returned; the text colour GetCellColors fills is dropped. The cell
    // defaults to the status column.
    QColor rowBackground(int row, int col = ContactList::ColumnStatus)
    {
        QColor text, background;
        list().GetCellColors(row, col, text, background);
        return background;
    }
};

TEST_F(MainWindowTest, ListsWritersInTheirModesWithOneLogLineEach)
{
    // Writers appear in the order they are plugged, and each row's status text follows its
    // writer's mode.
    plug(ContactMode::Normal);
    plug(ContactMode::JtagDown);
    plug(ContactMode::IspDown);
    start();

    EXPECT_EQ(window->windowTitle(), QStringLiteral("VREN Kesto Configurator  [V 2.10.9176.9]"));
    // Holds only because the rig's default environment reports none of those older platforms;
    // OldWindowsPlatformsGetTheLibUsbBackEnd covers the other branch.
    EXPECT_EQ(chosenBackend, BackendKind::WinUsb) << "this platform is none of Windows 98, ME, 2000";
    EXPECT_EQ(column(ContactList::ColumnNumber), (QStringList{"1", "2", "3"}));
    EXPECT_EQ(column(ContactList::ColumnStatus),
              (QStringList{"VREN Kesto Contact-OK!", "Kesto Contact - JTAG", "Kesto Contact - ISP"}));
    for (int row = 0; row < 3; ++row) {
        EXPECT_TRUE(list().IsRowChecked(row));
        // A checked row reads 2 from GetCellCheck in this list.
        EXPECT_EQ(list().GetCellCheck(row, ContactList::ColumnEnable), 2);
    }
    // The log says "Contact - OK!" for every writer even where the status column shows a JTAG or
    // ISP mode.
    EXPECT_EQ(logLines(), (QStringList{"Settings file: none (defaults)", "VREN Kesto Device No.1 Contact - OK!",
                                       "VREN Kesto Device No.2 Contact - OK!", "VREN Kesto Device No.3 Contact - OK!"}));
    // Contacting the writers at start-up leaves every device-table entry closed. Later operations
    // must reopen them, as ClicksWaitWhileAnOperationRuns does with reopenWriters.
    for (int i = 0; i < kMaxDevices; ++i)
        EXPECT_FALSE(window->deviceTable().isOpen(i)) << "every entry is closed after the relisting";
    EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(MainWindowTest, FailingAndSilentWritersAreUnknownAndLinesKeepIndexOrder)
{
    plug();
    // The second writer never answers, and the third answers the firmware-version query with the
    // error code 0x0000BEEF, which the log echoes.
    WriterFaults silent;
    silent.noAnswer = true;
    plug()->setFaults(silent);
    WriterFaults failing;
    failing.firmwareVersionError = 0x0000BEEF;
    plug()->setFaults(failing);
    start();

    // Silence and an error both give "Unknown", but only the failing writer adds error lines to
    // the log.
    EXPECT_EQ(column(ContactList::ColumnStatus),
              (QStringList{"VREN Kesto Contact-OK!", "Contact - Unknown!", "Contact - Unknown!"}));
    // The error line of writer 3 comes between rows 2 and 3, as a check of
    // one writer after the other would write it.
    EXPECT_EQ(logLines(), (QStringList{"Settings file: none (defaults)", "VREN Kesto Device No.1 Contact - OK!",
                                       "VREN Kesto Device No.2 Contact - Unknown!",
                                       "\t +  Dev03: Kesto_GetFirmwareVersion Error!", " \t   -> R_Data(0x0000BEEF)",
                                       "VREN Kesto Device No.3 Contact - Unknown!"}));
}

TEST_F(MainWindowTest, NoWriterShowsTheEmptyListText)
{
    start();
    EXPECT_EQ(list().GetRowCount(), 0);
    // The empty text is shown only while the list has no rows.
    EXPECT_EQ(list().GetEmptyText(), QStringLiteral("No USB Devices Connected\nMaximum Contact Devices are 10"));
    EXPECT_EQ(logLines(), QStringList{"Settings file: none (defaults)"}) << "nothing is logged about writers";
}

// Unchecking a row greys all three of its columns, and checking it whitens them again. The header
// box toggles every row at once.
TEST_F(MainWindowTest, EnBoxesGreyAndWhitenTheirRows)
{
    plug();
    plug();
    start();
    const QColor grey(200, 200, 200), white(255, 255, 255);

    clickRowBox(1);
    EXPECT_FALSE(list().IsRowChecked(1));
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(rowBackground(1, c), grey) << c;
    EXPECT_EQ(rowBackground(0), white);
    // With one of the two rows unchecked the header box reads 1, and with all rows checked a
    // header click unchecks them all.
    EXPECT_EQ(list().GetHeaderCheck(ContactList::ColumnEnable), 1) << "the header follows the rows";

    clickRowBox(1);
    EXPECT_TRUE(list().IsRowChecked(1));
    EXPECT_EQ(rowBackground(1), white);

    // Header box with every row checked: all unchecked and grey.
    CXHeaderCtrl* header = list().GetHeaderCtrl();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, header->CheckBoxRect(ContactList::ColumnEnable).center());
    for (int row = 0; row < 2; ++row) {
        EXPECT_FALSE(list().IsRowChecked(row));
        EXPECT_EQ(rowBackground(row), grey);
    }
    // And again: all checked and white.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, header->CheckBoxRect(ContactList::ColumnEnable).center());
    for (int row = 0; row < 2; ++row) {
        EXPECT_TRUE(list().IsRowChecked(row));
        EXPECT_EQ(rowBackground(row), white);
    }
}

TEST_F(MainWindowTest, SettingsComeFromTheFirstOfTheProgramUsersAndMachinesFoldersThatHoldsAFile)
{
    const QString userFolder = dir.filePath(QStringLiteral("config/vren-kesto"));
    const QString machineFolder = dir.filePath(QStringLiteral("etc"));
    const QString programFile = dir.filePath(QLatin1String(kSettingsFileName));
    const QString userFile = userFolder + u'/' + QLatin1String(kSettingsFileName);
    const QString machineFile = machineFolder + u'/' + QLatin1String(kSettingsFileName);
    const QByteArray savedConfigHome = qgetenv("XDG_CONFIG_HOME");
    // Pointing XDG_CONFIG_HOME into the temporary folder puts the user's folder at
    // dir/config/vren-kesto. The old value is put back at the end.
    qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toLocal8Bit());

    struct Case {
        const char* name;
        const char* programChip; // nullptr: no file; "/": a folder in its place
        const char* userChip;
        const char* machineChip;
        const char* chosenChip;
        QStringList firstLines;
    };
    // The chip in the chosen file shows in the chip combo, and SOLVAN appears when no file exists.
    // In the last case a folder sits where the program folder's file would be: it is logged as
    // passed over, and the search goes on past the missing user file to the machine's.
    const Case cases[] = {
        {"none anywhere", nullptr, nullptr, nullptr, "SOLVAN", {"Settings file: none (defaults)"}},
        {"the machine's", nullptr, nullptr, "HERON", "HERON", {"Settings file: " + machineFile}},
        {"the user's before the machine's", nullptr, "QX7", "HERON", "QX7", {"Settings file: " + userFile}},
        {"the program folder's before both", "BOREAL2", "QX7", "HERON", "BOREAL2", {"Settings file: " + programFile}},
        {"a folder in the program folder is passed over", "/", nullptr, "HERON", "HERON",
         {"Settings file " + programFile + " passed over: it is a folder", "Settings file: " + machineFile}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case's window goes first, so each case starts from a fresh window.
        window.reset();
        // Both removals are needed because an earlier case may have left either a file or a folder
        // at the path.
        for (const QString& file : {programFile, userFile, machineFile}) {
            QFile::remove(file);
            QDir(file).removeRecursively();
        }
        const auto hold = [](const QString& file, const char* chip) {
            if (!chip)
                return;
            if (std::string_view(chip) == "/") {
                ASSERT_TRUE(QDir().mkpath(file));
                return;
            }
            QDir().mkpath(QFileInfo(file).path());
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            // Writes a [PreviousSetValue] section with SelectChip set to the case's chip, using CR
            // LF line ends.
            f.write(QByteArray("[PreviousSetValue]\r\nSelectChip=") + chip + "\r\n");
        };
        hold(programFile, c.programChip);
        hold(userFile, c.userChip);
        hold(machineFile, c.machineChip);

        start();
        EXPECT_EQ(window->configPage()->chipCombo()->currentText(), QString::fromLatin1(c.chosenChip));
        // Only as many leading log lines as the case lists are compared.
        EXPECT_EQ(logLines().mid(0, int(c.firstLines.size())), c.firstLines);
    }
    qputenv("XDG_CONFIG_HOME", savedConfigHome);
}

TEST_F(MainWindowTest, PagesSitUnderTheirTabs)
{
    start();
    COptionTabCtrl* tabs = window->tabControl();
    ASSERT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->tabBar()->tabText(0), QStringLiteral("Config Load/Save"));
    EXPECT_EQ(tabs->tabBar()->tabText(1), QStringLiteral("Kesto Initial"));
    // The images are crossed over: tab 0 shows image 1 and tab 1 shows image 0.
    EXPECT_EQ(tabs->imageIndex(0), 1);
    EXPECT_EQ(tabs->imageIndex(1), 0);
    EXPECT_EQ(window->configPage()->pos(), QPoint(2, 22));
    EXPECT_EQ(window->initPage()->pos(), QPoint(2, 22));
    EXPECT_TRUE(window->configPage()->isVisible());
    EXPECT_FALSE(window->initPage()->isVisible());
    // No focus widget at all is also accepted, as when the window has not been activated.
    EXPECT_TRUE(window->configPage()->configLoadButton()->hasFocus() || !QApplication::focusWidget())
        << "start-up leaves the focus on Config Load";

    // A click on the second tab hides the configuration page and shows the initialization page in
    // the same spot.
    QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(1).center());
    EXPECT_FALSE(window->configPage()->isVisible());
    EXPECT_TRUE(window->initPage()->isVisible());
    EXPECT_EQ(tabs->currentTab(), 1);
}

TEST_F(MainWindowTest, EnterAndEscapeDoNothing)
{
    start();
    int clicks = 0;
    QObject::connect(window->configPage()->configLoadButton(), &QPushButton::clicked, [&] { ++clicks; });
    // Each key goes to the window, to a button and to the list. None of them may close the window,
    // set a result or press a button.
    for (QWidget* target : {static_cast<QWidget*>(window.get()), static_cast<QWidget*>(window->configPage()->configLoadButton()),
                            static_cast<QWidget*>(window->contactList())}) {
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape})
            QTest::keyClick(target, key);
    }
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->result(), 0);
    EXPECT_EQ(clicks, 0);
}

TEST_F(MainWindowTest, ClicksWaitWhileAnOperationRuns)
{
    plug();
    start();
    // Each operation kind is held at its midpoint, a row click is tried while it runs, then it is
    // released and the test waits for idle before the next kind.
    for (Operation operation : {Operation::ConfigLoad, Operation::ConfigSave, Operation::Initialization}) {
        HeldOperation held;
        // Start-up leaves the writers closed, so each run reopens them first. A zero count fails
        // the test.
        ASSERT_NE(window->session().reopenWriters(), 0);
        ASSERT_TRUE(window->runOperation(operation, {0}, held.middle()));
        ASSERT_TRUE(held.waitEntered());
        EXPECT_TRUE(window->operationRunning());
        clickRowBox(0);
        // The click is swallowed while the operation runs, so the box keeps its state.
        EXPECT_TRUE(list().IsRowChecked(0)) << "the click was swallowed";
        held.release();
        ASSERT_TRUE(waitIdle());
    }
    EXPECT_FALSE(window->operationRunning());
    // Once idle, the same click does toggle the box, which has stayed checked through all three
    // operations.
    clickRowBox(0);
    EXPECT_FALSE(list().IsRowChecked(0));
}

TEST_F(MainWindowTest, WindowComesBackWhereItWasClosed)
{
    start();
    // With an empty profile the window opens at (0, 0). The second start must bring back the
    // position it had when it was closed.
    EXPECT_EQ(window->pos(), QPoint(0, 0)) << "an empty profile puts the window at (0, 0)";
    window->move(120, 80);
    window->close();
    window.reset();

    start();
    EXPECT_EQ(window->pos(), QPoint(120, 80));
}

TEST_F(MainWindowTest, OldWindowsPlatformsGetTheLibUsbBackEnd)
{
    MainWindowEnvironment env = environment();
    // The Win9x family with version 4.90 gives code 1999 and selects the LibUsb back end.
    env.osVersion.family = OsVersionRecord::Family::Win9x;
    env.osVersion.major = 4;
    env.osVersion.minor = 90;
    start(std::move(env));
    EXPECT_EQ(window->osVersionCode(), 1999);
    EXPECT_EQ(chosenBackend, BackendKind::LibUsb);
}

TEST_F(MainWindowTest, FailedPlatformDetectionSaysSoAndKeepsCurrentPlatformBackEnd)
{
    MainWindowEnvironment env = environment();
    // A failed query shows exactly one message box, and the back end stays WinUsb.
    env.osVersion.queried = false;
    start(std::move(env));
    EXPECT_EQ(boxes.shown(), std::vector<std::string>{"Fail to get current OS!"});
    EXPECT_EQ(chosenBackend, BackendKind::WinUsb);
}

TEST_F(MainWindowTest, SecondStartEndsAtOnceAndTheFirstAsksForAttention)
{
    // Adding the process id to the key keeps test processes that run at the same time from sharing
    // one instance.
    const QString key = QStringLiteral("main-window-test-%1").arg(QCoreApplication::applicationPid());
    SingleInstance first(key);
    ASSERT_TRUE(first.acquire());
    int attention = 0;
    QObject::connect(&first, &SingleInstance::attentionRequested, [&] { ++attention; });

    CVREN_KESTO_CONFIGURATORApp second;
    // The second copy's InitInstance returns 0 while the first holds the key. waitUntil polls
    // because the attention signal reaches the first copy only later.
    EXPECT_EQ(second.InitInstance(environment(), key), 0);
    EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty() || std::none_of(QApplication::topLevelWidgets().begin(),
        QApplication::topLevelWidgets().end(), [](QWidget* w) { return w->isVisible(); }))
        << "the second copy shows no window";
    EXPECT_TRUE(testsupport::waitUntil([&] { return attention == 1; }));
}

} // namespace
