// After the question: the updater written out of the program (or the one
// already there), the date in the profile, the updater's start and the
// hand-over; and everything that stops it on the way.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "core/CodePage.h"
#include "widgets/DialogUnits.h"
#include "test_support.h"
#include "update_rig.h"

#ifndef KESTO_UPDATER_PATH
#error "the tests need the path of the built updater"
#endif

namespace {

using testing::ElementsAre;
using testing::Pair;

// The opening of the question box that every "Yes or No" test expects; the tests append the change
// lines after it, here "[ new.bin ] File - Added", because new.bin is not in the program folder.
const std::string kQuestion = "Current Program is not the latest.\r\nDo you want to upgrade?\r\n\r\n";

// Each test here starts from a server description that lists one file the program folder lacks, so
// every check finds something newer and reaches the question or the package notice.
class Handover : public UpgradeRig {
protected:
    Handover()
    {
        // hashed() gives each file element a well-formed sha256, because these tests never
        // download the listed file.
        server.setDescription(hashed("<update><file name='new.bin' version='2.0'/></update>"));
    }
    // Reads the permissions of a file in the program folder, not in the current directory.
    QFile::Permissions permissionsOf(const QString& name) const { return QFile::permissions(path(name)); }
};

// boxes.answerYes is false by default, so the question is answered No.
TEST_F(Handover, NoWritesNothingAndStartsNothing)
{
    // The snapshot covers the whole temporary folder, including the rig's embedded-updater file,
    // so a write anywhere below it shows up as a difference.
    const QStringList before = filesBelow(top.path());
    EXPECT_EQ(runCheck(), UpgradeOutcome::Declined);
    EXPECT_EQ(lastText(), kQuestion + "[ new.bin ] File - Added\r\n");
    EXPECT_EQ(filesBelow(top.path()), before);
    EXPECT_TRUE(profileWrites.empty());
    EXPECT_TRUE(starts.empty());
    EXPECT_EQ(mainWindowClosed, 0);
    // aboutResult keeps the rig's -1 until the dialog emits finished.
    EXPECT_EQ(aboutResult, -1) << "the About box stays open";
}

TEST_F(Handover, YesWritesTheUpdaterRecordsTheDateStartsItAndCloses)
{
    boxes.answerYes = true;
    // The working directory is somewhere else: the updater goes beside the program.
    const QString workingDirectory = QDir::currentPath();
    // The test moves the working directory into a subfolder so that a relative write would land
    // there and not in the program folder.
    ASSERT_TRUE(QDir().mkpath(top.filePath(QStringLiteral("elsewhere"))));
    QDir::setCurrent(top.filePath(QStringLiteral("elsewhere")));
    const UpgradeOutcome outcome = runCheck();
    // The working directory is restored before any assertion, because a failed ASSERT would return
    // early and leave the later tests in the wrong directory.
    QDir::setCurrent(workingDirectory);
    EXPECT_EQ(outcome, UpgradeOutcome::HandedOver);

    // After Yes, only the question box may appear.
    ASSERT_EQ(boxes.shown.size(), 1u) << "no box after Yes";
    EXPECT_TRUE(QDir(top.filePath(QStringLiteral("elsewhere"))).isEmpty());
    QFile embedded(fakeUpdater);
    ASSERT_TRUE(embedded.open(QIODevice::ReadOnly));
    // The updater written out must match the rig's fake embedded updater byte for byte.
    EXPECT_EQ(readFile(QStringLiteral("AutoUpdator")), embedded.readAll());
    EXPECT_TRUE(permissionsOf(QStringLiteral("AutoUpdator")) & QFile::ExeOwner);

    // The six fields come from the rig's fixed clock in env.now, written in this order, and the
    // enable flag is written last.
    EXPECT_THAT(profileWrites, ElementsAre(Pair("Chk_Year", 2024), Pair("Chk_Month", 3), Pair("Chk_Day", 9),
                                           Pair("Chk_Hour", 17), Pair("Chk_Min", 5), Pair("Chk_Sec", 42),
                                           Pair("UpgrageCheckEnable", 1)));
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].first, path(QStringLiteral("AutoUpdator")));
    // The working directory passed to the start is the program folder, not the current directory
    // set above.
    EXPECT_EQ(starts[0].second, folder) << "started in the program folder";
    EXPECT_EQ(aboutResult, int(QDialog::Rejected));
    EXPECT_EQ(mainWindowClosed, 1);
}

