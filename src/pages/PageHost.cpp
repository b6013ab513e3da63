#include "pages/PageHost.h"

#include "core/MessageBoxes.h"
#include "core/MessageLog.h"
#include "operations/WriterSession.h"

bool PageHost::reopenWritersOrRefuse()
{
    const char* problem = session().reopenForOperation();
    if (!problem)
        return true;
    log().LogColored(kLogErrorColor, "%s\r\n", problem);
    boxes().information(problem);
    return false;
}
