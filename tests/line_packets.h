#pragma once
// The line packets a Config Save sends for a configuration text as the
// writer stores it (lines ended by CR LF), in order. Written out byte by byte
// as the writer expects them, not with the program's own packet builder, so
// that a test comparing against them checks the builder too.

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

inline std::vector<std::vector<std::uint8_t>> linePacketsOf(std::string_view text)
{
    // Request code, then one length byte counting the line and its CR LF
    // (mod 256), the line's bytes, CR LF.
    constexpr std::uint8_t kNextLineRequest = 0x0C;
    std::vector<std::vector<std::uint8_t>> packets;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find("\r\n", start);
        const std::string_view line = text.substr(start, end == std::string_view::npos ? end : end - start);
        std::vector<std::uint8_t> packet{kNextLineRequest, std::uint8_t((line.size() + 2) % 256)};
        packet.insert(packet.end(), line.begin(), line.end());
        packet.push_back(0x0D);
        packet.push_back(0x0A);
        packets.push_back(std::move(packet));
        if (end == std::string_view::npos)
            break;
        start = end + 2;
    }
    return packets;
}
