#pragma once
// A configuration file on disk: the text of a writer's "config.ini", byte
// for byte. The Config page and vren-kesto both read and write it here:
// only a regular file of at most what a writer holds is read, it is parsed
// as a Config Load parses, and a write replaces the file whole or not at all.
// Each caller words a refusal itself, naming the file its own way.
//
// Any thread; no state.

#include <QString>

#include <string>
#include <string_view>
#include <vector>

#include "config/ConfigText.h"
#include "config/TargetSettings.h"
#include "writer/KestoWire.h"

struct ConfigFile {
    // What a writer holds at most; a larger file is no configuration text.
    static constexpr qint64 kMaxBytes = kesto::kMaxConfigTextBytes;

    enum class Outcome {
        Parsed,     // read and parsed: `configText`, `settings` and `entries` say what it holds
        TooLarge,   // more than kMaxBytes
        Unreadable, // missing, no regular file, no permission: `problem` says which
        WrongText,  // read, but the parser refused it: `problem` says why
    };
    Outcome outcome = Outcome::Unreadable;
    // Why the file was refused, without its name, e.g. "it is a directory,
    // not a file" or "<configuration> is wrong file!"; empty when parsed.
    QString problem;
    // The file's bytes, whenever it was read (parsed or not).
    std::string text;
    // Its lines without their ends, whenever it was read: a line ends in
    // CR LF as a writer stores it, or in a bare LF (a file edited here).
    std::vector<std::string> lines;
    ConfigText configText;
    TargetSettings settings;
    std::vector<TargetFileEntry> entries;

    bool ok() const { return outcome == Outcome::Parsed; }

    // `text` cut into lines as `lines` says.
    static std::vector<std::string> splitLines(std::string_view text);

    // Reads and parses the file at `path`; the parse sees the lines ended by
    // CR LF, so a file with bare LFs reads as its CR LF twin. The parse starts from
    // `configText` and `settings` and keeps them where the text says nothing.
    static ConfigFile read(const QString& path, ConfigText configText = {}, TargetSettings settings = {});

    // Writes `text` into `path` through a temporary file that replaces the
    // old one only once complete: a failed write leaves an existing file as
    // it was. False (and `problem`, the system's reason) when nothing was written.
    static bool write(const QString& path, std::string_view text, QString& problem);
};
