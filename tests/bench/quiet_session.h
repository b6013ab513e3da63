#pragma once
// A writer session's surroundings that show nothing: a log, boxes and a
// writer list for benchmarks, whose output would only cost time.

#include <string>
#include <vector>

#include "core/MessageBoxes.h"
#include "core/MessageLog.h"
#include "operations/WriterSession.h"

class QuietLog : public MessageLog {
protected:
    void append(Rgb, std::string) override {}
};
class QuietBoxes : public MessageBoxes {
public:
    void information(const std::string&) override {}
    bool askYesNo(const std::string&, const std::string&) override { return false; }
};
class NoList : public WriterListView {
public:
    void showWriters(const std::vector<WriterRecord>&) override {}
    void showWriter(int, const WriterRecord&) override {}
};