TEST_F(Handover, AnUpdaterThatDiffersFromTheProgramsOwnIsReplacedBeforeItStarts)
{
    QFile embedded(fakeUpdater);
    ASSERT_TRUE(embedded.open(QIODevice::ReadOnly));
    const QByteArray own = embedded.readAll();
    boxes.answerYes = true;
    // An older updater (one that checks no signature), and one that is only
    // the start of the program's own.
    for (const QByteArray& there : {QByteArray("#!/bin/sh\n# an older updater\n"), own.left(own.size() - 1)}) {
        writeFile(QStringLiteral("AutoUpdator"), there);
        // Cleared on each pass so that the size check counts only this pass's start.
        starts.clear();
        EXPECT_EQ(runCheck(), UpgradeOutcome::HandedOver);
        EXPECT_EQ(readFile(QStringLiteral("AutoUpdator")), own);
        EXPECT_TRUE(permissionsOf(QStringLiteral("AutoUpdator")) & QFile::ExeOwner);
        ASSERT_EQ(starts.size(), 1u);
        EXPECT_EQ(starts[0].first, path(QStringLiteral("AutoUpdator")));
    }
}

TEST_F(Handover, TheProgramsOwnUpdaterIsStartedAsItIs)
{
    boxes.answerYes = true;
    ASSERT_TRUE(QFile::copy(fakeUpdater, path(QStringLiteral("AutoUpdator"))));
    // Permissions the check would not give: the file was left alone.
    const QFile::Permissions permissions = QFile::ReadOwner | QFile::ExeOwner;
    ASSERT_TRUE(QFile::setPermissions(path(QStringLiteral("AutoUpdator")), permissions));
    // The mask leaves out Qt's "User" bits, which report the current user's access rather than the
    // file's mode, so only the mode bits are compared.
    const QFile::Permissions notTheUsers = QFile::Permissions(0x7077);

    EXPECT_EQ(runCheck(), UpgradeOutcome::HandedOver);
    EXPECT_EQ(permissionsOf(QStringLiteral("AutoUpdator")) & notTheUsers, permissions);
    ASSERT_EQ(starts.size(), 1u);
}

// One row of the load-failure table: a label, whether the embedded updater is missing (otherwise
// it cannot be written), and the error box text expected for that case.
struct LoadFailure {
    const char* what;
    bool missingResource;
    std::string errorText;
};

class UpdaterLoadFailures : public Handover, public testing::WithParamInterface<LoadFailure> {};

TEST_P(UpdaterLoadFailures, ShowTheErrorThenLoadFailAndKeepTheProgramOpen)
{
    boxes.answerYes = true;
    // With the resource in place, a directory at the updater's name makes the write fail.
    if (GetParam().missingResource)
        QFile::remove(fakeUpdater);
    else
        QDir().mkpath(path(QStringLiteral("AutoUpdator"))); // a folder where the file would go

    EXPECT_EQ(runCheck(), UpgradeOutcome::UpdaterUnavailable);
    // Three boxes are expected: the question, the specific error, and the general load failure.
    ASSERT_EQ(boxes.shown.size(), 3u);
    EXPECT_EQ(boxes.shown[1].caption, "Error!");
    EXPECT_EQ(boxes.shown[1].text, GetParam().errorText);
    EXPECT_EQ(boxes.shown[2].text, "AutoUpdateProgramLoad Fail!");
    // The date is written only after the updater is on disk, so a load failure leaves the profile
    // untouched.
    EXPECT_TRUE(profileWrites.empty());
    EXPECT_TRUE(starts.empty());
    EXPECT_EQ(mainWindowClosed, 0);
    EXPECT_EQ(aboutResult, -1);
}

INSTANTIATE_TEST_SUITE_P(Table, UpdaterLoadFailures, testing::Values(
    LoadFailure{"no embedded updater", true, "FindResource Error!(IDR_AUTO_UPDATE)"},
    LoadFailure{"cannot write it", false, "WriteFile Error!(IDR_AUTO_UPDATE)"}));

TEST_F(Handover, AnUpdaterThatWillNotStartIsReportedAndTheProgramStays)
{
    boxes.answerYes = true;
    // The rig's startUpdater records the start but reports failure.
    startSucceeds = false;
    EXPECT_EQ(runCheck(), UpgradeOutcome::UpdaterNotStarted);
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[1].text, "AutoUpdator Start Fail!");
    EXPECT_EQ(mainWindowClosed, 0);
    EXPECT_EQ(aboutResult, -1);
}

