#pragma once
// The USB ports a station works on (settings "Station" / "Ports", or the
// tool's --ports): a comma-separated list of USB locations written as the
// program shows them, "usb:BUS-PORT[.PORT...]" such as "usb:1-2.3". Blanks
// around entries are ignored; a missing key, an empty value or "*" mean every
// port. Anything else that is not a USB location refuses the whole list, so a
// typing error never quietly turns a station port into a skipped one.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

class SettingsFile;

struct StationPorts {
    std::vector<std::string> locations; // in the order given; empty: every port

    bool everyPort() const { return locations.empty(); }
    // True when a writer at `location` is the station's to write.
    bool includes(const std::string& location) const;
    // "usb:1-2, usb:1-4" or "every port", as the log and the label's tooltip say it.
    std::string describe() const;
    bool operator==(const StationPorts&) const = default;
};

// True for "usb:", a bus number, "-", and one to seven port numbers joined by ".".
bool isUsbLocation(std::string_view text);

// The list parsed, or the first entry that is not a USB location.
struct StationPortsParse {
    std::optional<StationPorts> ports;
    std::string badEntry; // as written, blanks around it dropped; set when ports is empty
    // The refusal a box or the tool shows, naming the entry.
    std::string problem() const;
};
StationPortsParse parseStationPorts(std::string_view text);

// [Station] Ports of the settings file (every port when the key is missing).
StationPortsParse readStationPorts(const SettingsFile& file);
