#pragma once
// A page's "is my operation running" as the session knows it. Reads like the
// integer flag it stands for (1 while the operation runs, else 0), but keeps
// no state: the session's busy state is the only one. UI thread.

#include "operations/WriterSession.h"

class OperationFlag {
public:
    explicit OperationFlag(Operation operation) : operation_(operation) {}
    OperationFlag(const OperationFlag&) = delete;
    OperationFlag& operator=(const OperationFlag&) = delete;

    // The session to ask; until then the operation never runs.
    void watch(const WriterSession& session) { session_ = &session; }

    operator int() const { return session_ && session_->runningOperation() == operation_ ? 1 : 0; }

private:
    Operation operation_;
    const WriterSession* session_ = nullptr;
};
