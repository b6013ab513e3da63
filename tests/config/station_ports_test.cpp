// The station's port list: what is every port, what is a list, and which
// entry refuses it.

#include <gtest/gtest.h>

#include "config/SettingsFile.h"
#include "config/StationPorts.h"

namespace {

// An empty, blank or lone "*" text means every port and gives an empty list. Empty entries between
// commas are skipped and duplicates collapse to one. A single malformed entry refuses the whole
// list. Hub depth: "usb:1-1.1.1.1.1.1.1" has seven numbers after the dash and is taken, while
// eight numbers are refused.
TEST(StationPorts, ParsesTheListOrNamesTheEntryThatRefusesIt)
{
    struct Case {
        const char* text;
        std::vector<std::string> ports; // empty: every port
        const char* bad;                // the refused entry, or null
    };
    const Case cases[] = {
        {"", {}, nullptr},
        {"   ", {}, nullptr},
        {"*", {}, nullptr},
        {" * ", {}, nullptr},
        {"usb:1-2", {"usb:1-2"}, nullptr},
        {"  usb:1-2 ,\tusb:1-4  ", {"usb:1-2", "usb:1-4"}, nullptr},
        {"usb:1-2.3,usb:2-1.4.1", {"usb:1-2.3", "usb:2-1.4.1"}, nullptr},
        {"usb:1-2,,usb:1-3,", {"usb:1-2", "usb:1-3"}, nullptr},
        {"usb:1-2,usb:1-2", {"usb:1-2"}, nullptr},
        {"usb:1-2, usb:1-x, usb:1-4", {}, "usb:1-x"},
        {"usb:1-2, *", {}, "*"},
        {"1-2", {}, "1-2"},
        {"USB:1-2", {}, "USB:1-2"},
        {"usb:1-", {}, "usb:1-"},
        {"usb:-2", {}, "usb:-2"},
        {"usb:1-2.", {}, "usb:1-2."},
        {"usb:1-2..3", {}, "usb:1-2..3"},
        {"usb:1-2 usb:1-3", {}, "usb:1-2 usb:1-3"},
        {"usb:1-1.1.1.1.1.1.1", {"usb:1-1.1.1.1.1.1.1"}, nullptr},
        {"usb:1-1.1.1.1.1.1.1.1", {}, "usb:1-1.1.1.1.1.1.1.1"},
        {"usb:1234-1", {}, "usb:1234-1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const StationPortsParse parse = parseStationPorts(c.text);
        if (c.bad) {
            EXPECT_FALSE(parse.ports);
            EXPECT_EQ(parse.badEntry, c.bad);
            // The problem text quotes the refused entry, so an operator can find it in the file.
            EXPECT_NE(parse.problem().find(std::string("\"") + c.bad + "\""), std::string::npos) << parse.problem();
        } else {
            ASSERT_TRUE(parse.ports);
            EXPECT_EQ(parse.ports->locations, c.ports);
            EXPECT_EQ(parse.problem(), "");
        }
    }
}

TEST(StationPorts, OnlyListedLocationsAreTheStationsAndTheListIsSaidPlainly)
{
    // A default-constructed StationPorts stands for every port.
    const StationPorts every;
    EXPECT_TRUE(every.includes("usb:1-9"));
    EXPECT_EQ(every.describe(), "every port");

    const StationPorts some = *parseStationPorts("usb:1-2, usb:1-4.1").ports;
    EXPECT_TRUE(some.includes("usb:1-2"));
    EXPECT_TRUE(some.includes("usb:1-4.1"));
    // Matching is exact: neither a prefix nor an extension of a listed path counts.
    EXPECT_FALSE(some.includes("usb:1-4")) << "the hub's own port is not the port behind it";
    EXPECT_FALSE(some.includes("usb:1-2.1"));
    EXPECT_FALSE(some.includes("usb:1-3"));
    EXPECT_EQ(some.describe(), "usb:1-2, usb:1-4.1");
}

// The section and key names ignore case, and the quotes around the value are dropped. A ';' is no
// separator, so the whole value becomes one refused entry.
TEST(StationPorts, ReadFromTheSettingsFilesStationSection)
{
    struct Case {
        const char* file;
        bool every;
        const char* bad;
    };
    const Case cases[] = {
        {"[Options]\nVerifyAfterSave=1\n", true, nullptr},
        {"[Station]\n", true, nullptr},
        {"[Station]\nPorts=\n", true, nullptr},
        {"[station]\nports = \"usb:1-2, usb:1-3\"\n", false, nullptr},
        {"[Station]\nPorts=usb:1-2;usb:1-3\n", false, "usb:1-2;usb:1-3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const StationPortsParse parse = readStationPorts(SettingsFile::fromText(c.file));
        if (c.bad) {
            EXPECT_EQ(parse.badEntry, c.bad);
        } else {
            ASSERT_TRUE(parse.ports);
            EXPECT_EQ(parse.ports->everyPort(), c.every);
        }
    }
    // Ten hub paths are longer than a text value may be: the whole list counts.
    std::string ten;
    for (int i = 1; i <= 10; ++i)
        ten += (i > 1 ? ", " : "") + std::string("usb:12-14.13.12.11.10.9.") + std::to_string(i);
    ASSERT_GT(ten.size(), SettingsFile::kMaxTextBytes);
    const StationPortsParse parse = readStationPorts(SettingsFile::fromText("[Station]\nPorts=" + ten + "\n"));
    ASSERT_TRUE(parse.ports);
    EXPECT_EQ(parse.ports->locations.size(), 10u);
}

} // namespace
