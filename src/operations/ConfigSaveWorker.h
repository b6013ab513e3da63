#pragma once
// The Config Save operation: the configuration lines to each writer and the
// read-back check, with their log lines, and the worker's own step.

#include <memory>
#include <string>
#include <vector>

#include "operations/OperationRunner.h"

// Sends the lines (each as a line packet) between CMD_CONFIG_WRITE and CMD_END.
OperationStatus Kesto_ConfigSave(KestoProtocol& protocol, MessageLog& log, int dev,
                                 const std::vector<std::string>& lines);

// Reads writer `dev`'s configuration back and compares it byte for byte with
// `lines` as sent (each followed by CR LF). OS_SUCCESS when equal, with the
// "Verify OK!" line; OS_VERIFY_ERROR when it differs or the writer cannot
// give it (the line names the first differing byte); a transfer that failed
// keeps its USB status.
OperationStatus Kesto_ConfigVerify(KestoProtocol& protocol, MessageLog& log, int dev,
                                   const std::vector<std::string>& lines);

// What every Config Save worker sends: built once, before the first worker
// starts, and never changed while any of them sends it.
struct ConfigSaveJob {
    std::vector<std::string> lines; // without their CR LF
    bool verifyAfterSave = true;    // read the configuration back and compare
};

// The SHA-256 (lower-case hex) of the text the lines make on the writer,
// each followed by CR LF: what a save's result record names.
std::string sentTextSha256(const std::vector<std::string>& lines);

// The Config Save worker's steps: the job's lines to the worker's writer,
// then, if the job asks for it, the read-back check.
OperationMiddle ConfigSaveWorker(std::shared_ptr<const ConfigSaveJob> job);
