#pragma once
// A record of every transfer with the writers, one line each:
//   "HH:MM:SS.mmm DevNN OUT|IN <bytes as two-digit hex> <command name>"
// for a support engineer who must see what went over the wire. The device
// table writes it below the back ends; an IN line is named after the last
// request sent to that writer. A transfer that moved nothing shows "-" in
// place of the bytes.
//
// Called from every worker thread at once; lines never mix.

#include <QTime>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "transport/UsbTransport.h"

class WireTrace {
public:
    // Takes one whole line, '\n' included.
    using Write = std::function<void(const std::string& line)>;
    // The name of a request by its first byte.
    using NameOf = std::function<std::string(std::uint8_t command)>;
    using Now = std::function<QTime()>;

    WireTrace(Write write, NameOf nameOf, Now now = {});

    // A trace appended to `path`; null (and `error` says why) when the file
    // cannot be opened.
    static std::shared_ptr<WireTrace> toFile(const std::string& path, NameOf nameOf, std::string& error);

    // A request of `length` bytes of which the writer took `accepted` (0:
    // nothing went over the wire); the line shows the bytes taken.
    void out(int index, const std::uint8_t* data, std::int32_t length, std::int32_t accepted);
    // A reply of `received` bytes (0: none came).
    void in(int index, const std::uint8_t* data, std::int32_t received);

private:
    void line(int index, const char* direction, const std::uint8_t* data, std::int32_t bytes, std::uint8_t command,
              bool known);

    Write write_;
    NameOf nameOf_;
    Now now_;
    std::mutex mutex_;
    // The first byte of the last request per device, for naming its replies.
    std::array<int, kMaxDevices> lastCommand_{}; // guarded by mutex_; -1: none yet
};
