/*
 * Turns the arguments after the program name into a CliOptions, or into nullopt with an error
 * text, and supplies the --help text. parseCliArguments walks the arguments once, setting flags
 * and values and collecting positionals. Every option except -h/--help and --version goes through
 * `once`, so a repeat is an error. After the walk, the first positional must be a word in
 * kCommands and the operand count must fit that command; then any option that belongs to a
 * different command is refused. isDay and parseWriterList check the values of --since/--until and
 * --writers as each option is read.
 */
#include "cli/CliOptions.h"

#include <algorithm>
#include <charconv>

#include "transport/UsbTransport.h"

namespace {

// Pairs a command word with its enum value; kCommands is searched in order for an exact match of
// the first positional.
struct CommandName {
    const char* name;
    CliCommand command;
};
constexpr CommandName kCommands[] = {
    {"list", CliCommand::List},
    {"load", CliCommand::Load},
    {"save", CliCommand::Save},
    {"init", CliCommand::Init},
    {"report", CliCommand::Report},
};

// A day as the log files are named: YYYY-MM-DD, a real date.
bool isDay(const std::string& text)
{
    // The shape is checked first (ten characters, dashes at positions 4 and 7), so the three
    // fields read below sit at fixed places.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-')
        return false;
    int y = 0, m = 0, d = 0;
    // Reads the n characters at `at` into `out`; true only when all n of them make up the number,
    // so a field such as "1a" fails.
    auto number = [&](std::size_t at, std::size_t n, int& out) {
        const auto [end, ec] = std::from_chars(text.data() + at, text.data() + at + n, out);
        return ec == std::errc() && end == text.data() + at + n;
    };
    if (!number(0, 4, y) || !number(5, 2, m) || !number(8, 2, d))
        return false;
    // February is listed with 29 days; the return limits day 29 to leap years, so "2023-02-29"
    // fails (2023 % 4 != 0) and "1900-02-29" fails (divisible by 100 but not by 400), while
    // "2000-02-29" passes.
    static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return m >= 1 && m <= 12 && d >= 1 && d <= kDays[m - 1] && (m != 2 || d <= 28 || leap);
}

// "1,4" -> {1, 4}: numbers 1..10, sorted, each once.
bool parseWriterList(const std::string& text, std::vector<int>& out, std::string& error)
{
    // Starts empty so the result holds only this text's numbers; on failure `out` may keep the
    // numbers read before the bad item.
    out.clear();
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        // The item runs up to the next comma, or to the end for the last one; "1,,4" or a trailing
        // "1," gives an empty item, which the check below refuses.
        const std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        int n = 0;
        const auto [end, ec] = std::from_chars(item.data(), item.data() + item.size(), n);
        // Refuses an empty item, one that is not a number, one with characters after the digits
        // ("2x"), and any number outside 1..kMaxDevices.
        if (item.empty() || ec != std::errc() || end != item.data() + item.size() || n < 1 || n > kMaxDevices) {
            error = "--writers takes writer numbers 1.." + std::to_string(kMaxDevices) + " separated by commas, not \""
                + text + "\"";
            return false;
        }
        out.push_back(n);
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    // Sorting first lets unique drop repeats: "4,1,4" becomes {1,4,4} and then {1,4}.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return true;
}

} // namespace

