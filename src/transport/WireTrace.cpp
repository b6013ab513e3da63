/*
 * Formats each transfer as one timestamped hex line and hands it to the write function under one
 * mutex. It remembers, per device, the first byte of the last request so that replies can be named
 * after it. toFile builds a trace whose write function appends to a file and flushes after each
 * line.
 */
#include "transport/WireTrace.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

WireTrace::WireTrace(Write write, NameOf nameOf, Now now)
    : write_(std::move(write)), nameOf_(std::move(nameOf)), now_(std::move(now))
{
    if (!now_)
        now_ = [] { return QTime::currentTime(); };
    // -1 means no request yet, so an IN line before any OUT ends in "?".
    lastCommand_.fill(-1);
}

std::shared_ptr<WireTrace> WireTrace::toFile(const std::string& path, NameOf nameOf, std::string& error)
{
    std::FILE* raw = std::fopen(path.c_str(), "ae");
    if (!raw) {
        error = std::strerror(errno);
        return nullptr;
    }
    // The file is owned by the write lambda and closed with fclose once the trace and every copy
    // of the lambda are gone.
    std::shared_ptr<std::FILE> file(raw, &std::fclose);
    // Flushed line by line: a trace is read most when the program did not end well.
    return std::make_shared<WireTrace>(
        [file](const std::string& text) {
            std::fwrite(text.data(), 1, text.size(), file.get());
            std::fflush(file.get());
        },
        std::move(nameOf));
}

void WireTrace::out(int index, const std::uint8_t* data, std::int32_t length, std::int32_t accepted)
{
    if (index < 0 || index >= kMaxDevices || length <= 0)
        return;
    std::lock_guard lock(mutex_);
    // Named after what was asked, even when the writer took none of it.
    lastCommand_[std::size_t(index)] = data[0];
    // Example: an 8-byte request of which 3 were accepted shows 3 bytes; 0 accepted shows "-".
    line(index, "OUT", data, std::min(accepted, length), data[0], true);
}

void WireTrace::in(int index, const std::uint8_t* data, std::int32_t bytes)
{
    if (index < 0 || index >= kMaxDevices)
        return;
    std::lock_guard lock(mutex_);
    const int command = lastCommand_[std::size_t(index)];
    line(index, "IN", data, bytes, std::uint8_t(command), command >= 0);
}

void WireTrace::line(int index, const char* direction, const std::uint8_t* data, std::int32_t bytes,
                     std::uint8_t command, bool known)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text = now_().toString(QStringLiteral("HH:mm:ss.zzz")).toStdString();
    char head[32];
    // Devices are shown 1-based: index 0 prints Dev01.
    std::snprintf(head, sizeof head, " Dev%02d %s ", index + 1, direction);
    text += head;
    if (bytes <= 0)
        text += '-';
    for (std::int32_t i = 0; i < bytes; ++i) {
        if (i > 0)
            text += ' ';
        text += kHex[data[i] >> 4];
        text += kHex[data[i] & 0x0F];
    }
    text += ' ';
    text += known ? nameOf_(command) : std::string("?");
    text += '\n';
    write_(text);
}
