#pragma once
// The main window: the writer list, the message log and the two tab pages.
// It owns the device table and the transport table, and lists the writers at
// start-up (and again whenever writers come and go).

#include <QDateTime>
#include <QDialog>
#include <QPointer>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/PlatformVersion.h"
#include "core/JournalSink.h"
#include "config/SettingsLocation.h"
#include "core/Poster.h"
#include "operations/OperationReport.h"
#include "operations/OperationRunner.h"
#include "operations/WriterSession.h"
#include "transport/DeviceNotifier.h"
#include "transport/DeviceTable.h"
#include "transport/TransportBackend.h"
#include "transport/UsbTransport.h"
#include "update/UpdateSignature.h"

class AuditLog;
class COptionTabCtrl;
class CTab_ConfigSave;
class CTab_KestoFormat;
class ContactList;
class MessageBoxes;
class MessageLogPane;
class QGroupBox;
class QSettings;

// What start-up takes from the world, so that tests and the demo bench can
// put something else in its place.
struct MainWindowEnvironment {
    // The platform version record (this machine's, unless a test says otherwise).
    OsVersionRecord osVersion = currentOsVersion();
    // Builds the back end the platform rule chose. Empty: the real back ends.
    std::function<std::unique_ptr<TransportBackend>(BackendKind, TransportServices)> makeBackend;
    // The per-user profile. Null: the user's own.
    QSettings* profile = nullptr;
    // Message boxes. Null: real ones, shown over the main window.
    MessageBoxes* boxes = nullptr;
    // The running executable's full path. Empty: the real one.
    QString executablePath;
    // Device notifications. Empty: the udev notifier with the real back ends,
    // and none (no plug and unplug) with a back end of makeBackend's.
    std::function<std::unique_ptr<DeviceNotifier>()> makeNotifier;
    // Where the per-day log files go. Empty: the user's data folder, "logs".
    QString logFolder;
    // Where each writer's result goes besides the day file.
    std::shared_ptr<JournalSink> journal = JournalSink::systemd();
    // The keys an update description must be signed with.
    UpdateTrust updateTrust;
    // The updater the update check writes into the program folder. Empty:
    // the one built into the program.
    QString updaterResource;
    // The machine-wide folder of the settings file, looked in last.
    QString systemSettingsFolder = QString::fromLatin1(kSystemSettingsFolder);
    // The local time of each log file line, and so its day. Empty: the real clock.
    std::function<QDateTime()> logClock;
    // Told of the window once it is made, and with nullptr as it goes, so a
    // program that runs the start-up (the demo bench) can reach its window.
    std::function<void(class CVREN_KESTO_CONFIGURATORDlg*)> windowMade;
};

class CVREN_KESTO_CONFIGURATORDlg : public QDialog {
    Q_OBJECT
public:
    // "VREN Kesto Configurator  [V 2.10.9176.9]", with two blanks before the bracket.
    static QString caption();

    explicit CVREN_KESTO_CONFIGURATORDlg(MainWindowEnvironment environment = {}, QWidget* parent = nullptr);
    ~CVREN_KESTO_CONFIGURATORDlg() override;

    // The start-up steps, in order. Called once, before the window is shown.
    void OnInitDialog();

    // Lists the writers again (see WriterSession::RelistWriters); returns
    // before the contact checks end, the rows come when they have.
    // `count`: how many writers to list (-1: the number just opened).
    void RelistWriters(int count = -1, bool afterRemoval = false);
    bool relisting() const { return session_->relisting(); }

    // An operation or a relisting runs (the session's busy state): clicks
    // inside the window wait for it.
    bool operationRunning() const;
    // The pages call this when the last worker of an operation has finished:
    // a device change that came meanwhile is acted on now, with one relisting.
    void operationFinished();

    // Starts a device operation on the given writers for its page: the page's
    // controls are disabled first and come back when the last worker has
    // finished. False, and nothing changed, when it cannot start.
    // `sentSha256` (a save's, of the text sent) goes into each writer's
    // result record.
    bool runOperation(Operation operation, const std::vector<int>& devices, OperationMiddle middle,
                      const std::string& sentSha256 = {});

    // Called by the back ends for every writer opened.
    void RegisterDeviceInfo(void* handle) { session_->RegisterDeviceInfo(handle); }

    // A device notification (arrival 0x8000, removal 0x8004); others are ignored.
    void OnDeviceChange(const DeviceEvent& event) { session_->OnDeviceChange(event); }
    DeviceNotifier* notifier() const { return session_->notifier(); }

    void showAbout();

    // The parts, for the pages, the workers and the tests.
    WriterSession& session() { return *session_; }
    DeviceTable& deviceTable() { return session_->deviceTable(); }
    const UsbTransport& transport() const { return session_->transport(); }
    MessageLogPane* messageLog() const { return messageLog_; }
    AuditLog& auditLog() const { return *auditLog_; }
    ContactList* contactList() const { return contactList_; }
    class WaitProgressDelegate* waitProgress() const { return waitProgress_; }
    COptionTabCtrl* tabControl() const { return tabCtrl_; }
    CTab_ConfigSave* configPage() const { return configPage_; }
    CTab_KestoFormat* initPage() const { return initPage_; }
    MessageBoxes& boxes() const { return *boxes_; }
    std::int32_t osVersionCode() const { return osVersionCode_; }
    BackendKind backendKind() const { return backendKind_; }
    const QString& programDirectory() const { return programDirectory_; }
    const QString& settingsFilePath() const { return settingsFilePath_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    class ListView;
    class Report;
    class Host;

    void buildLayout();
    void fillTransport();
    void createNotifier();
    QSettings& profile();
    void writeResultRecord(Operation operation, int dev, OperationStatus status, const std::string& cause);
    void openLogFolder();
    // Starts or stops the trace of every transfer, in a new file of the log
    // folder whose name the pane says.
    void setTrafficRecording(bool on);

    MainWindowEnvironment environment_;
    std::unique_ptr<QSettings> ownProfile_;
    std::unique_ptr<MessageBoxes> ownBoxes_;
    MessageBoxes* boxes_ = nullptr;

    // Brings what the workers report to the UI thread.
    std::unique_ptr<Poster> poster_;
    std::unique_ptr<AuditLog> auditLog_;
    std::string sentSha256_;
    QString trafficFile_; // the trace being recorded; empty: none
    std::unique_ptr<ListView> listView_;
    std::unique_ptr<Report> report_;
    std::unique_ptr<Host> host_; // what the pages get from the window
    std::unique_ptr<WriterSession> session_;
    std::int32_t osVersionCode_ = kOsCodeOther;
    BackendKind backendKind_ = BackendKind::WinUsb;
    // The user chose to quit while writers were still working.
    bool quitWhenIdle_ = false;

    QGroupBox* contactGroup_ = nullptr;
    ContactList* contactList_ = nullptr;
    QGroupBox* logGroup_ = nullptr;
    MessageLogPane* messageLog_ = nullptr;
    class WaitProgressDelegate* waitProgress_ = nullptr;
    COptionTabCtrl* tabCtrl_ = nullptr;
    CTab_ConfigSave* configPage_ = nullptr;
    CTab_KestoFormat* initPage_ = nullptr;

    QString programDirectory_;
    QString settingsFilePath_;
    bool initialised_ = false;
};
