// The configurator as its users start it (the same application start, the
// real back end, notifier and message boxes), with a test's hand on the
// mouse: on emulated USB writers nothing else can press its buttons.
//
//   umockdev-wrapper build/kesto_usb_writers --init-ms 500 2
//       -- build/kesto_driven_configurator --initialize
//
// --initialize: once the first listing is done, opens "Kesto Initial",
// presses RUN and answers the question Yes; when the last writer has
// finished, prints the writer list and the log and ends. Exit status 0 if
// writers were listed and every one of them shows "Kesto Initial - OK!".
// --clock-scale N: the initialization's waits (the 30-second quiet phase,
// the reply limits) run on a clock N times faster than the machine's.
//
// --auto-save FILE: once the first listing is done, opens FILE on the
// "Config Load/Save" page and ticks "Auto Save on plug-in"; prints the
// job's text ("auto save job: <hex>") and "auto save: <the box's label>" then and each time the label changes. When
// standard input says "stop" (or ends), prints the writer list, unticks the
// box, waits for the last writer and the relisting, prints the list again,
// the day's audit records and the log, and ends. Exit status 0 if the mode
// could be turned on and off. --station-ports LIST: the station's ports, as
// the settings file's "Station" "Ports" would give them.
//
// It runs in a private home and runtime folder, so it neither touches the
// user's profile nor steps aside for a configurator already running.

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSocketNotifier>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <optional>
#include <unistd.h>

#include "app/Application.h"
#include "core/AuditLog.h"
#include "operations/WriterSession.h"
#include "config/StationPorts.h"
#include "pages/CTab_ConfigSave.h"
#include "widgets/COptionTabCtrl.h"
#include "widgets/CXListCtrl.h"
#include "core/CodePage.h"
#include "widgets/ContactList.h"
#include "widgets/MessageLogPane.h"
#include "pages/CTab_KestoFormat.h"
#include "scaled_clock.h"

namespace {

// The program's window, from its making until it goes.
CVREN_KESTO_CONFIGURATORDlg* drivenWindow = nullptr;

constexpr qint64 kGiveUpMs = 5 * 60 * 1000;
constexpr qint64 kNoWritersMs = 30 * 1000;

class InitializationDriver : public QObject {
public:
    InitializationDriver(QObject* parent, const Clock* clock) : QObject(parent), clock_(clock)
    {
        elapsed_.start();
        connect(&tick_, &QTimer::timeout, this, [this] { step(); });
        tick_.start(100);
    }

    bool succeeded() const { return succeeded_; }

private:
    enum class State { WaitForListing, Asked, Running, Done };

    void step()
    {
        CVREN_KESTO_CONFIGURATORDlg* window = drivenWindow;
        if (!window)
            return;
        if (elapsed_.elapsed() > kGiveUpMs) {
            std::printf("gave up waiting\n");
            finish(*window);
            return;
        }
        switch (state_) {
        case State::WaitForListing:
            if (window->operationRunning())
                return; // the first listing is still on
            if (window->session().listedCount == 0) {
                if (elapsed_.elapsed() > kNoWritersMs)
                    finish(*window);
                return;
            }
            if (clock_)
                window->initPage()->setClock(*clock_);
            window->tabControl()->tabBar()->setCurrentIndex(1);
            state_ = State::Asked;
            // The question is modal: click() returns once it is answered and
            // the run has started (or been refused).
            QTimer::singleShot(0, this, [this, window] {
                window->initPage()->runButton()->click();
                clicked_ = true;
            });
            return;
        case State::Asked:
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                std::printf("box \"%s\": %s\n", qPrintable(box->windowTitle()), qPrintable(box->text()));
                box->button(box->button(QMessageBox::Yes) ? QMessageBox::Yes : QMessageBox::Ok)->click();
                return;
            }
            if (clicked_) {
                if (window->initPage()->initRunning || window->operationRunning())
                    state_ = State::Running;
                else
                    finish(*window); // refused: the box said why
            }
            return;
        case State::Running:
            if (!window->initPage()->initRunning && !window->operationRunning())
                finish(*window);
            return;
        case State::Done:
            return;
        }
    }

    void finish(CVREN_KESTO_CONFIGURATORDlg& window)
    {
        state_ = State::Done;
        tick_.stop();
        const ContactList& list = *window.contactList();
        succeeded_ = list.GetRowCount() > 0;
        for (int row = 0; row < list.GetRowCount(); ++row) {
            const std::string status = list.StatusText(row);
            std::printf("writer %d: %s\n", row + 1, status.c_str());
            succeeded_ = succeeded_ && status == "Kesto Initial - OK!";
        }
        std::printf("--- log\n%s\n---\n", qPrintable(window.messageLog()->toPlainText()));
        std::fflush(stdout);
        window.close();
    }

    const Clock* clock_;
    QTimer tick_;
    QElapsedTimer elapsed_;
    State state_ = State::WaitForListing;
    bool succeeded_ = false;
    bool clicked_ = false;
};

void printRows(CVREN_KESTO_CONFIGURATORDlg& window, const char* heading)
{
    const ContactList& list = *window.contactList();
    std::printf("--- %s\n", heading);
    for (int row = 0; row < list.GetRowCount(); ++row)
        std::printf("writer %d: %s\n", row + 1, list.StatusText(row).c_str());
    std::fflush(stdout);
}

