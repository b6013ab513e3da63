#include "app/MainWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QUrl>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QShortcut>

#include <algorithm>
#include <array>
#include <cstdio>
#include <thread>
#include <utility>
#include <vector>

#include "widgets/AppIcon.h"
#include "core/AuditLog.h"
#include "widgets/COptionTabCtrl.h"
#include "core/CodePage.h"
#include "widgets/ContactList.h"
#include "widgets/DialogUnits.h"
#include "widgets/MessageLogPane.h"
#include "widgets/QtMessageBoxes.h"
#include "widgets/TabImages.h"
#include "widgets/WaitProgressDelegate.h"
#include "widgets/WindowPlacement.h"
#include "config/SettingsFile.h"
#include "pages/CTab_ConfigSave.h"
#include "pages/CTab_KestoFormat.h"
#include "pages/PageHost.h"
#include "usb/LibUsbTransport.h"
#include "usb/UdevDeviceNotifier.h"
#include "usb/WinUsbTransport.h"
#include "update/CAboutDlg.h"
#include "update/UpdateBoxes.h"
#include "transport/WireTrace.h"
#include "writer/ContactCheck.h"
#include "writer/KestoWire.h"

namespace {

// "VREN_KESTO_CONFIGURATOR" and the Korean for "information", with its accelerator.
constexpr const char* kAboutMenuText = "VREN_KESTO_CONFIGURATOR \xC1\xA4\xBA\xB8(&A)...";

} // namespace

// The writer list as the session sees it.
class CVREN_KESTO_CONFIGURATORDlg::ListView : public WriterListView {
public:
    explicit ListView(ContactList& list) : list_(list) {}
    void showWriters(const std::vector<WriterRecord>& writers) override { list_.ShowWriters(writers); }
    void showWriter(int index, const WriterRecord& writer) override { list_.ShowWriter(index, writer); }

private:
    ContactList& list_;
};

// What the workers report, brought to the UI thread. Log lines go to the
// pane, which queues them itself; the rest is posted to the window, in each
// worker's order. The rows follow the session's records, not this report.
class CVREN_KESTO_CONFIGURATORDlg::Report : public OperationReport {
public:
    explicit Report(CVREN_KESTO_CONFIGURATORDlg& window) : window_(window) {}

    void writerStatus(int, const std::string&) override {}
    void logLine(Rgb color, const std::string& text) override { window_.messageLog_->LogPreformatted(color, text); }
    void writerWaitProgress(int dev, int elapsedSeconds, int limitSeconds) override
    {
        window_.poster_->post([w = &window_, dev, elapsedSeconds, limitSeconds] {
            w->waitProgress_->setProgress(dev, elapsedSeconds, limitSeconds);
        });
    }
    void writerFailed(int dev, const std::string& cause) override
    {
        if (dev >= 0 && dev < kMaxDevices)
            causes_[std::size_t(dev)] = cause;
    }
    void writerDone(Operation operation, int dev, OperationStatus status) override
    {
        // The cause came just before, on this same worker's thread.
        std::string cause;
        if (dev >= 0 && dev < kMaxDevices)
            cause = std::exchange(causes_[std::size_t(dev)], {});
        window_.poster_->post([w = &window_, operation, dev, status, cause] {
            w->writeResultRecord(operation, dev, status, cause);
        });
    }
    void operationDone(Operation operation, const ControlsBack& controls) override;

private:
    CVREN_KESTO_CONFIGURATORDlg& window_;
    // Per device index, touched only by the worker of that index.
    std::array<std::string, kMaxDevices> causes_;
};

// The pages' view of the window.
class CVREN_KESTO_CONFIGURATORDlg::Host : public PageHost {
public:
    explicit Host(CVREN_KESTO_CONFIGURATORDlg& window) : window_(window) {}

    MessageLog& log() override { return *window_.messageLog_; }
    MessageBoxes& boxes() override { return *window_.boxes_; }
    WriterSession& session() override { return *window_.session_; }

protected:
    OperationControls* controlsOf(Operation operation) override
    {
        if (operation == Operation::Initialization)
            return window_.initPage_;
        return window_.configPage_;
    }
    OperationReport& reportFor(Operation, const std::string& sentSha256) override
    {
        window_.sentSha256_ = sentSha256;
        return *window_.report_;
    }

private:
    CVREN_KESTO_CONFIGURATORDlg& window_;
};

