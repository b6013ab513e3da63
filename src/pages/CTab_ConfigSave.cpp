/*
 * A Qt page that holds the target settings and the target file list and turns them into one
 * configuration text. That text is sent to writers, saved to a file, or read back from a writer or
 * a file. Config Load starts a worker through the host, and its result comes back through the
 * poster to ApplyConfigLoad on the page's thread. Config Save and SaveConfigFile both run the
 * TargetList's save check before building configText from the source the check passed. Without a
 * host, neither writer action starts, and log lines and boxes go to the services setServices gave.
 */
#include "pages/CTab_ConfigSave.h"

#include <QByteArray>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>

#include <algorithm>

#include "core/CodePage.h"
#include "operations/WriterSession.h"
#include "pages/PageHost.h"
#include "core/MessageBoxes.h"
#include "config/ChipTable.h"
#include "config/ConfigBuilder.h"
#include "config/ConfigFile.h"
#include "config/SettingsFile.h"
#include "config/TargetList.h"
#include "widgets/CXListCtrl.h"

namespace {

// Width given to the Sector No. column each time ApplyChipSelection lays the list out again.
constexpr int kSectorColumnWidthAfterChip = 72;

// The page keeps its texts as code-page bytes; q turns them into a QString only where they meet a
// widget.
QString q(std::string_view bytes)
{
    return fromCodePage(bytes);
}

// Shared by both file dialogs; the second entry lets any file be picked, and OpenConfigFile's own
// checks then decide whether it is read.
const QString kConfigFileFilter = QStringLiteral("Configuration (*.ini);;All files (*)");

// Path bytes for log lines and boxes, with the platform's separators so the user sees the path as
// the system writes it.
std::string pathText(const QString& path)
{
    return toCodePage(QDir::toNativeSeparators(path));
}

} // namespace

CTab_ConfigSave::CTab_ConfigSave(PageHost* host, QWidget* parent)
    : QWidget(parent)
    , poster_(std::make_unique<Poster>())
    , host_(host)
{
    // Controls exist before watchSession, so every pointer member is set by the time any handler
    // can run.
    buildControls();
    // Ties the running flags to the host's session; without a host they are never watched and
    // ConfigFileActionsAllowed relies on them alone.
    if (host_)
        watchSession(host_->session());
}

void CTab_ConfigSave::setServices(MessageLog& log, MessageBoxes& boxes)
{
    // Consulted only when there is no host, because log() and showBox prefer the host's services.
    log_ = &log;
    boxes_ = &boxes;
}

MessageLog* CTab_ConfigSave::log() const
{
    // Null when there is neither a host nor services, so every caller checks the pointer before
    // logging.
    return host_ ? &host_->log() : log_;
}

void CTab_ConfigSave::showBox(const std::string& text)
{
    // With neither a host nor services, the box text is dropped silently.
    if (host_)
        host_->boxes().information(text);
    else if (boxes_)
        boxes_->information(text);
}