class AutoSaveDriver : public QObject {
public:
    AutoSaveDriver(QObject* parent, QString file) : QObject(parent), file_(std::move(file))
    {
        elapsed_.start();
        connect(&tick_, &QTimer::timeout, this, [this] { step(); });
        tick_.start(50);
        stdin_ = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
        connect(stdin_, &QSocketNotifier::activated, this, [this] {
            char buffer[256];
            const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (n <= 0 || std::string(buffer, std::size_t(n)).find("stop") != std::string::npos) {
                stdin_->setEnabled(false);
                stopAsked_ = true;
            }
        });
    }

    bool succeeded() const { return succeeded_; }

private:
    enum class State { WaitForListing, On, Ending, Done };

    void step()
    {
        CVREN_KESTO_CONFIGURATORDlg* window = drivenWindow;
        if (!window)
            return;
        if (elapsed_.elapsed() > kGiveUpMs) {
            std::printf("gave up waiting\n");
            finish(*window);
            return;
        }
        CTab_ConfigSave& page = *window->configPage();
        switch (state_) {
        case State::WaitForListing:
            if (window->operationRunning() || window->relisting())
                return;
            if (ports_)
                page.stationPorts = parseStationPorts(ports_->toStdString());
            if (!page.OpenConfigFile(file_) || !page.SetAutoSave(true)) {
                std::printf("auto save: refused\n");
                finish(*window);
                return;
            }
            // The job's text, as hex: what every writer plugged in must store.
            std::printf("auto save job: %s\n",
                        QByteArray::fromStdString(page.configText.sentText(page.targetList()->GetRowCount()))
                            .toHex()
                            .constData());
            state_ = State::On;
            return;
        case State::On:
            if (const QString label = page.autoSaveLabel()->text(); label != label_) {
                label_ = label;
                std::printf("auto save: %s\n", qPrintable(label));
                std::fflush(stdout);
            }
            if (stopAsked_) {
                printRows(*window, "rows in Auto Save");
                page.SetAutoSave(false);
                state_ = State::Ending;
            }
            return;
        case State::Ending:
            if (window->session().stationOn() || window->relisting() || window->operationRunning())
                return;
            succeeded_ = !page.autoSaveBox()->isChecked() && page.autoSaveBox()->isEnabled();
            finish(*window);
            return;
        case State::Done:
            return;
        }
    }

    void finish(CVREN_KESTO_CONFIGURATORDlg& window)
    {
        state_ = State::Done;
        tick_.stop();
        printRows(window, "rows after Auto Save");
        std::printf("--- audit\n");
        const QDir logs(AuditLog::defaultFolder());
        for (const QString& name : logs.entryList({QStringLiteral("*.log")}, QDir::Files, QDir::Name)) {
            QFile f(logs.filePath(name));
            if (f.open(QIODevice::ReadOnly))
                std::printf("%s", f.readAll().constData());
        }
        std::printf("--- log\n%s\n---\n", qPrintable(window.messageLog()->toPlainText()));
        std::fflush(stdout);
        window.close();
    }

public:
    std::optional<QString> ports_;

private:
    QString file_;
    QTimer tick_;
    QElapsedTimer elapsed_;
    QSocketNotifier* stdin_ = nullptr;
    State state_ = State::WaitForListing;
    QString label_;
    bool stopAsked_ = false;
    bool succeeded_ = false;
};

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    if (!home.isValid())
        return 2;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", home.path().toLocal8Bit());

    QApplication qtApp(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const bool initialize = args.contains(QStringLiteral("--initialize"));
    std::unique_ptr<ScaledClock> clock;
    if (const qsizetype at = args.indexOf(QStringLiteral("--clock-scale")); at >= 0) {
        bool ok = false;
        const double scale = at + 1 < args.size() ? args[at + 1].toDouble(&ok) : 0;
        if (!ok || scale <= 0) {
            std::fprintf(stderr, "--clock-scale needs a positive number\n");
            return 2;
        }
        clock = std::make_unique<ScaledClock>(scale);
    }
    InitializationDriver* driver = initialize ? new InitializationDriver(&qtApp, clock.get()) : nullptr;
    AutoSaveDriver* autoSave = nullptr;
    if (const qsizetype at = args.indexOf(QStringLiteral("--auto-save")); at >= 0) {
        if (at + 1 >= args.size()) {
            std::fprintf(stderr, "--auto-save needs a configuration file\n");
            return 2;
        }
        autoSave = new AutoSaveDriver(&qtApp, args[at + 1]);
        if (const qsizetype p = args.indexOf(QStringLiteral("--station-ports")); p >= 0 && p + 1 < args.size())
            autoSave->ports_ = args[p + 1];
    }

    MainWindowEnvironment environment;
    environment.windowMade = [](CVREN_KESTO_CONFIGURATORDlg* window) { drivenWindow = window; };
    CVREN_KESTO_CONFIGURATORApp app;
    const int rc = app.InitInstance(std::move(environment));
    if (autoSave)
        return autoSave->succeeded() ? 0 : 1;
    if (!driver)
        return rc;
    return driver->succeeded() ? 0 : 1;
}