void CVREN_KESTO_CONFIGURATORDlg::Report::operationDone(Operation operation, const ControlsBack& controls)
{
    window_.poster_->post([w = &window_, operation, controls] { w->host_->operationEnded(operation, controls); });
}

QString CVREN_KESTO_CONFIGURATORDlg::caption()
{
    char text[96];
    std::snprintf(text, sizeof text, "VREN Kesto Configurator  [V %d.%d.%d.%d]", 2, 10, 9176, 9);
    return QString::fromLatin1(text);
}

CVREN_KESTO_CONFIGURATORDlg::CVREN_KESTO_CONFIGURATORDlg(MainWindowEnvironment environment, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                          | Qt::WindowCloseButtonHint)
    , environment_(std::move(environment))
{
    setWindowTitle(QStringLiteral("VREN Kesto Configurator"));
    if (environment_.boxes) {
        boxes_ = environment_.boxes;
    } else {
        ownBoxes_ = std::make_unique<QtMessageBoxes>(this, caption());
        boxes_ = ownBoxes_.get();
    }
    buildLayout();
    poster_ = std::make_unique<Poster>();
    // A log file that cannot be written is said once, in the pane, and
    // never stops anything.
    auditLog_ = std::make_unique<AuditLog>(
        environment_.logFolder.isEmpty() ? AuditLog::defaultFolder() : environment_.logFolder,
        [this](const QString& message) {
            // Later, never inside the append that failed.
            poster_->post([this, text = toCodePage(message)] {
                messageLog_->LogColored(kLogErrorColor, "%s\r\n", text.c_str());
            });
        },
        environment_.logClock, environment_.journal);
    messageLog_->setAuditLog(auditLog_.get());
    listView_ = std::make_unique<ListView>(*contactList_);
    report_ = std::make_unique<Report>(*this);
    host_ = std::make_unique<Host>(*this);
    session_ = std::make_unique<WriterSession>(*messageLog_, *boxes_, *listView_);
    session_->setAuditLog(auditLog_.get());
    // A quit that waited for the writers happens once nothing runs on them.
    session_->setIdleHandler([this] {
        if (quitWhenIdle_)
            close();
    });
    connect(contactList_, &ContactList::writerEnabledChanged, this,
            [this](int row, bool enabled) { session_->setWriterEnabled(row, enabled); });
    qApp->installEventFilter(this);
}

CVREN_KESTO_CONFIGURATORDlg::~CVREN_KESTO_CONFIGURATORDlg()
{
    qApp->removeEventFilter(this);
    // Workers still running stop at their next step; the session waits for
    // them (one transfer at most) before the panes they report to go.
    session_.reset();
    messageLog_->setAuditLog(nullptr);
    if (environment_.windowMade)
        environment_.windowMade(nullptr);
}

void CVREN_KESTO_CONFIGURATORDlg::buildLayout()
{
    const QFont font = DialogUnits::dialogFont();
    setFont(font);
    const DialogUnits du(font);
    setFixedSize(du.x(478), du.y(300));

    contactGroup_ = new QGroupBox(QStringLiteral("Contact List of VREN Kesto"), this);
    contactGroup_->setGeometry(du.rect(3, 4, 226, 191));
    logGroup_ = new QGroupBox(QStringLiteral("Message Out"), this);
    logGroup_->setGeometry(du.rect(3, 197, 226, 100));

    messageLog_ = new MessageLogPane(this);
    connect(messageLog_, &MessageLogPane::recordTrafficToggled, this, &CVREN_KESTO_CONFIGURATORDlg::setTrafficRecording);
    messageLog_->setGeometry(du.rect(6, 207, 220, 86));
    contactList_ = new ContactList(this);
    contactList_->setGeometry(du.rect(6, 14, 220, 178));

    tabCtrl_ = new COptionTabCtrl(this);
    tabCtrl_->setGeometry(du.rect(232, 3, 244, 294));
}

