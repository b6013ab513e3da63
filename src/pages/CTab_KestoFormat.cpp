#include "pages/CTab_KestoFormat.h"

#include <QKeyEvent>
#include <QPushButton>

#include <algorithm>
#include <numeric>
#include <vector>

#include "core/MessageBoxes.h"
#include "operations/KestoInitialWorker.h"
#include "operations/WriterSession.h"
#include "pages/PageHost.h"
#include "widgets/DialogUnits.h"

CTab_KestoFormat::CTab_KestoFormat(PageHost* host, QWidget* parent)
    : QWidget(parent), host_(host)
{
    setFont(DialogUnits::dialogFont());
    const DialogUnits du(font());
    resize(du.x(235), du.y(170));

    run_ = new QPushButton(QStringLiteral("VREN Kesto Initialization -> RUN"), this);
    run_->setObjectName(QStringLiteral("initialRun"));
    run_->setAutoDefault(false);
    run_->setGeometry(du.rect(35, 51, 166, 34));
    connect(run_, &QPushButton::clicked, this, &CTab_KestoFormat::OnInitialRun);
    if (host_)
        watchSession(host_->session());
}

void CTab_KestoFormat::OnInitialRun()
{
    // A click while the writers are busy is swallowed by the window; the
    // keyboard can still press the button, and must not close writers under
    // a relisting or another operation.
    if (!host_ || host_->session().busy())
        return;
    if (!host_->boxes().askYesNo(kConfirmText, kConfirmCaption))
        return;
    if (!host_->reopenWritersOrRefuse())
        return;

    WriterSession& session = host_->session();
    const int workers = std::min(int(session.listedCount), kMaxDevices);
    // A writer opened but not listed (plugged in since) gets no worker, so
    // nothing would close it.
    for (int i = workers; i < kMaxDevices; ++i)
        session.transport().CloseDevice(i);
    std::vector<int> devices(std::size_t(workers), 0);
    std::iota(devices.begin(), devices.end(), 0);
    // Disables the button and sets initRunning until the last worker is done.
    if (!host_->runOperation(Operation::Initialization, devices, KestoInitialWorker(*clock_))) {
        for (int i = 0; i < kMaxDevices; ++i)
            session.transport().CloseDevice(i);
    }
}

void CTab_KestoFormat::DisableOperationControls()
{
    run_->setEnabled(false);
}

void CTab_KestoFormat::GiveControlsBack(const ControlsBack& controls)
{
    if (controls.initButton)
        run_->setEnabled(true);
}

void CTab_KestoFormat::keyPressEvent(QKeyEvent* event)
{
    // Enter never presses the button.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}
