// The command line of vren-kesto: what is taken, and what is refused before
// any writer is touched.

#include <gtest/gtest.h>

#include "cli/CliOptions.h"

namespace {

// One accepted argument list with the values its parse must yield. file is compared with
// configFile for save and with outputFile otherwise.
struct Accepted {
    std::vector<std::string> args;
    CliCommand command;
    std::vector<int> writers;
    std::string file;   // save's file, or load's -o
    bool json, yes, noVerify;
};

TEST(CliOptions, CommandsWithTheirOptionsInAnyOrder)
{
    // Global options may come before the command. The --writers list comes back sorted with
    // duplicates removed, so "4,1" gives {1, 4} and "2,2,10" gives {2, 10}. "--" ends the options,
    // so "-odd.ini" is read as the file.
    const Accepted cases[] = {
        {{"list"}, CliCommand::List, {}, "", false, false, false},
        {{"--json", "list"}, CliCommand::List, {}, "", true, false, false},
        {{"load", "-o", "a.ini"}, CliCommand::Load, {}, "a.ini", false, false, false},
        {{"load", "--output=b.ini", "--json"}, CliCommand::Load, {}, "b.ini", true, false, false},
        {{"save", "c.ini"}, CliCommand::Save, {}, "c.ini", false, false, false},
        {{"--writers", "4,1", "save", "c.ini", "--no-verify"}, CliCommand::Save, {1, 4}, "c.ini", false, false, true},
        {{"save", "--writers=2,2,10", "--", "-odd.ini"}, CliCommand::Save, {2, 10}, "-odd.ini", false, false, false},
        {{"init", "--yes"}, CliCommand::Init, {}, "", false, true, false},
        {{"init", "-y", "--writers", "3"}, CliCommand::Init, {3}, "", false, true, false},
    };
    for (const Accepted& c : cases) {
        std::string error;
        const auto options = parseCliArguments(c.args, error);
        ASSERT_TRUE(options) << c.args[0] << ": " << error;
        EXPECT_EQ(options->command, c.command);
        EXPECT_EQ(options->writers, c.writers);
        EXPECT_EQ(c.command == CliCommand::Save ? options->configFile : options->outputFile, c.file);
        EXPECT_EQ(options->json, c.json);
        EXPECT_EQ(options->yes, c.yes);
        EXPECT_EQ(options->noVerify, c.noVerify);
    }
}

// Each of these must be refused, and the refusal must come with a non-empty reason.
TEST(CliOptions, BadUsageIsRefusedWithAReason)
{
    // Writer numbers run from 1 to 10, so 0 and 11 fail while 10 above passes. A repeated number
    // inside one list is allowed, but a repeated option is not. Dates must be real calendar days
    // and --since may not be after --until.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"format"},
        {"list", "extra"},
        {"save"},
        {"save", "a.ini", "b.ini"},
        {"save", "a.ini", "--writers"},
        {"save", "a.ini", "--writers", "0"},
        {"save", "a.ini", "--writers", "11"},
        {"save", "a.ini", "--writers", "1,,2"},
        {"save", "a.ini", "--writers", "1x"},
        {"init", "--writers", "-1"},
        {"list", "--writers", "1"}, // options of another command are never ignored
        {"load", "--writers", "1"},
        {"save", "a.ini", "-o", "b.ini"},
        {"save", "a.ini", "--yes"},
        {"init", "--no-verify"},
        {"load", "-o"},
        {"load", "--output="},
        {"list", "--frobnicate"},
        // Of two values neither may silently win.
        {"save", "a.ini", "--writers", "1", "--writers", "2"},
        {"save", "a.ini", "--writers=1", "--writers=1"},
        {"load", "-o", "a.ini", "-o", "b.ini"},
        {"load", "-o", "a.ini", "--output=b.ini"},
        {"--json", "list", "--json"},
        {"init", "-y", "--yes"},
        {"save", "a.ini", "--no-verify", "--no-verify"},
        {"--trace", "a.txt", "save", "a.ini", "--trace=b.txt"},
        {"report", "--since", "2026-12-01", "--since", "2026-12-02"},
        {"report", "--dir", "a", "--dir", "b"},
        {"save", "a.ini", "--trace="},
        {"report", "--since", "2026-13-01"},
        {"report", "--until", "2026-02-29"}, // not a leap year
        {"report", "--since", "26-12-01"},
        {"report", "--since", "2026-12-10", "--until", "2026-12-09"},
        {"report", "--json", "--csv"},
        {"report", "--trace", "t.txt"},
        {"report", "old.log"},
        {"list", "--since", "2026-12-01"},
        {"save", "a.ini", "--csv"},
        {"init", "--dir", "logs"},
        // Auto Save is a save of every writer plugged in from now on.
        {"load", "--auto"},
        {"init", "--yes", "--auto"},
        {"list", "--auto"},
        {"save", "a.ini", "--auto", "--writers", "1"},
        {"--writers=2", "save", "a.ini", "--auto"},
        {"save", "--auto"},
        {"save", "a.ini", "--auto", "--auto"},
        // The station's ports are for Auto Save only.
        {"save", "a.ini", "--ports", "usb:1-2"},
        {"init", "--yes", "--ports=usb:1-2"},
        {"save", "a.ini", "--auto", "--ports"},
        {"save", "a.ini", "--auto", "--ports", "usb:1-2", "--ports", "usb:1-3"},
    };
    for (const auto& args : cases) {
        std::string error;
        // Only the first argument, or "(nothing)", identifies the failing case in the message.
        EXPECT_FALSE(parseCliArguments(args, error)) << (args.empty() ? "(nothing)" : args[0]);
        EXPECT_FALSE(error.empty());
    }
}

