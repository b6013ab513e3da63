#include "pages/PageHost.h"

#include "core/MessageBoxes.h"
#include "core/MessageLog.h"
#include "operations/WriterSession.h"

bool PageHost::runOperation(Operation operation, const std::vector<int>& devices, OperationMiddle middle,
                            const std::string& sentSha256)
{
    WriterSession& writers = session();
    if (writers.busy() || devices.empty())
        return false;
    // The controls go before any worker runs, so no click lands in between.
    OperationControls* controls = controlsOf(operation);
    if (controls)
        controls->DisableOperationControls();
    if (!writers.startOperation(operation, devices, std::move(middle), reportFor(operation, sentSha256))) {
        if (controls) {
            ControlsBack all;
            all.initButton = all.configControls = all.fatVerify = all.crystalRule = true;
            controls->GiveControlsBack(all);
        }
        return false;
    }
    return true;
}

void PageHost::operationEnded(Operation operation, const ControlsBack& controls)
{
    // The page is busy until its last worker has finished; its controls come
    // back once, now.
    if (OperationControls* page = controlsOf(operation))
        page->GiveControlsBack(controls);
}

bool PageHost::reopenWritersOrRefuse()
{
    const char* problem = session().reopenForOperation();
    if (!problem)
        return true;
    log().LogColored(kLogErrorColor, "%s\r\n", problem);
    boxes().information(problem);
    return false;
}
