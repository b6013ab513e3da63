/*
 * Turns the writer's status and command codes into names for the log, and decodes and encodes the
 * wire layouts. Every reader takes the byte count actually received, clamps it to its buffer, and
 * reports a field as absent, zero or empty when too few bytes came. Fields are read only from
 * offsets inside what was received, never from older buffer contents.
 */
#include "writer/KestoWire.h"

#include <algorithm>
#include <cstring>
#include <cstdio>

const char* operationStatusName(OperationStatus status)
{
    switch (status) {
    case OS_SUCCESS: return "OS_SUCCESS";
    case OS_WRITE_USB_ERROR: return "OS_WRITE_USB_ERROR";
    case OS_READ_USB_ERROR: return "OS_READ_USB_ERROR";
    case OS_COMM_ERROR: return "OS_COMM_ERROR";
    case OS_EXIT_OK: return "OS_EXIT_OK";
    case OS_CONFIG_WRONG: return "OS_CONFIG_WRONG";
    case OS_VERIFY_ERROR: return "OS_VERIFY_ERROR";
    }
    return "unknown status";
}

std::string kestoCommandName(std::uint8_t command)
{
    switch (KestoCommand(command)) {
    case CMD_DEVICE_INFO: return "CMD_DEVICE_INFO";
    case CMD_FIRMWARE_VERSION: return "CMD_FIRMWARE_VERSION";
    case CMD_FS_INITIAL: return "CMD_FS_INITIAL";
    case CMD_CONFIG_READ: return "CMD_CONFIG_READ";
    case CMD_FILE_NAME_LIST: return "CMD_FILE_NAME_LIST";
    case CMD_CONFIG_WRITE: return "CMD_CONFIG_WRITE";
    case CMD_NEXT: return "CMD_NEXT";
    case CMD_END: return "CMD_END";
    }
    // Sixteen bytes hold "CMD_0x", two hex digits, "?" and the ending zero.
    char text[16];
    std::snprintf(text, sizeof text, "CMD_0x%02X?", command);
    return text;
}

namespace kesto {

// Two bytes received give a status and no value; six give both, the value from bytes 2 to 5.
StatusReply parseStatusReply(const std::uint8_t* data, std::size_t received)
{
    StatusReply reply;
    if (received > kReplyStatusOffset) {
        reply.hasStatus = true;
        reply.status = data[kReplyStatusOffset];
    }
    if (received >= kReplyValueOffset + 4) {
        reply.hasValue = true;
        reply.value = readLe32(data + kReplyValueOffset);
    }
    return reply;
}

std::size_t buildLinePacket(std::string_view line, std::uint8_t* out)
{
    // Longer lines are cut to 259 bytes; a 10-byte line gives the length byte 12 and a 14-byte
    // packet.
    const std::size_t n = std::min(line.size(), kMaxConfigLineBytes);
    out[0] = CMD_NEXT;
    // One byte on the wire: lines of 254 bytes or more wrap around.
    out[1] = std::uint8_t((n + 2) % 256);
    std::memcpy(out + 2, line.data(), n);
    out[2 + n] = 0x0D;
    out[3 + n] = 0x0A;
    return n + kLinePacketOverhead;
}

} // namespace kesto

namespace {

// Without a zero byte the whole length becomes the text.
std::string textUpToZero(const std::uint8_t* begin, std::size_t length)
{
    const auto* end = std::find(begin, begin + length, std::uint8_t(0));
    return std::string(reinterpret_cast<const char*>(begin), std::size_t(end - begin));
}

std::size_t clampedLength(int length, std::size_t capacity)
{
    // A zero or negative count gives 0; a count above the buffer is cut to its size.
    return length <= 0 ? 0 : std::min(std::size_t(length), capacity);
}

} // namespace

std::string DeviceInfoText::text() const
{
    return textUpToZero(bytes.data(), clampedLength(length, bytes.size()));
}

std::uint32_t FirmwareVersionReply::programAddress() const
{
    return clampedLength(length, bytes.size()) >= 4 ? kesto::readLe32(bytes.data() + kesto::kVersionAddressOffset) : 0;
}

std::string FirmwareVersionReply::versionText() const
{
    const std::size_t n = clampedLength(length, bytes.size());
    // Four bytes or fewer hold no version text.
    if (n <= kesto::kVersionTextOffset)
        return {};
    return textUpToZero(bytes.data() + kesto::kVersionTextOffset, n - kesto::kVersionTextOffset);
}

std::string FileNameList::name(int i) const
{
    if (i < 0 || i >= count)
        return {};
    const auto& slot = names[std::size_t(i)];
    // The count is capped at the slot's 259 text bytes.
    return std::string(slot.data(), std::min<std::size_t>(lengths[std::size_t(i)], kesto::kMaxFileNameBytes));
}