QSettings& CVREN_KESTO_CONFIGURATORDlg::profile()
{
    if (environment_.profile)
        return *environment_.profile;
    if (!ownProfile_)
        ownProfile_ = std::make_unique<QSettings>(QString::fromLatin1(kProfileOrganisation),
                                                  QString::fromLatin1(kProfileApplication));
    return *ownProfile_;
}

void CVREN_KESTO_CONFIGURATORDlg::OnInitDialog()
{
    if (initialised_)
        return;
    initialised_ = true;

    // 2. The About entry. There is no window-manager system menu to extend on
    // every desktop, so it sits in the window's context menu and on F1.
    auto* aboutShortcut = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(aboutShortcut, &QShortcut::activated, this, &CVREN_KESTO_CONFIGURATORDlg::showAbout);

    // 3. Icon.
    setWindowIcon(makeAppIcon());

    // 4. Whoever started the program learns of its window.
    if (environment_.windowMade)
        environment_.windowMade(this);

    // 5. Program directory and settings file.
    const QString executable = environment_.executablePath.isEmpty() ? QCoreApplication::applicationFilePath()
                                                                     : environment_.executablePath;
    if (executable.isEmpty())
        boxes_->information("GetModuleFileName Failed!");
    programDirectory_ = executable.isEmpty() ? QString() : QFileInfo(executable).absolutePath();
    // The first of the program folder, the user's and the machine's that
    // holds a readable file; named first thing in the log, since the chip and
    // the read-back check a station uses depend on it.
    const SettingsFileChoice settings =
        findSettingsFile(SettingsPlaces::standard(programDirectory_, environment_.systemSettingsFolder));
    settingsFilePath_ = settings.path;
    for (const QString& line : settings.passedOver)
        messageLog_->LogColored(kLogErrorColor, "%s\r\n", toCodePage(line).c_str());
    messageLog_->LogText("%s\r\n", toCodePage(settings.startupLine()).c_str());

    // 6. Position from the profile; the size is fixed.
    const WindowPlacement placement = readWindowPlacement(profile());
    move(placement.left, placement.top);

    // 7. Caption.
    setWindowTitle(caption());

    // 8, 9. Platform and back end.
    if (!detectOsVersion(environment_.osVersion, osVersionCode_, *messageLog_))
        boxes_->information("Fail to get current OS!");
    fillTransport();

    // 10. The log pane sets its own background and default format.

    // 11. Tabs and pages.
    tabCtrl_->setImageList(makeTabImages());
    configPage_ = new CTab_ConfigSave(host_.get(), tabCtrl_);
    tabCtrl_->AddPage(QStringLiteral("Config Load/Save"), 1, configPage_);
    initPage_ = new CTab_KestoFormat(host_.get(), tabCtrl_);
    tabCtrl_->AddPage(QStringLiteral("Kesto Initial"), 0, initPage_);
    // No initialization while station mode writes the writers plugged in.
    connect(configPage_, &CTab_ConfigSave::autoSaveChanged, initPage_, [this](bool on) { initPage_->setEnabled(!on); });
    tabCtrl_->setSelectedColour(QColor(0, 0, 255));
    tabCtrl_->setHotColour(QColor(255, 128, 0));
    tabCtrl_->SelectFirstPage();
    // Enter never presses a button of this window.
    for (QPushButton* button : findChildren<QPushButton*>()) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }

    // 12, 13. The writer list. The notifier comes first: the relisting
    // registers every writer it opens for its removal.
    contactList_->InitContactList();
    waitProgress_ = new WaitProgressDelegate(contactList_);
    contactList_->setItemDelegateForColumn(ContactList::ColumnStatus, waitProgress_);
    createNotifier();
    // 14. Arrivals of writers, for as long as the program runs, once the
    // first writers are listed. Without them the program still works; the
    // user only has to restart it to see a writer plugged in later.
    session_->RelistWriters(-1, false, [this] {
        if (session_->notifier() && !session_->registerWriterClass())
            messageLog_->LogColored(kLogErrorColor,
                "USB device notifications are not available: writers plugged in or out are not noticed.\r\n");
    });

    // 15. The first chip, speed and buzzer from the settings file (none: the
    // defaults).
    SettingsFile settingsFile;
    if (!settingsFilePath_.isEmpty())
        settingsFile = SettingsFile::load(QFile::encodeName(settingsFilePath_).toStdString());
    if (!settingsFile.readProblem().empty())
        messageLog_->LogColored(kLogErrorColor, "%s\r\n", settingsFile.readProblem().c_str());
    configPage_->LoadPreviousSettings(settingsFile);

    // 16. Focus on "Config Load".
    configPage_->configLoadButton()->setFocus(Qt::OtherFocusReason);
}