TEST(CliOptions, ReportTakesItsDaysFolderAndFormat)
{
    std::string error;
    // 2024-02-29 is accepted because 2024 is a leap year, unlike the refused 2026-02-29.
    auto o = parseCliArguments({"report", "--since", "2024-02-29", "--until=2026-12-31", "--dir", "x", "--csv"}, error);
    ASSERT_TRUE(o) << error;
    EXPECT_EQ(o->command, CliCommand::Report);
    EXPECT_EQ(o->since, "2024-02-29");
    EXPECT_EQ(o->until, "2026-12-31");
    EXPECT_EQ(o->logFolder, "x");
    EXPECT_TRUE(o->csv);

    // The trace file may be given as "-" and before the command.
    o = parseCliArguments({"--trace", "-", "save", "a.ini"}, error);
    ASSERT_TRUE(o) << error;
    EXPECT_EQ(o->traceFile, "-");
}

TEST(CliOptions, AutoSaveIsASaveWithItsFileAndOptions)
{
    std::string error;
    // --auto may come before the command and combines with save's other options.
    auto o = parseCliArguments({"--auto", "save", "a.ini", "--no-verify", "--json"}, error);
    ASSERT_TRUE(o) << error;
    EXPECT_EQ(o->command, CliCommand::Save);
    EXPECT_TRUE(o->autoSave);
    EXPECT_TRUE(o->noVerify);
    EXPECT_TRUE(o->json);
    EXPECT_EQ(o->configFile, "a.ini");
    EXPECT_FALSE(parseCliArguments({"save", "a.ini"}, error)->autoSave);
    // An unset ports option and an empty one differ: unset leaves the choice to the settings file,
    // and empty means every port.
    EXPECT_FALSE(o->ports) << "no --ports: the settings file decides";

    o = parseCliArguments({"save", "a.ini", "--auto", "--ports", " usb:1-2, usb:1-4"}, error);
    ASSERT_TRUE(o) << error;
    // The --ports text is kept exactly as given, spaces included. It is not checked here.
    EXPECT_EQ(o->ports, " usb:1-2, usb:1-4") << "the list is checked when the mode starts";
    o = parseCliArguments({"save", "a.ini", "--auto", "--ports="}, error);
    ASSERT_TRUE(o) << error;
    EXPECT_EQ(o->ports, "") << "empty: every port";
}

TEST(CliOptions, HelpAndVersionNeedNoCommand)
{
    std::string error;
    // Help and version need no command, and -h is still taken after one.
    EXPECT_TRUE(parseCliArguments({"--help"}, error)->help);
    EXPECT_TRUE(parseCliArguments({"save", "-h"}, error)->help);
    EXPECT_TRUE(parseCliArguments({"--version"}, error)->version);
}

} // namespace
