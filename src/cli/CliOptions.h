#pragma once
// The command line of vren-kesto: what to do, to which writers, and how to
// report it.

#include <optional>
#include <string>
#include <vector>

enum class CliCommand { None, List, Load, Save, Init, Report };

struct CliOptions {
    CliCommand command = CliCommand::None;
    bool help = false;
    bool version = false;
    bool json = false;     // one JSON object per writer on standard output
    bool yes = false;      // init: no question asked
    bool noVerify = false; // save: no read-back check
    // save: station mode. Waits for writers to be plugged in and saves each
    // one as it comes, until a signal ends it.
    bool autoSave = false;
    // save --auto: the station's ports, as the settings' "Station" "Ports"
    // (checked when the mode starts); unset: the settings file decides.
    std::optional<std::string> ports;
    std::string outputFile; // load: where the configuration text goes (empty: standard output)
    std::string configFile; // save: the config.ini to send
    // Writer numbers as the log shows them (Dev01 = 1), ascending, each once;
    // empty: every listed writer.
    std::vector<int> writers;
    // Every transfer with a writer, one line each, to this file ("-":
    // standard error); empty: none.
    std::string traceFile;

    // report: the day files from `since` to `until` (YYYY-MM-DD, both
    // included; empty: no bound) in `logFolder` (empty: the user's).
    std::string since;
    std::string until;
    std::string logFolder;
    bool csv = false;
};

// Reads the arguments after the program name. Options may stand before or
// after the command; each at most once. On bad usage: nullopt, with `error`
// saying why.
std::optional<CliOptions> parseCliArguments(const std::vector<std::string>& args, std::string& error);

// The text of --help.
std::string cliUsage();