void CVREN_KESTO_CONFIGURATORDlg::fillTransport()
{
    backendKind_ = backendForOsVersion(osVersionCode_);
    session_->setBackend([this](TransportServices services) -> std::unique_ptr<TransportBackend> {
        std::unique_ptr<TransportBackend> backend;
        if (environment_.makeBackend)
            backend = environment_.makeBackend(backendKind_, services);
        if (!backend) {
            if (backendKind_ == BackendKind::LibUsb)
                backend = std::make_unique<LibUsbTransport>(services);
            else
                backend = std::make_unique<WinUsbTransport>(services);
        }
        return backend;
    });
}

void CVREN_KESTO_CONFIGURATORDlg::createNotifier()
{
    if (environment_.makeNotifier)
        session_->setNotifier(environment_.makeNotifier());
    else if (!environment_.makeBackend)
        session_->setNotifier(std::make_unique<UdevDeviceNotifier>());
}

void CVREN_KESTO_CONFIGURATORDlg::RelistWriters(int count, bool afterRemoval)
{
    session_->RelistWriters(count, afterRemoval);
}

void CVREN_KESTO_CONFIGURATORDlg::operationFinished()
{
    session_->actOnPendingDeviceChanges();
}

bool CVREN_KESTO_CONFIGURATORDlg::operationRunning() const
{
    return session_->busy();
}

bool CVREN_KESTO_CONFIGURATORDlg::runOperation(Operation operation, const std::vector<int>& devices,
                                               OperationMiddle middle, const std::string& sentSha256)
{
    return host_->runOperation(operation, devices, std::move(middle), sentSha256);
}

void CVREN_KESTO_CONFIGURATORDlg::showAbout()
{
    UpgradeCheckEnvironment update;
    update.programFolder = programDirectory_;
    update.settingsFilePath = settingsFilePath_;
    update.trust = environment_.updateTrust;
    if (!environment_.updaterResource.isEmpty())
        update.updaterResource = environment_.updaterResource;
    // Boxes given to the window (tests, the demo bench) hear the update
    // check's texts too; otherwise it shows its own, with their captions.
    std::unique_ptr<UpdateBoxes> boxes;
    if (environment_.boxes)
        boxes = std::make_unique<ForwardingUpdateBoxes>(*environment_.boxes);
    else
        boxes = std::make_unique<QtUpdateBoxes>(this, caption());
    update.boxes = boxes.get();
    // Handing over to the updater would end the program under working writers.
    update.writersWorking = [this] { return session_->busy(); };
    update.writeProfile = [this](const char* key, int value) {
        QSettings& settings = profile();
        settings.beginGroup(QString::fromLatin1(kProfileGroup));
        settings.setValue(QString::fromLatin1(key), value);
        settings.endGroup();
    };
    // After the hand-over to the updater the window closes as cancelled.
    CAboutDlg about(this, std::move(update), [this] { reject(); });
    about.exec();
}

