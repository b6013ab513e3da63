#pragma once
// What a page gets from the window that holds it, handed over when the page
// is made: where it logs and asks, the writer session (its records, the
// checked writers and the one busy state) and the start of an operation.
// UI thread only. A test can give a page a small host of its own.

#include <string>
#include <vector>

#include "operations/OperationRunner.h"

class MessageBoxes;
class MessageLog;
class WriterSession;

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
    virtual bool runOperation(Operation operation, const std::vector<int>& devices, OperationMiddle middle,
                              const std::string& sentSha256 = {}) = 0;

    // Reopens the writers for an operation; when they cannot be used, the log
    // (in red) and a box say why and false comes back.
    bool reopenWritersOrRefuse();
};