// Two phases: the loop reads options and positionals in any order, then the checks after it need
// the command and therefore run only once every argument has been seen.
std::optional<CliOptions> parseCliArguments(const std::vector<std::string>& args, std::string& error)
{
    CliOptions options;
    std::vector<std::string> positional;
    // These record that an option was present, which its value alone cannot show: an empty writers
    // list also means every writer, and --csv, --since, --until and --dir all set the one report
    // flag.
    bool writersGiven = false;
    bool outputGiven = false;
    bool reportOptionGiven = false; // --since, --until, --dir or --csv

    // Each option counts once: of two --writers or two -o, neither may
    // silently win over the other.
    std::vector<std::string> seen;
    // Names shared by two spellings, such as "-o/--output" or "-y/--yes", make both spellings
    // count as the same option.
    auto once = [&](const std::string& name) {
        if (std::find(seen.begin(), seen.end(), name) != seen.end()) {
            error = name + " is given more than once";
            return false;
        }
        seen.push_back(name);
        return true;
    };

    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // "--name=value" or "--name value".
        auto value = [&](const std::string& name, std::string& out) -> bool {
            // The "--name=value" form applies only when the argument is longer than the name and
            // starts with name + "=". "--dir=" gives an empty value, which nameValue refuses.
            if (arg.size() > name.size() && arg.compare(0, name.size() + 1, name + "=") == 0) {
                out = arg.substr(name.size() + 1);
                return true;
            }
            // The option is the last argument, so there is no value to take.
            if (i + 1 >= args.size()) {
                error = arg + " needs a value";
                return false;
            }
            // The next argument is taken as the value whatever it looks like, and `i` skips past
            // it; "--since --json" therefore reads "--json" as the day and fails isDay.
            out = args[++i];
            return true;
        };
        // A value that names a file or a folder: an empty one would quietly mean another place.
        auto nameValue = [&](const std::string& onceName, const std::string& name, std::string& out,
                             const char* what) {
            // `once` runs first, so a repeated option is reported even when its value is missing.
            if (!once(onceName) || !value(name, out))
                return false;
            if (out.empty()) {
                error = std::string("the ") + what + " name is empty";
                return false;
            }
            return true;
        };
        // Matches only the bare name or name + "=", so an argument such as "--portsX" falls
        // through to the unknown-option branch.
        auto isOption = [&](const std::string& name) {
            return arg == name || (arg.size() > name.size() && arg.compare(0, name.size() + 1, name + "=") == 0);
        };

        // Not passed through `once`, so repeating these options is allowed.
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--version") {
            options.version = true;
        } else if (arg == "--json") {
            if (!once("--json"))
                return std::nullopt;
            options.json = true;
        } else if (arg == "--yes" || arg == "-y") {
            if (!once("-y/--yes"))
                return std::nullopt;
            options.yes = true;
        } else if (arg == "--no-verify") {
            if (!once("--no-verify"))
                return std::nullopt;
            options.noVerify = true;
        } else if (arg == "--auto") {
            if (!once("--auto"))
                return std::nullopt;
            options.autoSave = true;
        } else if (isOption("--ports")) {
            std::string list;
            if (!once("--ports") || !value("--ports", list))
                return std::nullopt;
            options.ports = list;
        } else if (isOption("--writers")) {
            std::string list;
            // The list is parsed straight into options.writers; a bad list stops the parse with
            // parseWriterList's error.
            if (!once("--writers") || !value("--writers", list) || !parseWriterList(list, options.writers, error))
                return std::nullopt;
            writersGiven = true;
        } else if (arg == "-o" || isOption("--output")) {
            // "-o" is accepted only as a separate argument followed by its value; value() then
            // takes the next argument, because "-o" is no longer than the name. "-ofile" ends as
            // an unknown option.
            if (!nameValue("-o/--output", arg == "-o" ? "-o" : "--output", options.outputFile, "output file"))
                return std::nullopt;
            outputGiven = true;
        } else if (isOption("--trace")) {
            if (!nameValue("--trace", "--trace", options.traceFile, "trace file"))
                return std::nullopt;
        } else if (isOption("--since") || isOption("--until")) {
            // Both options share one branch; `day` refers into options, so value() writes the day
            // directly into since or until.
            const bool since = isOption("--since");
            std::string& day = since ? options.since : options.until;
            if (!once(since ? "--since" : "--until") || !value(since ? "--since" : "--until", day))
                return std::nullopt;
            if (!isDay(day)) {
                error = std::string(since ? "--since" : "--until") + " takes a day as YYYY-MM-DD, not \"" + day + "\"";
                return std::nullopt;
            }
            reportOptionGiven = true;
        } else if (isOption("--dir")) {
            if (!nameValue("--dir", "--dir", options.logFolder, "folder"))
                return std::nullopt;
            reportOptionGiven = true;
        } else if (arg == "--csv") {
            if (!once("--csv"))
                return std::nullopt;
            options.csv = true;
            reportOptionGiven = true;
        } else if (arg == "--") {
            // After "--" every remaining argument is positional, even one that starts with '-'.
            positional.insert(positional.end(), args.begin() + std::ptrdiff_t(i) + 1, args.end());
            break;
        } else if (arg.size() > 1 && arg[0] == '-') {
            error = "unknown option " + arg;
            return std::nullopt;
        } else {
            positional.push_back(arg);
        }
    }
    // Help or version returns before any command check, but only if the loop finished; an unknown
    // option or a repeated one has already failed.
    if (options.help || options.version)
        return options;

    if (positional.empty()) {
        error = "no command given";
        return std::nullopt;
    }
    const auto command = std::find_if(std::begin(kCommands), std::end(kCommands),
                                      [&](const CommandName& c) { return positional[0] == c.name; });
    if (command == std::end(kCommands)) {
        error = "unknown command \"" + positional[0] + "\"";
        return std::nullopt;
    }
    options.command = command->command;
    // Operands are the positionals after the command word: save needs exactly one, every other
    // command needs none, so "save a.ini b.ini" and "list x" are both refused.
    const std::size_t operands = positional.size() - 1;
    const std::size_t wanted = options.command == CliCommand::Save ? 1 : 0;
    if (operands != wanted) {
        error = options.command == CliCommand::Save ? "save takes one configuration file"
                                                    : std::string(command->name) + " takes no file";
        return std::nullopt;
    }
    if (options.command == CliCommand::Save)
        options.configFile = positional[1];

    // Options that belong to one command only are refused elsewhere, so that
    // a mistyped command line never does something else than was meant.
    if (writersGiven && options.command != CliCommand::Save && options.command != CliCommand::Init) {
        // These checks come after the loop because an option may stand before the command word.
        error = "--writers is for save and init";
        return std::nullopt;
    }
    if (outputGiven && options.command != CliCommand::Load) {
        error = "-o is for load";
        return std::nullopt;
    }
    if (options.yes && options.command != CliCommand::Init) {
        error = "--yes is for init";
        return std::nullopt;
    }
    if (options.noVerify && options.command != CliCommand::Save) {
        error = "--no-verify is for save";
        return std::nullopt;
    }
    if (options.autoSave && options.command != CliCommand::Save) {
        error = "--auto is for save";
        return std::nullopt;
    }
    // The writers are the ones plugged in from now on: no number names them yet.
    if (options.autoSave && writersGiven) {
        error = "--auto saves every writer plugged in; it takes no --writers";
        return std::nullopt;
    }
    // --ports is set only by its option; since --auto is already tied to save, this also limits
    // --ports to save --auto.
    if (options.ports && !options.autoSave) {
        error = "--ports is for save --auto";
        return std::nullopt;
    }
    if (reportOptionGiven && options.command != CliCommand::Report) {
        error = "--since, --until, --dir and --csv are for report";
        return std::nullopt;
    }
    if (options.command == CliCommand::Report) {
        // --json is a general option, so it is refused only together with --csv.
        if (options.csv && options.json) {
            error = "report prints --json or --csv, not both";
            return std::nullopt;
        }
        // --trace is refused only here; every other command accepts it.
        if (!options.traceFile.empty()) {
            error = "--trace is for the commands that talk to writers";
            return std::nullopt;
        }
        // Days as YYYY-MM-DD compare as texts.
        if (!options.since.empty() && !options.until.empty() && options.since > options.until) {
            error = "--since " + options.since + " is after --until " + options.until;
            return std::nullopt;
        }
    }
    return options;
}

