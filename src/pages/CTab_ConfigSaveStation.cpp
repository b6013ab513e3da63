// The "Config Load/Save" page's station mode box ("Auto Save on plug-in")
// and its label: the page's own checks before the mode starts, its controls
// while it runs. The mode itself is the writer session's. UI thread only.

#include "pages/CTab_ConfigSave.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSignalBlocker>

#include "config/ConfigBuilder.h"
#include "operations/WriterSession.h"
#include "pages/PageHost.h"
#include "widgets/CXListCtrl.h"
#include "widgets/DialogUnits.h"

// Hears the station on the page's thread (the session's).
class CTab_ConfigSave::StationView : public StationListener {
public:
    explicit StationView(CTab_ConfigSave& page) : page_(page) {}

    void show(const StationCounts& counts)
    {
        if (!job_)
            return;
        QLabel* label = page_.autoSaveLabel_;
        label->setText(QString::fromStdString(stationLabelText(*job_, counts)));
        label->setToolTip(QStringLiteral("Station ports: ") + QString::fromStdString(job_->ports.describe()));
        // The place beside the box is narrow: the text gets a smaller size
        // rather than lose its counts.
        QFont font = page_.font();
        label->setFont(font);
        while (label->fontMetrics().horizontalAdvance(label->text()) > label->width() && font.pointSizeF() > 6.0) {
            font.setPointSizeF(font.pointSizeF() - 0.5);
            label->setFont(font);
        }
    }
    void writerResult(const StationResult&, const StationCounts& counts) override { show(counts); }
    void stationEnded(const StationCounts& counts) override
    {
        show(counts);
        page_.stationEnded();
    }

    std::shared_ptr<const StationJob> job_;

private:
    CTab_ConfigSave& page_;
};

CTab_ConfigSave::~CTab_ConfigSave() = default;

void CTab_ConfigSave::buildStationControls(const DialogUnits& du)
{
    autoSave_ = new QCheckBox(QStringLiteral("Auto Save on plug-in"), this);
    autoSave_->setObjectName(QStringLiteral("autoSave"));
    // The one free line of the page wide enough for the label with its
    // counts: the last line of "Target  Set", above the Config Save button.
    autoSave_->setGeometry(du.rect(13, 183, 82, 10));
    autoSaveLabel_ = new QLabel(this);
    autoSaveLabel_->setObjectName(QStringLiteral("autoSaveLabel"));
    autoSaveLabel_->setGeometry(du.rect(97, 183, 131, 10));
    stationView_ = std::make_shared<StationView>(*this);
    connect(autoSave_, &QCheckBox::clicked, this, [this](bool on) { SetAutoSave(on); });
}

bool CTab_ConfigSave::SetAutoSave(bool on)
{
    const auto untick = [this] {
        const QSignalBlocker blocker(autoSave_);
        autoSave_->setChecked(false);
    };
    if (!host_) {
        untick();
        return false;
    }
    WriterSession& session = host_->session();
    if (!on) {
        untick();
        if (session.stationOn()) {
            // Working writers finish first; the box comes back with the controls.
            autoSave_->setEnabled(false);
            session.stopStation();
        }
        return true;
    }
    if (session.busy()) {
        untick();
        return false;
    }
    // A station port list with a typing error would leave the station's own
    // writers alone, or write others: refused before anything else.
    if (!stationPorts.ports) {
        showBox(stationPorts.problem());
        untick();
        return false;
    }
    // The checks of Config Save that concern the page, not the writers: the
    // mode may start with no writer plugged in.
    const TargetList::SaveCheck check = targets_.checkForSave(settingsSource());
    showTargetList();
    if (!check.problem.empty()) {
        showBox(check.problem);
        untick();
        return false;
    }
    // The job is the text of exactly the source the check passed.
    if (!::BuildConfigText(configText, check.source)) {
        showBox(ConfigTextProblem(check.source));
        untick();
        return false;
    }
    auto job = StationJob::make(configText.linesToSend(targets_.size()), verifyAfterSave, *stationPorts.ports);

    // The controls go first, so no click lands between.
    DisableOperationControls();
    eraseWasEnabled_ = erase_->isEnabled();
    fatVerify_->setEnabled(false);
    erase_->setEnabled(false);
    stationView_->job_ = job;
    if (const std::string refusal = session.startStation(job, stationView_.get()); !refusal.empty()) {
        stationView_->job_.reset();
        stationEnded();
        showBox(refusal);
        return false;
    }
    {
        const QSignalBlocker blocker(autoSave_);
        autoSave_->setChecked(true);
    }
    stationView_->show(StationCounts{});
    emit autoSaveChanged(true);
    return true;
}

void CTab_ConfigSave::stationEnded()
{
    ControlsBack back;
    back.configControls = back.fatVerify = back.crystalRule = true;
    GiveControlsBack(back);
    erase_->setEnabled(eraseWasEnabled_);
    {
        const QSignalBlocker blocker(autoSave_);
        autoSave_->setChecked(false);
    }
    autoSave_->setEnabled(true);
    emit autoSaveChanged(false);
}
