/*
 * Builds the fixed-size About dialog, laid out in dialog units, with the product and build lines
 * and an upgrade-check button. The constructor fills any part of the upgrade environment the
 * caller left empty. OnUpgradeCheck refuses while writers are working. Otherwise it fetches the
 * update description and then its signature inside a local event loop under a cancellable progress
 * dialog, and lets ProgramUpgradeCheck decide. On a hand-over it closes this dialog and the main
 * window.
 */
#include "update/CAboutDlg.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QSettings>

#include <cstdio>

#include "widgets/AppIcon.h"
#include "core/CodePage.h"
#include "widgets/DialogUnits.h"
#include "widgets/WindowPlacement.h"
#include "update/UpdateBoxes.h"
#include "update/UpdateDescription.h"

namespace {

// "VREN_KESTO_CONFIGURATOR" followed by the Korean word for "information".
constexpr const char* kTitle = "VREN_KESTO_CONFIGURATOR \xC1\xA4\xBA\xB8";
// The Korean word for "OK".
constexpr const char* kOkText = "\xC8\xAE\xC0\xCE";
constexpr const char* kProductVersion = "1,24,9176,46";
constexpr int kBuildNumber = 9176;
constexpr const char* kBuildDate = "2019-06-26";

// Plain text, so a label is never read as rich text.
QLabel* staticText(QWidget* parent, const QString& text, const QRect& geometry)
{
    auto* label = new QLabel(text, parent);
    label->setGeometry(geometry);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

std::string CAboutDlg::productVersionLine()
{
    char text[64];
    std::snprintf(text, sizeof text, "Product Version : %s", kProductVersion);
    return text;
}

std::string CAboutDlg::buildLine()
{
    char text[64];
    std::snprintf(text, sizeof text, "BuildNo : %d, match to %s", kBuildNumber, kBuildDate);
    return text;
}

CAboutDlg::CAboutDlg(QWidget* parent, UpgradeCheckEnvironment environment, std::function<void()> closeMainWindow)
    : QDialog(parent), env_(std::move(environment)), closeMainWindow_(std::move(closeMainWindow))
{
    // Made without the window's environment: this program's own folder and
    // settings file, found where the window finds it.
    if (env_.programFolder.isEmpty()) {
        env_.programFolder = QCoreApplication::applicationDirPath();
        // The settings path is looked up only when the program folder was missing too; when a
        // folder is given, an empty path stays empty.
        if (env_.settingsFilePath.isEmpty())
            env_.settingsFilePath = findSettingsFile(SettingsPlaces::standard(env_.programFolder)).path;
    }
    if (!env_.boxes) {
        // ownBoxes_ keeps boxes made here alive as long as the dialog; env_.boxes only points at
        // them.
        ownBoxes_ = std::make_unique<QtUpdateBoxes>(this, fromCodePage(kTitle));
        env_.boxes = ownBoxes_.get();
    }
    if (!env_.writeProfile) {
        // The default writes the value under kProfileGroup of the program's QSettings store,
        // opening the store anew on each call.
        env_.writeProfile = [](const char* key, int value) {
            QSettings profile(QString::fromLatin1(kProfileOrganisation), QString::fromLatin1(kProfileApplication));
            profile.beginGroup(QString::fromLatin1(kProfileGroup));
            profile.setValue(QString::fromLatin1(key), value);
        };
    }

    const QFont font = DialogUnits::dialogFont();
    setFont(font);
    // du turns dialog units into pixels for this font; the icon below keeps its 32-pixel size
    // unscaled.
    const DialogUnits du(font);
    setWindowTitle(fromCodePage(kTitle));
    setFixedSize(du.x(171), du.y(99));

    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("icon"));
    icon->setPixmap(makeAppIcon().pixmap(32, 32));
    icon->setGeometry(du.x(14), du.y(11), 32, 32);

    staticText(this, QStringLiteral("VREN KESTO CONFIGURATOR"), du.rect(42, 11, 114, 8));
    staticText(this, QStringLiteral("Copyright (C) 2019 Velmont"), du.rect(42, 23, 114, 8))
        ->setObjectName(QStringLiteral("noticeLine"));
    staticText(this, fromCodePage(productVersionLine()), du.rect(13, 41, 143, 9))
        ->setObjectName(QStringLiteral("productVersionLine")); // 1000
    staticText(this, fromCodePage(buildLine()), du.rect(13, 53, 143, 9))
        ->setObjectName(QStringLiteral("buildLine")); // 1001
    staticText(this, QStringLiteral("Contact : Velmont support"), du.rect(11, 87, 100, 8))
        ->setObjectName(QStringLiteral("contactLine"));

    auto* check = new QPushButton(QStringLiteral("Program Upgrade Check"), this); // 1034
    check->setObjectName(QStringLiteral("upgradeCheckButton"));
    check->setGeometry(du.rect(11, 72, 85, 12));
    // Not auto-default, so Enter keeps going to OK.
    check->setAutoDefault(false);
    connect(check, &QPushButton::clicked, this, [this] { OnUpgradeCheck(); });

    auto* ok = new QPushButton(fromCodePage(kOkText), this); // 1, the default button
    ok->setObjectName(QStringLiteral("okButton"));
    ok->setGeometry(du.rect(116, 82, 50, 14));
    ok->setDefault(true);
    ok->setFocus();
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

CAboutDlg::~CAboutDlg() = default;

UpgradeOutcome CAboutDlg::OnUpgradeCheck()
{
    // The server is not even asked: an upgrade found now could only wait.
    if (env_.writersWorking && env_.writersWorking()) {
        env_.boxes->information(kUpgradeCheckCaption, kWritersStillWorkingText);
        return UpgradeOutcome::WritersWorking;
    }
    ProgramUpgradeCheck check(env_);

    // The fetch runs in this thread's event loop; the window stays alive and
    // the user can give up waiting.
    UpdateFetcher fetcher;
    // Minimum and maximum both 0 give a busy indicator. With a minimum duration of 300 ms it
    // appears only for a slower fetch, and setValue(0) below starts that timing.
    QProgressDialog progress(QStringLiteral("Looking for a newer program..."), QStringLiteral("Cancel"), 0, 0, this);
    progress.setObjectName(QStringLiteral("upgradeCheckProgress"));
    progress.setWindowTitle(QString::fromLatin1(kUpgradeCheckCaption));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(300);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    // Cancel stops both fetchers, whichever is running.
    connect(&progress, &QProgressDialog::canceled, &fetcher, &UpdateFetcher::cancel);

    // The signature is fetched only for a description that came.
    UpdateFetcher signature;
    connect(&progress, &QProgressDialog::canceled, &signature, &UpdateFetcher::cancel);
    QEventLoop wait;
    // One loop serves both fetches: each finished signal ends the wait that is running.
    connect(&fetcher, &UpdateFetcher::finished, &wait, &QEventLoop::quit);
    connect(&signature, &UpdateFetcher::finished, &wait, &QEventLoop::quit);
    fetcher.start(check.remoteUrl(), check.timeoutMs(), kMaxDescriptionBytes);
    progress.setValue(0);
    // exec runs only while the fetch is still unfinished; a fetch already done inside start goes
    // straight on.
    if (!fetcher.isFinished())
        wait.exec();
    // Any other description status leaves the signature fetch unstarted, and decide still receives
    // its result.
    if (fetcher.result().status == FetchResult::Ok) {
        signature.start(check.signatureUrl(), check.timeoutMs(), kUpdateSignatureBytes);
        if (!signature.isFinished())
            wait.exec();
    }
    progress.hide();

    const UpgradeOutcome outcome = check.decide(fetcher.result(), signature.result());
    // A hand-over rejects this dialog and closes the main window when a callback was given; other
    // outcomes leave both open.
    if (outcome == UpgradeOutcome::HandedOver) {
        reject();
        if (closeMainWindow_)
            closeMainWindow_();
    }
    return outcome;
}