void CVREN_KESTO_CONFIGURATORDlg::keyPressEvent(QKeyEvent* event)
{
    // Neither key closes the window nor presses a button. Controls that use
    // them (an in-place edit) take them before they get here.
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        event->accept();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

bool CVREN_KESTO_CONFIGURATORDlg::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    // In station mode the window stays usable: the pages disable what must
    // wait, and the mode's own box turns it off.
    const SessionActivity activity = session_->activity();
    const bool clicksWait = activity == SessionActivity::Relisting || activity == SessionActivity::Operation;
    if ((type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) && clicksWait) {
        auto* widget = qobject_cast<QWidget*>(watched);
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Clicks inside the window wait for the operation; the window frame
        // (the caption's close) belongs to the window manager and still works.
        if (widget && widget->window() == this && mouse->button() == Qt::LeftButton)
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

void CVREN_KESTO_CONFIGURATORDlg::writeResultRecord(Operation operation, int dev, OperationStatus status,
                                                    const std::string& cause)
{
    // One line per writer result: what ran, on which writer, and how it ended.
    const std::vector<WriterRecord>& writers = session_->writers();
    const WriterRecord* id = dev >= 0 && std::size_t(dev) < writers.size() ? &writers[std::size_t(dev)] : nullptr;
    AuditRecord record;
    record.operation = operationName(operation);
    record.dev = dev;
    if (id) {
        record.identification = id->identification;
        record.location = id->location;
    }
    record.result = finishStatusText(operation, status);
    record.ok = status == OS_EXIT_OK;
    record.sha256 = sentSha256_;
    record.cause = cause;
    auditLog_->appendResult(record);
}

void CVREN_KESTO_CONFIGURATORDlg::setTrafficRecording(bool on)
{
    if (on == !trafficFile_.isEmpty())
        return;
    if (!on) {
        session_->deviceTable().setTrace(nullptr);
        messageLog_->LogText("Writer traffic recorded in %s\r\n", toCodePage(trafficFile_).c_str());
        trafficFile_.clear();
        messageLog_->setRecordingTraffic(false);
        return;
    }
    QDir().mkpath(auditLog_->folder());
    const QString path = auditLog_->folder() + QStringLiteral("/trace-")
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-HHmmss")) + QStringLiteral(".txt");
    std::string problem;
    auto trace = WireTrace::toFile(QFile::encodeName(path).toStdString(), &kestoCommandName, problem);
    if (!trace) {
        messageLog_->LogColored(kLogErrorColor, "Writer traffic cannot be recorded in %s: %s\r\n",
                                toCodePage(path).c_str(), problem.c_str());
        return;
    }
    session_->deviceTable().setTrace(std::move(trace));
    trafficFile_ = path;
    messageLog_->setRecordingTraffic(true);
    messageLog_->LogText("Recording writer traffic in %s\r\n", toCodePage(path).c_str());
}

void CVREN_KESTO_CONFIGURATORDlg::openLogFolder()
{
    QDir().mkpath(auditLog_->folder());
    QDesktopServices::openUrl(QUrl::fromLocalFile(auditLog_->folder()));
}

void CVREN_KESTO_CONFIGURATORDlg::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    menu.addAction(fromCodePage(kAboutMenuText), this, &CVREN_KESTO_CONFIGURATORDlg::showAbout);
    menu.addAction(QStringLiteral("Open log folder"), this, &CVREN_KESTO_CONFIGURATORDlg::openLogFolder);
    menu.exec(event->globalPos());
}

void CVREN_KESTO_CONFIGURATORDlg::closeEvent(QCloseEvent* event)
{
    // A relisting's contact checks count as working writers too: they are
    // stopped the same way, and the window closes when the session is idle.
    if (const int working = session_->workingWriters(); working > 0 || (quitWhenIdle_ && session_->busy())) {
        // Quitting now would cut writers off in the middle of their work:
        // the user decides, knowing which state they are left in.
        if (!quitWhenIdle_) {
            char text[256];
            std::snprintf(text, sizeof text,
                "%d writer(s) are still working.\n\nQuit anyway? The writers stop after their current transfer; "
                "an interrupted writer must be prepared again.", working);
            if (boxes_->askYesNo(text)) {
                quitWhenIdle_ = true;
                session_->stopWork();
                messageLog_->LogColored(kLogErrorColor, "Quitting: stopping %d writer(s) after their current transfer.\r\n",
                                        working);
                setEnabled(false);
            }
        }
        event->ignore();
        return;
    }
    writeWindowPlacement(profile(), frameGeometry());
    QDialog::closeEvent(event);
}