void CTab_ConfigSave::keyPressEvent(QKeyEvent* event)
{
    // Enter never presses a button of the page.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Accepting the event keeps it from propagating to a parent, where it could trigger a
        // default button.
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---------------------------------------------------------------- speed

void CTab_ConfigSave::OnSpeedSliderMoved(int position)
{
    // While dragging, only the current speed follows the slider; the loaded speed in
    // settings.downloadSpeed stays as it was.
    settings.currentDownloadSpeed = position;
    showCurrentSpeed();
}

void CTab_ConfigSave::OnSpeedSliderReleased()
{
    // On release the slider's final value becomes the current speed, and it is written back with
    // signals blocked so no connected slot runs again.
    settings.currentDownloadSpeed = speedSlider_->value();
    const QSignalBlocker blocker(speedSlider_);
    speedSlider_->setValue(settings.currentDownloadSpeed);
    showCurrentSpeed();
}

void CTab_ConfigSave::showCurrentSpeed()
{
    speedEdit_->setText(QString::number(settings.currentDownloadSpeed));
}

void CTab_ConfigSave::LoadDownloadSpeed(std::int32_t speed)
{
    // Only the slider is clamped: a loaded 15 stays 15 in both speeds and in the edit, while the
    // slider shows 10; a loaded 0 shows 1 on the slider.
    settings.downloadSpeed = speed;
    settings.currentDownloadSpeed = speed;
    const QSignalBlocker blocker(speedSlider_);
    speedSlider_->setValue(std::clamp(speed, kMinSpeed, kMaxSpeed));
    showCurrentSpeed();
}

void CTab_ConfigSave::ShowComboValue(QComboBox* combo, const std::string& value)
{
    const QString text = q(value);
    // The first item equal to value, ignoring case, wins; for example "on" selects "ON". With no
    // match the combo is left with no selection at index -1.
    for (int i = 0; i < combo->count(); ++i) {
        if (combo->itemText(i).compare(text, Qt::CaseInsensitive) == 0) {
            combo->setCurrentIndex(i);
            return;
        }
    }
    combo->setCurrentIndex(-1);
}

// ------------------------------------------------------------------ chip

void CTab_ConfigSave::ApplyChipSelection()
{
    // With no chip selected, the chip is the empty string, and chipRule is asked for that.
    const std::string chip = chip_->currentIndex() >= 0 ? toCodePage(chip_->currentText()) : std::string();

    // The rows again, in their order, with the Sector No. column laid out anew.
    targets_.keepRowsForChip();
    showTargetList();
    // Set after showTargetList so the redraw of the rows does not lay the column out again over
    // it.
    list_->setColumnWidth(ColSectorNo, kSectorColumnWidthAfterChip);

    // Every chip selection resets the erase choice.
    erase_->setEnabled(true);
    erase_->show();
    eraseLabel_->setEnabled(true);
    eraseLabel_->show();
    // Enabled, shown and set to the first entry here, so a rule below can only disable the erase
    // choice, never leave it as a previous chip had it.
    erase_->setCurrentIndex(0);

    // An empty rule crystal keeps the current text, and a verify value other than Enable or
    // Disable leaves the FAT Verify choice untouched.
    const ChipRule& rule = chipRule(chip);
    if (!rule.crystal.empty())
        crystal_->setText(q(rule.crystal));
    if (rule.verify == ChipVerify::Enable)
        fatVerify_->setCurrentIndex(1);
    else if (rule.verify == ChipVerify::Disable)
        fatVerify_->setCurrentIndex(0);
    if (!rule.eraseEditable)
        erase_->setEnabled(false);

    crystal_->setEnabled(rule.crystalEditable);
    // When the rule keeps the enabled state, FAT Verify stays as it was, for example still
    // disabled while an operation runs.
    if (!rule.verifyEnabledKept)
        fatVerify_->setEnabled(true);

    // A rule with sector-size captions turns the crystal field into a sector size in bytes and
    // hides FAT Verify.
    crystalLabel_->setText(rule.sectorSizeCaptions ? QStringLiteral("Sector size :") : QStringLiteral("Crystal freq :"));
    crystalUnit_->setText(rule.sectorSizeCaptions ? QStringLiteral("byte") : QStringLiteral("Hz"));
    fatVerifyLabel_->setVisible(!rule.sectorSizeCaptions);
    fatVerify_->setVisible(!rule.sectorSizeCaptions);

    // Stored last, so settings names the chip whose rule the controls now show.
    settings.selectChip = chip;
}

// ------------------------------------------------------------ operations

void CTab_ConfigSave::DisableOperationControls()
{
    // "FAT Verify :" and "In Flash Erase All :" stay as they are.
    for (QWidget* w : std::initializer_list<QWidget*>{list_, speedSlider_, buzzer_, crystal_, chip_, configLoad_,
                                                       configSave_})
        w->setEnabled(false);
}

void CTab_ConfigSave::GiveControlsBack(const ControlsBack& controls)
{
    // Each flag of ControlsBack returns one group, and they are applied in this order.
    if (controls.configControls) {
        for (QWidget* w : std::initializer_list<QWidget*>{list_, speedSlider_, buzzer_, crystal_, chip_, configLoad_,
                                                           configSave_})
            w->setEnabled(true);
    }
    if (controls.fatVerify)
        fatVerify_->setEnabled(true);
    // Checked after configControls, so for these two chips it disables the crystal field again
    // after the loop above enabled it. The match is exact and case-sensitive.
    if (controls.crystalRule) {
        const QString chip = chip_->currentText();
        if (chip == QStringLiteral("HERON") || chip == QStringLiteral("Other"))
            crystal_->setEnabled(false);
    }
}

// ------------------------------------------------------------ actions

bool CTab_ConfigSave::OnConfigLoad()
{
    // reopenWritersOrRefuse is reached only when the session is idle; any refusal returns before
    // the list is cleared.
    if (!host_ || host_->session().busy() || !host_->reopenWritersOrRefuse())
        return false;

    // Emptied before the worker starts, because ApplyConfigLoad appends its rows to whatever the
    // list holds.
    ClearTargetList();
    if (MessageLog* l = log())
        l->LogText(">> VREN Kesto Config Load - START <<\r\n");
    // The parse keeps the page's values where the text says nothing.
    ConfigLoadJob job{configText, settings};
    // The result comes back to this page's thread before the worker's finish.
    auto deliver = [this](ConfigLoadResult result) {
        // Runs on the worker; the result is moved into the posted closure, and ApplyConfigLoad
        // then runs on the page's thread.
        poster_->post([this, result = std::move(result)] { ApplyConfigLoad(result); });
    };
    // The device list {0} names only the first writer.
    return host_->runOperation(Operation::ConfigLoad, {0}, ConfigLoadWorker(std::move(job), std::move(deliver)));
}

bool CTab_ConfigSave::OnConfigSave()
{
    if (!host_ || host_->session().busy())
        return false;
    // The check runs before any writer is reopened, so a refused page touches no writer. It can
    // reorder the rows, so the list is shown again even when the check fails.
    const TargetList::SaveCheck check = targets_.checkForSave(settingsSource());
    showTargetList();
    if (!check.problem.empty()) {
        showBox(check.problem);
        return false;
    }
    if (!host_->reopenWritersOrRefuse())
        return false;

    WriterSession& session = host_->session();
    const std::vector<int> devices = session.enabledWriters();
    if (devices.empty()) {
        // Nothing would ever end a save that started no writer.
        for (int i = 0; i < kMaxDevices; ++i)
            session.transport().CloseDevice(i);
        static constexpr const char* kNoneChecked =
            "No writer is checked in the Contact List: nothing was saved.";
        if (MessageLog* l = log())
            l->LogColored(kLogErrorColor, "%s\r\n", kNoneChecked);
        showBox(kNoneChecked);
        return false;
    }

    // One text for every writer, built here from the source the check passed
    // and never changed while they send it.
    ::BuildConfigText(configText, check.source);
    // Shared, so every writer's worker sends the same lines. Their count follows the number of
    // rows.
    auto job = std::make_shared<ConfigSaveJob>();
    job->lines = configText.linesToSend(targets_.size());
    job->verifyAfterSave = verifyAfterSave;

    if (MessageLog* l = log())
        l->LogText(">> VREN Kesto Config Save - START <<\r\n");
    // The record of each writer's result names the exact text it was sent.
    const std::string sha256 = sentTextSha256(job->lines);
    // The hash goes with the operation so each writer's result record names the text it was sent.
    return host_->runOperation(Operation::ConfigSave, devices, ConfigSaveWorker(std::move(job)), sha256);
}

void CTab_ConfigSave::LoadPreviousSettings(const SettingsFile& file)
{
    static constexpr std::string_view kSection = "PreviousSetValue";
    // Missing keys give speed 1, buzzer "ON" and chip "SOLVAN".
    LoadDownloadSpeed(file.readInt(kSection, "DownloadSpeed", 1));
    settings.buzzer = file.readText(kSection, "Buzzer", "ON");
    ShowComboValue(buzzer_, settings.buzzer);
    settings.selectChip = file.readText(kSection, "SelectChip", "SOLVAN");
    // If SelectChip matches no item, the chip combo has no selection, and ApplyChipSelection then
    // stores an empty chip over settings.selectChip.
    ShowComboValue(chip_, settings.selectChip);
    ApplyChipSelection();
    const VerifyAfterSaveSetting verify = readVerifyAfterSave(file);
    verifyAfterSave = verify.on;
    stationPorts = readStationPorts(file);
    if (MessageLog* l = log(); l && !verify.warning.empty())
        l->LogText("%s\r\n", verify.warning.c_str());
}

void CTab_ConfigSave::ApplyConfigLoad(const ConfigLoadResult& result)
{
    // Unlike ShowComboValue, the match is exact and case-sensitive; findText's -1 for no match
    // leaves no selection.
    const auto selectExactly = [](QComboBox* combo, const std::string& value) {
        combo->setCurrentIndex(combo->findText(q(value), Qt::MatchExactly | Qt::MatchCaseSensitive));
    };

    // Each name except config.ini becomes a row. A name without an entry, or any name when the
    // load failed, becomes a disabled InFlash row with sector 0 and FAT flag 0; a repeated name
    // takes its first entry.
    for (const std::string& name : result.names) {
        if (name == "config.ini")
            continue;
        const auto entry = std::find_if(result.targetEntries.begin(), result.targetEntries.end(),
                                        [&](const TargetFileEntry& e) { return e.fileName == name; });
        if (result.loaded && entry != result.targetEntries.end())
            targets_.add({entry->enabled, name, entry->sectorNo, entry->target, entry->fatFlag});
        else
            targets_.add({0, name, 0, kTargetInFlash, 0});
    }

    if (result.loaded) {
        // Replaced as a whole, so nothing the page held before the load survives.
        settings = result.settings;
        configText = result.configText;
        // Rows are appended in the order of names and then ordered once here.
        RebuildTargetList();
        LoadDownloadSpeed(settings.downloadSpeed);
        selectExactly(buzzer_, settings.buzzer);
        erase_->show();
        eraseLabel_->show();
        erase_->setCurrentIndex(settings.eraseEnable == "Enable" ? 1 : 0);
        crystal_->setText(q(settings.crystalFrequency));
        fatVerify_->setCurrentIndex(settings.fatVerify == "Enable" ? 1 : 0);
        selectExactly(chip_, settings.selectChip);
    } else {
        {
            // The scope ends the blocker before showCurrentSpeed; the current speed is set by hand
            // because the blocked slider sends no signal.
            const QSignalBlocker blocker(speedSlider_);
            speedSlider_->setValue(1);
        }
        settings.currentDownloadSpeed = 1;
        showCurrentSpeed();
        buzzer_->setCurrentIndex(0);
        chip_->setCurrentIndex(0);
        erase_->setCurrentIndex(-1);
        fatVerify_->setCurrentIndex(1);
        showTargetList();
    }

    // The sector-size captions belong to the chip the page holds.
    const bool sectorSize = settings.selectChip == "QX7";
    crystalLabel_->setText(sectorSize ? QStringLiteral("Sector size :") : QStringLiteral("Crystal freq :"));
    crystalUnit_->setText(sectorSize ? QStringLiteral("byte") : QStringLiteral("Hz"));
    fatVerifyLabel_->setVisible(!sectorSize);
    fatVerify_->setVisible(!sectorSize);
}

// ------------------------------------------------------------ save check

ConfigSource CTab_ConfigSave::settingsSource() const
{
    ConfigSource source;
    // The speed comes from the current value, not the slider, so an unclamped loaded speed is sent
    // as it was loaded.
    source.downloadSpeed = settings.currentDownloadSpeed;
    source.buzzer = toCodePage(buzzer_->currentText());
    source.chip = toCodePage(chip_->currentText());
    source.crystal = toCodePage(crystal_->text());
    source.fatVerify = toCodePage(fatVerify_->currentText());
    source.erase = toCodePage(erase_->currentText());
    return source;
}

ConfigSource CTab_ConfigSave::configSource() const
{
    ConfigSource source = settingsSource();
    // Adds the rows to the settings taken from the controls.
    targets_.fillSource(source);
    return source;
}

bool CTab_ConfigSave::BuildConfigText()
{
    // The leading :: calls the free builder; without it this member would call itself.
    return ::BuildConfigText(configText, configSource());
}

std::string CTab_ConfigSave::ConfigSaveProblem()
{
    // The same check as a Config Save, without touching any writer.
    TargetList::SaveCheck check = targets_.checkForSave(settingsSource());
    showTargetList();
    return std::move(check.problem);
}

// ------------------------------------------------------------ configuration files

bool CTab_ConfigSave::ConfigFileActionsAllowed() const
{
    // Without a host, only the running flags decide.
    if (configLoadRunning || configSaveRunning)
        return false;
    return !host_ || !host_->session().busy();
}

void CTab_ConfigSave::reportFileProblem(const std::string& logLine, const std::string& boxText)
{
    if (MessageLog* l = log())
        l->LogColored(kLogErrorColor, "%s\r\n", logLine.c_str());
    showBox(boxText);
}

bool CTab_ConfigSave::SaveConfigFile(const QString& path)
{
    if (!ConfigFileActionsAllowed())
        return false;
    // The same check and the same boxes as OnConfigSave.
    const TargetList::SaveCheck check = targets_.checkForSave(settingsSource());
    showTargetList();
    if (!check.problem.empty()) {
        showBox(check.problem);
        return false;
    }
    ::BuildConfigText(configText, check.source);
    const int rows = targets_.size();
    // The file bytes are the sent text, and the hash is taken over the same lines a Config Save
    // would send, so a file and a save record of one text can be matched.
    const std::string text = configText.sentText(rows);
    const std::string where = pathText(path);

    // A failed write leaves an existing file as it was.
    QString problem;
    // problem receives the reason text when the write fails.
    if (!ConfigFile::write(path, text, problem)) {
        const std::string reason = toCodePage(problem);
        reportFileProblem("Cannot write the configuration file " + where + ": " + reason,
                          "Cannot write the configuration file!\r\n" + where + "\r\n" + reason);
        return false;
    }
    // The same SHA-256 as the result record of a Config Save of this text.
    if (MessageLog* l = log())
        l->LogText("Configuration file saved: %s (%zu bytes, sha256=%s)\r\n", where.c_str(), text.size(),
                   sentTextSha256(configText.linesToSend(rows)).c_str());
    return true;
}

bool CTab_ConfigSave::OpenConfigFile(const QString& path)
{
    if (!ConfigFileActionsAllowed())
        return false;
    const std::string where = pathText(path);

    // Only a regular file of at most what a writer holds is read: a FIFO or
    // a device chosen by mistake must not hang or fill the window. As a
    // Config Load does, the parse starts from the page's values and keeps
    // them where the text says nothing.
    const ConfigFile file = ConfigFile::read(path, configText, settings);
    // Checked in order: too large, unreadable, then a text that does not parse. Each returns
    // before anything on the page changes.
    if (file.outcome == ConfigFile::Outcome::TooLarge) {
        reportFileProblem(where + " is not a configuration file: it is larger than 64 KiB, more than a writer holds",
                          where + " is not a configuration file!\r\nIt is larger than 64 KiB, more than a writer holds.");
        return false;
    }
    if (file.outcome == ConfigFile::Outcome::Unreadable) {
        const std::string reason = toCodePage(file.problem);
        reportFileProblem("Cannot read the configuration file " + where + ": " + reason,
                          "Cannot read the configuration file!\r\n" + where + "\r\n" + reason);
        return false;
    }
    if (!file.ok()) {
        const std::string why = toCodePage(file.problem);
        reportFileProblem(where + " is not a configuration file: " + why,
                          where + " is not a configuration file!\r\n" + why);
        return false;
    }
    // The page changes only once the text has been taken.
    ConfigLoadResult result;
    // Built like a Config Load's result; loaded true sends ApplyConfigLoad down its loaded branch.
    result.configText = file.configText;
    result.settings = file.settings;
    result.targetEntries = file.entries;
    // The file's entries are the rows, in the file's order.
    for (const TargetFileEntry& e : result.targetEntries)
        result.names.push_back(e.fileName);
    result.loaded = true;
    result.text = file.text;

    // The old rows are dropped only after the file has parsed, because ApplyConfigLoad appends.
    targets_.clear();
    ApplyConfigLoad(result);
    // The controls end as after a Config Load, with the crystal rule of the loaded chip.
    ControlsBack back;
    back.configControls = back.fatVerify = back.crystalRule = true;
    GiveControlsBack(back);
    if (MessageLog* l = log())
        l->LogText("Configuration file opened: %s (%d rows)\r\n", where.c_str(), targets_.size());
    return true;
}

std::unique_ptr<QMenu> CTab_ConfigSave::TargetListMenu()
{
    // Parented to the page and owned by the returned pointer. Whether the actions are allowed is
    // decided once, when the menu is built.
    auto menu = std::make_unique<QMenu>(this);
    const bool allowed = ConfigFileActionsAllowed();
    QAction* open = menu->addAction(QStringLiteral("Open configuration file\u2026"), this,
                                    &CTab_ConfigSave::OnOpenConfigFileChosen);
    QAction* save = menu->addAction(QStringLiteral("Save configuration file\u2026"), this,
                                    &CTab_ConfigSave::OnSaveConfigFileChosen);
    open->setEnabled(allowed);
    save->setEnabled(allowed);
    return menu;
}

void CTab_ConfigSave::OnTargetListContextMenu(const QPoint& position)
{
    const std::unique_ptr<QMenu> menu = TargetListMenu();
    // The position arrives in viewport coordinates. exec blocks until an action is picked or the
    // menu is closed, and the menu is destroyed when it returns.
    menu->exec(list_->viewport()->mapToGlobal(position));
}

void CTab_ConfigSave::OnOpenConfigFileChosen()
{
    // The folder of the last chosen file, or the home folder before any choice.
    const QString folder = configFileFolder_.isEmpty() ? QDir::homePath() : configFileFolder_;
    const QString path =
        QFileDialog::getOpenFileName(this, QStringLiteral("Open configuration file"), folder, kConfigFileFilter);
    if (path.isEmpty())
        return;
    // Remembered even if the open then fails.
    configFileFolder_ = QFileInfo(path).absolutePath();
    OpenConfigFile(path);
}

void CTab_ConfigSave::OnSaveConfigFileChosen()
{
    const QString folder = configFileFolder_.isEmpty() ? QDir::homePath() : configFileFolder_;
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Save configuration file"),
                                                      QDir(folder).filePath(QStringLiteral("config.ini")),
                                                      kConfigFileFilter);
    if (path.isEmpty())
        return;
    configFileFolder_ = QFileInfo(path).absolutePath();
    SaveConfigFile(path);
}