std::string cliUsage()
{
    return "Usage: vren-kesto [--json] [--trace FILE] COMMAND [OPTIONS]\n"
           "\n"
           "Prepares VREN Kesto writers (USB 2F1A:0018) without the window.\n"
           "\n"
           "Commands:\n"
           "  list                      one line per writer: number, USB location, contact,\n"
           "                            identification, firmware version (tab-separated)\n"
           "  load [-o FILE]            Config Load from writer 1: its config.ini (bytes\n"
           "                            unchanged) to FILE or standard output; the stored\n"
           "                            file names on standard error\n"
           "  save FILE [--writers L]   Config Save of the config.ini in FILE to every\n"
           "                            listed writer, or to those in L; FILE is checked\n"
           "                            first and nothing is written when it would not load;\n"
           "                            each writer's configuration is read back and compared\n"
           "  save FILE --auto          Auto Save: waits for writers and saves each one as it\n"
           "                            is plugged in (none at the start is normal); one\n"
           "                            result line per writer as it finishes. The first\n"
           "                            Ctrl-C or SIGTERM takes no more writers and lets the\n"
           "                            working ones finish, a second stops them after their\n"
           "                            current transfer\n"
           "  init [--yes] [--writers L]\n"
           "                            file-system initialization: erases every stored file;\n"
           "                            asks first unless --yes (refused without a terminal)\n"
           "  report [--since DAY] [--until DAY] [--dir FOLDER] [--json|--csv]\n"
           "                            per operation the writers done, OK and failed, then\n"
           "                            each failure, from the day files of the log folder\n"
           "                            (or FOLDER); DAY is YYYY-MM-DD\n"
           "\n"
           "Options:\n"
           "  --json                    one JSON object per writer on standard output\n"
           "                            (load without -o puts the text into it)\n"
           "  --writers L               writer numbers as the log shows them (Dev01 = 1),\n"
           "                            separated by commas, e.g. --writers 1,4\n"
           "  --no-verify               save: no read-back check\n"
           "  --auto                    save: Auto Save on plug-in (see above)\n"
           "  --ports LIST              save --auto: only writers on these USB ports are\n"
           "                            saved, e.g. --ports usb:1-2,usb:1-4 (\"*\": every\n"
           "                            port); others are skipped. Default: the settings\n"
           "                            file's [Station] Ports\n"
           "  -o, --output FILE         load: write the configuration text to FILE\n"
           "  -y, --yes                 init: do not ask\n"
           "  --trace FILE              every transfer with a writer, one line each, to FILE\n"
           "                            (- for standard error)\n"
           "  --csv                     report: comma-separated values\n"
           "  -h, --help                this text\n"
           "  --version                 the program's version\n"
           "\n"
           "The program's log lines go to standard error and to the day's log file.\n"
           "Exit status: 0 every writer succeeded, 1 a writer failed, 2 bad usage, a file\n"
           "that would not load, or no writer connected, 3 the writers cannot be opened.\n";
}
