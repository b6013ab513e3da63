/*
 * Reads the [Station] Ports value, a comma list of USB locations such as "usb:1-2.3", where blank
 * or "*" means no restriction. `parseStationPorts` trims each entry, checks it with
 * `isUsbLocation` and keeps the first of any duplicates. It stops at the first bad entry, leaving
 * `ports` unset and `badEntry` for `problem()` to word. `readStationPorts` takes the raw value,
 * before the text-value cut.
 */
#include "config/StationPorts.h"

#include <algorithm>

#include "config/SettingsFile.h"

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// One to three decimal digits: bus and port numbers are below 256.
bool isSmallNumber(std::string_view s)
{
    // Only the form is checked: "0" and "999" both pass.
    return !s.empty() && s.size() <= 3 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

bool isUsbLocation(std::string_view text)
{
    constexpr std::string_view kPrefix = "usb:";
    if (!text.starts_with(kPrefix))
        return false;
    text.remove_prefix(kPrefix.size());
    const std::size_t dash = text.find('-');
    // For "usb:1-2.3" the bus is "1" and the ports "2.3"; "usb:1-" fails on its empty port.
    if (dash == std::string_view::npos || !isSmallNumber(text.substr(0, dash)))
        return false;
    std::string_view ports = text.substr(dash + 1);
    // USB allows at most seven tiers of ports below the root.
    int count = 0;
    while (true) {
        const std::size_t dot = ports.find('.');
        // An empty piece fails, as does an eighth port.
        if (!isSmallNumber(ports.substr(0, dot)) || ++count > 7)
            return false;
        if (dot == std::string_view::npos)
            return true;
        ports.remove_prefix(dot + 1);
    }
}

bool StationPorts::includes(const std::string& location) const
{
    // Strings compare exactly, so "usb:01-2" does not match "usb:1-2".
    return everyPort() || std::find(locations.begin(), locations.end(), location) != locations.end();
}

std::string StationPorts::describe() const
{
    if (everyPort())
        return "every port";
    std::string text;
    for (const std::string& location : locations)
        text += (text.empty() ? "" : ", ") + location;
    return text;
}

std::string StationPortsParse::problem() const
{
    if (ports)
        return {};
    return "Station ports: \"" + badEntry + "\" is not a USB location (such as usb:1-2 or usb:1-2.3).";
}

StationPortsParse parseStationPorts(std::string_view text)
{
    StationPortsParse parse;
    const std::string_view whole = trimmed(text);
    // Checked on the trimmed whole value, so blanks alone count as empty.
    if (whole.empty() || whole == "*") {
        parse.ports = StationPorts{};
        return parse;
    }
    StationPorts ports;
    while (true) {
        // Each comma piece of the untrimmed text is trimmed on its own; "," alone parses to no
        // locations.
        const std::size_t comma = text.find(',');
        const std::string_view entry = trimmed(text.substr(0, comma));
        // An empty entry ("usb:1-2,,usb:1-3", a comma at the end) names no port.
        if (!entry.empty()) {
            if (!isUsbLocation(entry)) {
                // `ports` stays unset, so `problem()` names this entry.
                parse.badEntry = std::string(entry);
                return parse;
            }
            if (std::find(ports.locations.begin(), ports.locations.end(), entry) == ports.locations.end())
                ports.locations.emplace_back(entry);
        }
        if (comma == std::string_view::npos)
            break;
        text.remove_prefix(comma + 1);
    }
    parse.ports = std::move(ports);
    return parse;
}

StationPortsParse readStationPorts(const SettingsFile& file)
{
    // The raw value: a list of ten hub paths may pass the cut of a text value.
    const std::string* value = file.find("Station", "Ports");
    return parseStationPorts(value ? std::string_view(*value) : std::string_view());
}
