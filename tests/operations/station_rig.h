#pragma once
// A writer session on the emulated bus with its notifier and an audit log,
// ready to turn station mode on: what the station tests share.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <mutex>

#include "core/AuditLog.h"
#include "operations/StationMode.h"
#include "session_rig.h"

// What the station told, in order (results come on the session's thread).
class RecordingStation : public StationListener {
public:
    void writerResult(const StationResult& result, const StationCounts& counts) override
    {
        std::lock_guard lock(mutex_);
        results_.push_back(result);
        counts_ = counts;
    }
    void stationEnded(const StationCounts& counts) override
    {
        std::lock_guard lock(mutex_);
        ended_ = true;
        counts_ = counts;
    }
    std::vector<StationResult> results() const
    {
        std::lock_guard lock(mutex_);
        return results_;
    }
    std::size_t resultCount() const
    {
        std::lock_guard lock(mutex_);
        return results_.size();
    }
    StationCounts counts() const
    {
        std::lock_guard lock(mutex_);
        return counts_;
    }
    void reset()
    {
        std::lock_guard lock(mutex_);
        results_.clear();
        counts_ = {};
        ended_ = false;
    }
    bool ended() const
    {
        std::lock_guard lock(mutex_);
        return ended_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<StationResult> results_;
    StationCounts counts_;
    bool ended_ = false;
};

// The journal entries of the result records.
class RecordingJournal : public JournalSink {
public:
    void send(const Fields& fields) override
    {
        std::lock_guard lock(mutex_);
        entries_.push_back(fields);
    }
    std::vector<Fields> entries() const
    {
        std::lock_guard lock(mutex_);
        return entries_;
    }
    // The value of `name` in entry `i`.
    std::string field(std::size_t i, const std::string& name) const
    {
        std::lock_guard lock(mutex_);
        for (const auto& [n, v] : entries_.at(i))
            if (n == name)
                return v;
        return {};
    }

private:
    mutable std::mutex mutex_;
    std::vector<Fields> entries_;
};

class StationRig : public SessionRig {
protected:
    // The session goes first: its station refers to the audit log and the listener.
    ~StationRig() override { session.reset(); }

    // The session with the notifier and the audit log, station mode not yet on.
    WriterSession& startWithAudit()
    {
        start(true);
        audit = std::make_unique<AuditLog>(auditDir.path(), AuditLog::Warn{}, AuditLog::Now{}, journal);
        session->setAuditLog(audit.get());
        return *session;
    }
    // Turns station mode on with `lines`; fails the test when refused.
    void stationOn(std::vector<std::string> lines = defaultLines(), bool verify = true)
    {
        job = StationJob::make(std::move(lines), verify);
        ASSERT_EQ(session->startStation(job, &station), "");
    }
    static std::vector<std::string> defaultLines()
    {
        return {"[VREN Kesto]", "InFlash File Count : 1", "1 : 0 : main.bin", "Select Chip : SOLVAN",
                "Download Speed : 3"};
    }
    // The text the job's lines make on a writer.
    std::string jobText() const
    {
        std::string text;
        for (const std::string& line : job->lines)
            text += line + "\r\n";
        return text;
    }
    std::shared_ptr<EmulatedWriter> plugOne(const std::function<void(EmulatedWriter&)>& setUp = {})
    {
        auto w = std::make_shared<EmulatedWriter>("VREN Kesto Writer SN-" + std::to_string(2001 + int(writers.size())));
        if (setUp)
            setUp(*w);
        bus.plug(w);
        writers.push_back(w);
        return w;
    }
    // Everything the audit log holds so far.
    std::string auditFileText() const
    {
        std::string text;
        for (const QString& name : QDir(auditDir.path()).entryList(QDir::Files)) {
            QFile f(auditDir.filePath(name));
            if (f.open(QIODevice::ReadOnly))
                text += f.readAll().toStdString();
        }
        return text;
    }
    bool waitResults(std::size_t n, int timeoutMs = 5000)
    {
        return testsupport::waitUntil([&] { return station.resultCount() >= n; }, timeoutMs);
    }

    QTemporaryDir auditDir;
    std::shared_ptr<RecordingJournal> journal = std::make_shared<RecordingJournal>();
    std::unique_ptr<AuditLog> audit;
    std::shared_ptr<const StationJob> job;
    RecordingStation station;
};
