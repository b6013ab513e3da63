#pragma once
// Where each writer's result goes besides the day file: the system journal,
// with fields of our own, so that a plant's journal forwarding carries every
// station's results to one collector. Tests put in a sink that records.
//
// Called from any thread; an implementation must be thread-safe.

#include <memory>
#include <string>
#include <utility>
#include <vector>

class JournalSink {
public:
    // "NAME" and its value (UTF-8), in the order they are sent.
    using Fields = std::vector<std::pair<std::string, std::string>>;

    virtual ~JournalSink() = default;
    virtual void send(const Fields& fields) = 0;

    // The systemd journal through libsystemd. Where no journal runs the
    // library drops the record and nothing else changes.
    static std::shared_ptr<JournalSink> systemd();
};