TEST_F(Handover, APackageManagedInstallationIsToldWhatIsNewerAndNothingIsWritten)
{
    boxes.answerYes = true;
    // The rig's folderUpdatable now answers false, which turns the question into a notice.
    folderUpdatable = false;
    const QStringList before = filesBelow(top.path());

    EXPECT_EQ(runCheck(), UpgradeOutcome::PackageManaged);
    ASSERT_EQ(boxes.shown.size(), 1u);
    // The notice is an information box, not a question, so answerYes plays no part.
    EXPECT_FALSE(boxes.shown[0].question);
    EXPECT_EQ(boxes.shown[0].caption, "< Program Update Check >");
    EXPECT_EQ(boxes.shown[0].text, "Current Program is not the latest.\r\n"
                                   "This installation is upgraded by its package manager: please upgrade it there.\r\n\r\n"
                                   "[ new.bin ] File - Added\r\n");
    EXPECT_EQ(filesBelow(top.path()), before);
    EXPECT_TRUE(starts.empty());
    EXPECT_TRUE(profileWrites.empty());
}

TEST(ProgramFolder, PackageFoldersAreNotOurs)
{
    QTemporaryDir dir;
    // A writable temporary folder counts as updatable; /usr/bin and a folder that does not exist
    // do not.
    EXPECT_TRUE(ProgramUpgradeCheck::programFolderUpdatable(dir.path()));
    EXPECT_FALSE(ProgramUpgradeCheck::programFolderUpdatable(QStringLiteral("/usr/bin")));
    EXPECT_FALSE(ProgramUpgradeCheck::programFolderUpdatable(dir.filePath(QStringLiteral("missing"))));
}

TEST(EmbeddedUpdater, IsTheBuiltUpdaterByteForByte)
{
    QFile embedded(QStringLiteral(":/update/AutoUpdator"));
    QFile built(QStringLiteral(KESTO_UPDATER_PATH));
    ASSERT_TRUE(embedded.open(QIODevice::ReadOnly));
    ASSERT_TRUE(built.open(QIODevice::ReadOnly));
    // A non-zero size keeps two empty files from passing as equal.
    EXPECT_GT(built.size(), 0);
    EXPECT_TRUE(embedded.readAll() == built.readAll());
}

TEST(AboutBox, ShowsTheVersionsAndItsControlsAtTheirPlaces)
{
    CAboutDlg about;
    // Sizes and places are given in dialog units, which du converts to pixels for the dialog font.
    const DialogUnits du(DialogUnits::dialogFont());
    EXPECT_EQ(about.windowTitle(), fromCodePage("VREN_KESTO_CONFIGURATOR \xC1\xA4\xBA\xB8"));
    EXPECT_EQ(about.size(), QSize(du.x(171), du.y(99)));

    auto* version = about.findChild<QLabel*>(QStringLiteral("productVersionLine"));
    auto* build = about.findChild<QLabel*>(QStringLiteral("buildLine"));
    ASSERT_TRUE(version && build);
    EXPECT_EQ(version->text(), QStringLiteral("Product Version : 1,24,9176,46"));
    EXPECT_EQ(version->geometry(), du.rect(13, 41, 143, 9));
    EXPECT_EQ(build->text(), QStringLiteral("BuildNo : 9176, match to 2019-06-26"));
    EXPECT_EQ(build->geometry(), du.rect(13, 53, 143, 9));

    auto* check = about.findChild<QPushButton*>(QStringLiteral("upgradeCheckButton"));
    auto* ok = about.findChild<QPushButton*>(QStringLiteral("okButton"));
    ASSERT_TRUE(check && ok);
    EXPECT_EQ(check->text(), QStringLiteral("Program Upgrade Check"));
    EXPECT_EQ(check->geometry(), du.rect(11, 72, 85, 12));
    EXPECT_EQ(ok->text(), fromCodePage("\xC8\xAE\xC0\xCE"));
    EXPECT_EQ(ok->geometry(), du.rect(116, 82, 50, 14));
    EXPECT_TRUE(ok->isDefault());

    // The caption label is found by its text and place, since the test looks it up by no object
    // name.
    bool captionFound = false;
    for (QLabel* label : about.findChildren<QLabel*>())
        captionFound |= label->text() == u"VREN KESTO CONFIGURATOR" && label->geometry() == du.rect(42, 11, 114, 8);
    EXPECT_TRUE(captionFound);

    // OK closes the box as Accepted, unlike the Rejected of a hand-over.
    ok->click();
    EXPECT_EQ(about.result(), int(QDialog::Accepted));
}

} // namespace
