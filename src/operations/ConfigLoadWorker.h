#pragma once
// The Config Load operation (writer 1 only): the name list and the
// configuration text with their log lines, and the worker's own step.

#include <functional>
#include <string>
#include <vector>

#include "config/ConfigText.h"
#include "config/TargetSettings.h"
#include "operations/OperationRunner.h"

// The name list with its log lines. `out` holds the names as received.
OperationStatus Kesto_FileNameLoad(KestoProtocol& protocol, MessageLog& log, int dev, FileNameList& out);

// Reads the configuration text and parses it into `configText`, `settings`
// and `targetEntries` (which keep what they held where the text says
// nothing). OS_CONFIG_WRONG for an empty or malformed text. `rawText`, when
// given, receives the text as read, whether it parses or not.
OperationStatus Kesto_ConfigLoad(KestoProtocol& protocol, MessageLog& log, int dev, ConfigText& configText,
                                 TargetSettings& settings, std::vector<TargetFileEntry>& targetEntries,
                                 std::string* rawText = nullptr);

// True for the name the writer keeps its configuration under: the first ten
// characters are "config.ini" (so a backup "config.ini.bak" counts too).
bool isConfigFileName(const std::string& name);

// What a Config Load hands back to the page, which fills itself from it.
struct ConfigLoadResult {
    std::vector<std::string> names; // stored names, in the writer's order (bytes as sent)
    bool loaded = false;            // a configuration was read and taken
    std::string text;               // only when loaded: the configuration text as the writer sent it
    // Only when loaded: what the configuration said.
    ConfigText configText;
    TargetSettings settings;
    std::vector<TargetFileEntry> targetEntries;
};

// What the Config Load worker starts from, copied from the page: the parse
// keeps the page's values where the text says nothing.
struct ConfigLoadJob {
    ConfigText configText;
    TargetSettings settings;
};

// The Config Load worker's steps (writer 1 only): the name list, the
// configuration file, its text. `deliver` gets the result on the worker's
// thread, before the finish; it does not run when the load fails.
OperationMiddle ConfigLoadWorker(ConfigLoadJob job, std::function<void(ConfigLoadResult)> deliver);
