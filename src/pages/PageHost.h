#pragma once
// What a page gets from the window that holds it, handed over when the page
// is made: where it logs and asks, the writer session (its records, the
// checked writers and the one busy state) and the start of an operation.
// UI thread only. A test can give a page a small host of its own: it names
// the page an operation takes the controls of, and where its workers report.

#include <string>
#include <vector>

#include "operations/OperationReport.h"
#include "operations/OperationRunner.h"

class MessageBoxes;
class MessageLog;
class WriterSession;

// The controls a page turns off while its operation runs.
class OperationControls {
public:
    virtual void DisableOperationControls() = 0;
    // Each page takes the parts of `controls` that are its own.
    virtual void GiveControlsBack(const ControlsBack& controls) = 0;

protected:
    ~OperationControls() = default;
};

class PageHost {
public:
    virtual ~PageHost() = default;

    virtual MessageLog& log() = 0;
    virtual MessageBoxes& boxes() = 0;
    virtual WriterSession& session() = 0;

    // Starts a device operation on the given writers (opened just before):
    // the page's controls are disabled first and come back when the last
    // worker has finished. False, and nothing started, when it cannot start.
    // `sentSha256` (a save's, of the text sent) goes into each writer's
    // result record.
    bool runOperation(Operation operation, const std::vector<int>& devices, OperationMiddle middle,
                      const std::string& sentSha256 = {});

    // Reopens the writers for an operation; when they cannot be used, the log
    // (in red) and a box say why and false comes back.
    bool reopenWritersOrRefuse();

    // The operation's last worker has finished (UI thread): its page gets
    // back what `controls` say.
    void operationEnded(Operation operation, const ControlsBack& controls);

protected:
    // The page whose controls `operation` takes; nullptr for none.
    virtual OperationControls* controlsOf(Operation operation) = 0;
    // Where the workers of the operation about to start report. Its
    // operationDone must reach operationEnded on the UI thread.
    virtual OperationReport& reportFor(Operation operation, const std::string& sentSha256) = 0;
};
