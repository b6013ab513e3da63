#pragma once
// The two pages on a writer session over emulated writers, with a host of
// the test's own and no main window: the log and the boxes are recorders,
// the writer list is the session's records, and an operation starts as the
// window starts it (PageHost::runOperation), its report brought to the UI
// thread in order.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "EmulatedTransport.h"
#include "config/SettingsFile.h"
#include "core/CodePage.h"
#include "core/Poster.h"
#include "operations/WriterSession.h"
#include "pages/CTab_ConfigSave.h"
#include "pages/CTab_KestoFormat.h"
#include "pages/PageHost.h"
#include "recording.h"
#include "test_support.h"

class PageRig : public testing::Test {
protected:
    ~PageRig() override { stop(); }

    std::shared_ptr<EmulatedWriter> plug(ContactMode mode = ContactMode::Normal)
    {
        auto writer = std::make_shared<EmulatedWriter>();
        writer->setContactMode(mode);
        bus.plug(writer);
        return writer;
    }

    // The session and both pages on the bus's writers, with an empty log;
    // returns once the first relisting has listed them. The config page
    // takes its first chip, speed and buzzer from the settings file the rig
    // wrote, if any.
    void start()
    {
        stop();
        log.clear();
        session = std::make_unique<WriterSession>(log, boxes, view);
        session->setBackend([this](TransportServices services) -> std::unique_ptr<TransportBackend> {
            return std::make_unique<EmulatedTransport>(std::move(services), bus, timeout);
        });
        host = std::make_unique<Host>(*this);
        configPage = std::make_unique<CTab_ConfigSave>(host.get());
        initPage = std::make_unique<CTab_KestoFormat>(host.get());
        session->RelistWriters();
        EXPECT_TRUE(waitIdle()) << "the first relisting did not end";
        SettingsFile settings;
        if (QFile::exists(settingsPath()))
            settings = SettingsFile::load(QFile::encodeName(settingsPath()).toStdString());
        configPage->LoadPreviousSettings(settings);
    }

    // Everything goes; the session first, which waits for its workers, since
    // they report to the host and hand results to the pages.
    void stop()
    {
        session.reset();
        configPage.reset();
        initPage.reset();
        host.reset();
    }

    // Until no relisting or operation runs and what they posted has arrived.
    bool waitIdle(int timeoutMs = 5000)
    {
        const bool idle = testsupport::waitUntil([this] {
            return !session->busy() && session->workingWriters() == 0;
        }, timeoutMs);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        return idle;
    }

    QString settingsPath() const { return dir.filePath(QStringLiteral("Config-VREN_Kesto_Configurator.ini")); }
    // Writes the settings file the next start() reads.
    void writeSettingsFile(const QByteArray& contents)
    {
        QFile file(settingsPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(contents);
    }

    // Writer `i`'s row: its status text and its "En" box.
    std::string status(int i) const
    {
        const std::vector<WriterRecord>& writers = session->writers();
        return i >= 0 && std::size_t(i) < writers.size() ? writers[std::size_t(i)].statusText : std::string();
    }
    QStringList statuses() const
    {
        QStringList out;
        for (std::size_t i = 0; i < session->writers().size(); ++i)
            out << fromCodePage(status(int(i)));
        return out;
    }
    // The operator unticks (or ticks) writer `i`'s "En" box.
    void setWriterChecked(int i, bool checked) { session->setWriterEnabled(i, checked); }
    bool writerChecked(int i) const { return session->writers().at(std::size_t(i)).enabled; }

    // The log as the pane shows it: one entry per line, with the colour its
    // line started in.
    std::vector<LogLine> paneLines() const
    {
        std::vector<LogLine> out;
        bool open = false;
        for (const LogLine& piece : log.lines()) {
            std::size_t from = 0;
            while (from < piece.text.size()) {
                const std::size_t nl = piece.text.find('\n', from);
                const std::size_t end = nl == std::string::npos ? piece.text.size() : nl;
                std::string part = piece.text.substr(from, end - from);
                if (!part.empty() && part.back() == '\r')
                    part.pop_back();
                if (!open)
                    out.push_back({piece.color, {}});
                out.back().text += part;
                open = nl == std::string::npos;
                from = nl == std::string::npos ? piece.text.size() : nl + 1;
            }
        }
        std::erase_if(out, [](const LogLine& l) { return l.text.empty(); });
        return out;
    }
    QStringList logLines() const
    {
        QStringList out;
        for (const LogLine& l : paneLines())
            out << fromCodePage(l.text);
        return out;
    }
    bool logHas(const QString& line) const { return logLines().contains(line); }
    bool logHasColored(const QString& line, Rgb color) const
    {
        for (const LogLine& l : paneLines())
            if (fromCodePage(l.text) == line && l.color == color)
                return true;
        return false;
    }

    QTemporaryDir dir;
    RecordingLog log;
    RecordingBoxes boxes;
    EmulatedBus bus;
    std::chrono::milliseconds timeout{80};
    std::string sentSha256; // what the last operation's result records name

    // The host the pages get.
    class Host : public PageHost {
    public:
        explicit Host(PageRig& rig) : rig_(rig), report_(*this) {}

        MessageLog& log() override { return rig_.log; }
        MessageBoxes& boxes() override { return rig_.boxes; }
        WriterSession& session() override { return *rig_.session; }

    protected:
        OperationControls* controlsOf(Operation operation) override
        {
            if (operation == Operation::Initialization)
                return rig_.initPage.get();
            return rig_.configPage.get();
        }
        OperationReport& reportFor(Operation, const std::string& sentSha256) override
        {
            rig_.sentSha256 = sentSha256;
            return report_;
        }

    private:
        // Log lines straight to the recorder; the end to the UI thread.
        class Report : public OperationReport {
        public:
            explicit Report(Host& host) : host_(host) {}
            void writerStatus(int, const std::string&) override {}
            void logLine(Rgb color, const std::string& text) override { host_.rig_.log.LogPreformatted(color, text); }
            void writerDone(Operation, int, OperationStatus) override {}
            void operationDone(Operation operation, const ControlsBack& controls) override
            {
                host_.poster_.post([h = &host_, operation, controls] { h->operationEnded(operation, controls); });
            }

        private:
            Host& host_;
        };

        PageRig& rig_;
        Poster poster_;
        Report report_;
    };

    class NoListView : public WriterListView {
    public:
        void showWriters(const std::vector<WriterRecord>&) override {}
        void showWriter(int, const WriterRecord&) override {}
    } view;

    std::unique_ptr<WriterSession> session;
    std::unique_ptr<Host> host;
    std::unique_ptr<CTab_ConfigSave> configPage;
    std::unique_ptr<CTab_KestoFormat> initPage;
};
