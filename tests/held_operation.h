#pragma once
// An operation's middle that holds its writer until the test lets it go:
// a real operation that stays running for as long as a test needs, so that
// "busy" is the session's own state, never a flag the test writes.

#include <atomic>
#include <chrono>
#include <thread>

#include "operations/OperationRunner.h"
#include "test_support.h"

class HeldOperation {
public:
    // The middle: waits (after the common start) until release() or a stop.
    OperationMiddle middle()
    {
        return [this](WorkerContext& context) {
            entered_ = true;
            while (!released_ && !context.stopRequested)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return OS_SUCCESS;
        };
    }
    // Holds only the writer at `heldDevice`; the others run `others`.
    OperationMiddle middle(int heldDevice, OperationMiddle others)
    {
        return [this, heldDevice, others = std::move(others), held = middle()](WorkerContext& context) {
            if (context.dev == heldDevice)
                return held(context);
            return others ? others(context) : OS_SUCCESS;
        };
    }
    // Until a worker has reached the middle.
    bool waitEntered(int timeoutMs = 5000) const
    {
        return testsupport::waitUntil([this] { return entered_.load(); }, timeoutMs);
    }
    void release() { released_ = true; }
    ~HeldOperation() { release(); }

private:
    std::atomic<bool> entered_{false};
    std::atomic<bool> released_{false};
};
