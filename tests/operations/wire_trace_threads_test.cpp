// The trace of writer traffic, written below the back end: a Config Save on
// three writers at once leaves one line per transfer, and each writer's lines
// are exactly the requests it received and the replies it sent.

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "operations/ConfigSaveWorker.h"
#include "session_rig.h"
#include "transport/WireTrace.h"
#include "writer/KestoWire.h"

namespace {

std::string hexLine(const std::vector<std::uint8_t>& bytes)
{
    std::string out;
    char two[4];
    for (std::uint8_t b : bytes) {
        std::snprintf(two, sizeof two, out.empty() ? "%02X" : " %02X", b);
        out += two;
    }
    return out.empty() ? "-" : out;
}

struct TraceLine {
    std::string direction, bytes, name;
};

class WireTraceThreads : public SessionRig {
protected:
    ~WireTraceThreads() override { session.reset(); }

    std::shared_ptr<WireTrace> recordingTrace()
    {
        return std::make_shared<WireTrace>(
            [this](const std::string& line) {
                std::lock_guard lock(mutex_);
                lines_.push_back(line);
            },
            &kestoCommandName);
    }
    std::vector<std::string> lines() const
    {
        std::lock_guard lock(mutex_);
        return lines_;
    }

    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
    RecordingReport report;
};

TEST_F(WireTraceThreads, ConfigSaveTraceIsWhatEachWriterSawLineForLine)
{
    plugWriters(3);
    start();
    for (const auto& w : writers)
        w->clearWireLog();
    session->deviceTable().setTrace(recordingTrace());

    auto job = std::make_shared<ConfigSaveJob>();
    job->lines = {"[Target]", "Chip=SOLVAN", "Files=2", "a.bin,8", "b.bin,200"};
    ASSERT_NE(session->reopenWriters(), 0);
    ASSERT_TRUE(session->startOperation(Operation::ConfigSave, {0, 1, 2}, ConfigSaveWorker(job), report));
    ASSERT_TRUE(testsupport::waitUntil([&] { return report.finished(); }, 10000));
    ASSERT_TRUE(waitIdle()); // the session ends the operation after its report's last word
    for (int dev = 0; dev < 3; ++dev)
        ASSERT_EQ(report.statusTexts(dev).back(), "Config Save - OK!") << dev;

    static const QRegularExpression format(
        QStringLiteral(R"(^\d{2}:\d{2}:\d{2}\.\d{3} (Dev\d{2}) (OUT|IN) ((?:[0-9A-F]{2}(?: [0-9A-F]{2})*)|-) (\S+)\n$)"));
    std::map<std::string, std::vector<TraceLine>> byWriter;
    for (const std::string& line : lines()) {
        const auto m = format.match(QString::fromStdString(line));
        ASSERT_TRUE(m.hasMatch()) << line;
        byWriter[m.captured(1).toStdString()].push_back(
            {m.captured(2).toStdString(), m.captured(3).toStdString(), m.captured(4).toStdString()});
    }
    ASSERT_EQ(byWriter.size(), 3u);

    for (int dev = 0; dev < 3; ++dev) {
        char name[8];
        std::snprintf(name, sizeof name, "Dev%02d", dev + 1);
        const std::vector<TraceLine>& traced = byWriter[name];
        const auto requests = writers[std::size_t(dev)]->requests();
        const auto replies = writers[std::size_t(dev)]->replies();
        ASSERT_EQ(traced.size(), requests.size() + replies.size()) << name;
        // Every request is answered before the next one goes out, so the
        // writer's own two logs interleave into the order on the wire.
        std::size_t out = 0, in = 0;
        std::string lastRequestName;
        for (const TraceLine& t : traced) {
            if (t.direction == "OUT") {
                ASSERT_LT(out, requests.size()) << name;
                EXPECT_EQ(t.bytes, hexLine(requests[out])) << name << " request " << out;
                lastRequestName = kestoCommandName(requests[out][0]);
                EXPECT_EQ(t.name, lastRequestName);
                ++out;
            } else {
                ASSERT_LT(in, replies.size()) << name;
                EXPECT_EQ(in + 1, out) << name << ": a reply traced before its request";
                EXPECT_EQ(t.bytes, hexLine(replies[in])) << name << " reply " << in;
                EXPECT_EQ(t.name, lastRequestName);
                ++in;
            }
        }
    }
    // The trace names the save's own requests.
    const std::vector<TraceLine>& first = byWriter["Dev01"];
    const auto named = [&](const char* n) {
        return std::count_if(first.begin(), first.end(), [&](const TraceLine& t) { return t.name == n; });
    };
    EXPECT_GT(named("CMD_CONFIG_WRITE"), 0);
    EXPECT_GT(named("CMD_END"), 0);

    // Off again: nothing more is written, however many transfers follow.
    session->deviceTable().setTrace(nullptr);
    const std::size_t traced = lines().size();
    report.clear();
    ASSERT_NE(session->reopenWriters(), 0);
    ASSERT_TRUE(session->startOperation(Operation::ConfigSave, {0}, ConfigSaveWorker(job), report));
    ASSERT_TRUE(testsupport::waitUntil([&] { return report.finished(); }, 10000));
    ASSERT_TRUE(waitIdle()); // the session ends the operation after its report's last word
    EXPECT_EQ(lines().size(), traced);
}

// What a transfer that moved nothing, or a code the writer does not know,
// looks like in the trace.
TEST(WireTrace, LinesOfUnusualTransfers)
{
    std::vector<std::string> lines;
    WireTrace trace([&](const std::string& l) { lines.push_back(l); }, &kestoCommandName,
                    [] { return QTime(9, 5, 7, 42); });
    const std::uint8_t request[] = {CMD_CONFIG_WRITE, 0x10, 0x00};
    const std::uint8_t reply[] = {CMD_CONFIG_WRITE, RS_OK, 0x01, 0x00, 0x00, 0x00};
    const std::uint8_t unknown[] = {0x5A};

    trace.in(0, reply, 2);               // before any request
    trace.out(4, request, 3, 0);         // the writer took nothing
    trace.in(4, reply, 0);               // no reply came
    trace.out(4, request, 3, 2);         // part of it
    trace.in(4, reply, 6);
    trace.out(9, unknown, 1, 1);
    trace.out(10, request, 3, 3);        // no such writer: no line

    EXPECT_EQ(lines, (std::vector<std::string>{
                         "09:05:07.042 Dev01 IN B6 00 ?\n",
                         "09:05:07.042 Dev05 OUT - CMD_CONFIG_WRITE\n",
                         "09:05:07.042 Dev05 IN - CMD_CONFIG_WRITE\n",
                         "09:05:07.042 Dev05 OUT B6 10 CMD_CONFIG_WRITE\n",
                         "09:05:07.042 Dev05 IN B6 00 01 00 00 00 CMD_CONFIG_WRITE\n",
                         "09:05:07.042 Dev10 OUT 5A CMD_0x5A?\n",
                     }));
}

} // namespace
