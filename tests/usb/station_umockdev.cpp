// "Auto Save on plug-in" end to end: the program's own start (the driven
// configurator) on the real libusb-1.0 back end and udev notifier, with
// writers plugged into the testbed one after another while it runs.

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "line_packets.h"
#include "test_support.h"
#include "umockdev_writers.h"
#include "writer/KestoWire.h"

#ifdef KESTO_DRIVEN_EXE
namespace {

// The configuration file the page opens; the job is the text the page builds from it.
const std::string kStationConfig = "InFlash count : 1\r\n"
                                   "NAND count : 1\r\n"
                                   "-------------------------\r\n"
                                   "file name / target / start sector / faten\r\n"
                                   "boot.bin / I / 8 / 0\r\n"
                                   "app.bin / N / 100 / 1\r\n"
                                   "-------------------------\r\n"
                                   "speed (max=10) : 5\r\n"
                                   "buzzer : on\r\n"
                                   "-------------------------\r\n"
                                   "Target Chip : SOLVAN\r\n"
                                   "Target Board Crystal Val : 11289600\r\n"
                                   "FAT Start Blk : 100\r\n"
                                   "Verify : Enable\r\n"
                                   "Erase : Disable\r\n"
                                   "\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n";

using Request = std::vector<std::uint8_t>;

class StationOnUsbTest : public testing::Test {
protected:
    StationOnUsbTest() : testbed_(umockdev_testbed_new()) {}
    ~StationOnUsbTest() override
    {
        if (program_.state() != QProcess::NotRunning) {
            program_.kill();
            program_.waitForFinished(10000);
        }
        ports_.clear();
        g_object_unref(testbed_);
    }

    void SetUp() override { ASSERT_TRUE(umockdev_in_mock_environment()) << "run under umockdev-wrapper"; }

    // A writer plugged in now; every reply comes `delayMs` late, so that
    // writers plugged one after another work at the same time.
    // `address` also names its port: the testbed's device is "1-<address>".
    UmockdevWriterPort& plug(const std::string& id, ContactMode mode, int delayMs,
                             int address = UmockdevWriterPort::freshAddress())
    {
        auto writer = std::make_shared<EmulatedWriter>(id);
        writer->setContactMode(mode);
        WriterFaults faults;
        faults.replyDelay = std::chrono::milliseconds(delayMs);
        writer->setFaults(faults);
        ports_.push_back(std::make_unique<UmockdevWriterPort>(
            testbed_, UsbPortSetup{1, address, 0x2F1A, 0x0018, false}, writer));
        return *ports_.back();
    }

    // Reads what the program printed so far.
    const std::string& out()
    {
        out_ += program_.readAllStandardOutput().toStdString();
        return out_;
    }
    // For a failure's message: the program stopped, and all it printed (its
    // writer rows, audit records and log).
    std::string stopAndShow()
    {
        if (program_.state() == QProcess::Running) {
            program_.write("stop\n");
            testsupport::waitUntil([&] { return program_.state() == QProcess::NotRunning; }, 30000);
        }
        return out() + "\n--- standard error\n" + program_.readAllStandardError().toStdString();
    }
    bool waitForOut(const std::string& text, int timeoutMs = 30000)
    {
        return testsupport::waitUntil([&] { return out().find(text) != std::string::npos; }, timeoutMs);
    }
    // The part of the output after the line "--- heading" up to the next such line.
    std::string section(const std::string& heading)
    {
        const std::string& all = out();
        const std::size_t at = all.find("--- " + heading + "\n");
        if (at == std::string::npos)
            return {};
        const std::size_t from = at + heading.size() + 5;
        const std::size_t end = all.find("\n--- ", from - 1);
        return all.substr(from, end == std::string::npos ? std::string::npos : end + 1 - from);
    }

    // Starts the driven program with "Auto Save on plug-in" on FILE and `extra` switches.
    void startStation(const QStringList& extra = {})
    {
        QFile file(dir_.filePath(QStringLiteral("station.ini")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(kStationConfig.data(), qint64(kStationConfig.size()));
        file.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment(); // with the testbed's
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        program_.setProcessEnvironment(env);
        program_.start(QStringLiteral(KESTO_DRIVEN_EXE), QStringList{QStringLiteral("--auto-save"), file.fileName()} + extra);
        ASSERT_TRUE(program_.waitForStarted(10000));
    }

    UMockdevTestbed* testbed_;
    std::vector<std::unique_ptr<UmockdevWriterPort>> ports_;
    QTemporaryDir dir_;
    QProcess program_;
    std::string out_;
};

bool answered(const UmockdevWriterPort& port, std::size_t replies)
{
    return port.writer()->replies().size() >= replies;
}

std::size_t countOf(const std::vector<Request>& requests, const Request& r)
{
    return std::size_t(std::count(requests.begin(), requests.end(), r));
}

// Three writers plugged in one after another each get exactly the contact
// check, the common start, the write, its end and the read-back, and store
// the job's text; a JTAG writer plugged in between gets the contact check
// only; a writer pulled out in the middle of its write ends with an error
// row and a record without OK, while the others finish.
TEST_F(StationOnUsbTest, EachWriterPluggedInIsSavedAloneAndAPulledOneFails)
{
    QFile file(dir_.filePath(QStringLiteral("station.ini")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(kStationConfig.data(), qint64(kStationConfig.size()));
    file.close();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment(); // with the testbed's
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program_.setProcessEnvironment(env);
    program_.start(QStringLiteral(KESTO_DRIVEN_EXE), {QStringLiteral("--auto-save"), file.fileName()});
    ASSERT_TRUE(program_.waitForStarted(10000));
    // The page builds the job from the file; the label names the job's hash.
    ASSERT_TRUE(waitForOut(" - OK 0 / Failed 0\n")) << out();
    const std::size_t jobAt = out().find("auto save job: ");
    ASSERT_NE(jobAt, std::string::npos) << out();
    const std::string job = QByteArray::fromHex(QByteArray::fromStdString(
                                                    out().substr(jobAt + 15, out().find('\n', jobAt) - jobAt - 15)))
                                .toStdString();
    ASSERT_FALSE(job.empty());
    const std::string hash = QCryptographicHash::hash(QByteArray::fromStdString(job), QCryptographicHash::Sha256)
                                 .toHex()
                                 .left(12)
                                 .toStdString();
    EXPECT_NE(out().find("auto save: Auto Save " + hash + " - OK 0 / Failed 0\n"), std::string::npos) << out();

    // One after another, each once the one before has answered its contact
    // check, so their rows are Dev01..Dev05 in this order.
    UmockdevWriterPort& first = plug("Station writer A", ContactMode::Normal, 20);
    ASSERT_TRUE(testsupport::waitUntil([&] { return answered(first, 1); }, 10000)) << stopAndShow();
    UmockdevWriterPort& jtag = plug("Station writer JTAG", ContactMode::JtagDown, 0);
    ASSERT_TRUE(testsupport::waitUntil([&] { return answered(jtag, 1); }, 10000)) << stopAndShow();
    UmockdevWriterPort& second = plug("Station writer B", ContactMode::Normal, 20);
    ASSERT_TRUE(testsupport::waitUntil([&] { return answered(second, 1); }, 10000)) << stopAndShow();
    UmockdevWriterPort& pulled = plug("Station writer pulled", ContactMode::Normal, 20);
    ASSERT_TRUE(testsupport::waitUntil([&] { return answered(pulled, 1); }, 10000)) << stopAndShow();
    UmockdevWriterPort& third = plug("Station writer C", ContactMode::Normal, 20);

    // Out in the middle of its lines, while the others still work.
    const std::vector<Request> packets = linePacketsOf(job);
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            const auto r = pulled.writer()->requests();
            return std::find(r.begin(), r.end(), packets[2]) != r.end();
        },
        20000))
        << stopAndShow();
    EXPECT_EQ(countOf(first.writer()->requests(), Request{CMD_CONFIG_READ}), 0u) << "still working";
    pulled.unplug();

    ASSERT_TRUE(waitForOut(" - OK 3 / Failed 1\n", 60000)) << stopAndShow();
    // Exactly these, in this order.
    std::vector<Request> expected = {{CMD_FIRMWARE_VERSION}, {CMD_DEVICE_INFO}, {CMD_FIRMWARE_VERSION},
                                     {CMD_CONFIG_WRITE}};
    expected.insert(expected.end(), packets.begin(), packets.end());
    expected.push_back({CMD_END});
    expected.push_back({CMD_CONFIG_READ});
    for (UmockdevWriterPort* port : {&first, &second, &third}) {
        SCOPED_TRACE(port->writer()->identification());
        // The read-back's request, then "next" until the text is in.
        const std::vector<Request> wire = port->writer()->requests();
        ASSERT_GT(wire.size(), expected.size());
        EXPECT_EQ(std::vector<Request>(wire.begin(), wire.begin() + std::ptrdiff_t(expected.size())), expected);
        EXPECT_TRUE(std::all_of(wire.begin() + std::ptrdiff_t(expected.size()), wire.end(),
                                [](const Request& r) { return r == Request{CMD_NEXT}; }));
        EXPECT_EQ(port->writer()->file(EmulatedWriter::kConfigFileName).value_or(""), job);
        EXPECT_EQ(port->interfacesClaimed(), 0) << "closed when done";
    }
    EXPECT_EQ(jtag.writer()->requests(), std::vector<Request>{{CMD_FIRMWARE_VERSION}});
    EXPECT_EQ(countOf(pulled.writer()->requests(), Request{CMD_END}), 0u);

    program_.write("stop\n");
    ASSERT_TRUE(testsupport::waitUntil([&] { return program_.state() == QProcess::NotRunning; }, 60000)) << out();
    out();
    EXPECT_EQ(program_.exitCode(), 0) << out_;

    const std::string rows = section("rows in Auto Save");
    EXPECT_NE(rows.find("writer 1: Config Save - OK!\n"), std::string::npos) << rows;
    EXPECT_NE(rows.find("writer 2: Kesto Contact - JTAG\n"), std::string::npos) << rows;
    EXPECT_NE(rows.find("writer 3: Config Save - OK!\n"), std::string::npos) << rows;
    EXPECT_TRUE(rows.find("writer 4: WriteUSB Error!\n") != std::string::npos
                || rows.find("writer 4: ReadUSB Error!\n") != std::string::npos)
        << rows;
    EXPECT_NE(rows.find("writer 5: Config Save - OK!\n"), std::string::npos) << rows;

    // A record per writer written, the pulled one without OK; none for the JTAG writer.
    const std::string audit = section("audit");
    for (const char* record : {"RESULT Auto Save Dev01 id=\"Station writer A\"", "RESULT Auto Save Dev03 id=\"Station writer B\"",
                               "RESULT Auto Save Dev05 id=\"Station writer C\""}) {
        const std::size_t at = audit.find(record);
        ASSERT_NE(at, std::string::npos) << record << "\n" << audit;
        EXPECT_NE(audit.find("result=\"Config Save - OK!\"", at), std::string::npos) << audit;
    }
    const std::size_t pulledAt = audit.find("RESULT Auto Save Dev04 id=\"Station writer pulled\"");
    ASSERT_NE(pulledAt, std::string::npos) << audit;
    const std::string pulledRecord = audit.substr(pulledAt, audit.find('\n', pulledAt) - pulledAt);
    EXPECT_EQ(pulledRecord.find("OK!"), std::string::npos) << pulledRecord;
    EXPECT_EQ(audit.find("RESULT Auto Save Dev02 "), std::string::npos) << audit;
    EXPECT_NE(section("log").find("Auto Save: OK 3 / Failed 1"), std::string::npos) << section("log");
}

// Two station ports and writers plugged into three: the writer on the third
// port gets its contact check and nothing else, is shown as skipped and has
// no record, while the writers on the station's ports are saved.
TEST_F(StationOnUsbTest, OnlyWritersOnTheStationsPortsAreSaved)
{
    const int portA = UmockdevWriterPort::freshAddress();
    const int portOther = UmockdevWriterPort::freshAddress();
    const int portB = UmockdevWriterPort::freshAddress();
    const std::string listA = "usb:1-" + std::to_string(portA);
    const std::string listB = "usb:1-" + std::to_string(portB);
    const std::string other = "usb:1-" + std::to_string(portOther);
    startStation({QStringLiteral("--station-ports"), QString::fromStdString(listA + ", " + listB)});
    ASSERT_TRUE(waitForOut(" - OK 0 / Failed 0 / Skipped 0\n")) << stopAndShow();
    const std::size_t jobAt = out().find("auto save job: ");
    ASSERT_NE(jobAt, std::string::npos) << out();
    const std::string job = QByteArray::fromHex(QByteArray::fromStdString(
                                                    out().substr(jobAt + 15, out().find('\n', jobAt) - jobAt - 15)))
                                .toStdString();

    UmockdevWriterPort& a = plug("Station writer A", ContactMode::Normal, 5, portA);
    ASSERT_TRUE(testsupport::waitUntil([&] { return answered(a, 1); }, 10000)) << stopAndShow();
    UmockdevWriterPort& skipped = plug("Writer on another port", ContactMode::Normal, 5, portOther);
    ASSERT_TRUE(testsupport::waitUntil([&] { return answered(skipped, 1); }, 10000)) << stopAndShow();
    UmockdevWriterPort& b = plug("Station writer B", ContactMode::Normal, 5, portB);

    ASSERT_TRUE(waitForOut(" - OK 2 / Failed 0 / Skipped 1\n", 60000)) << stopAndShow();
    EXPECT_EQ(skipped.writer()->requests(), std::vector<Request>{{CMD_FIRMWARE_VERSION}}) << "only its contact check";
    EXPECT_NE(skipped.writer()->file(EmulatedWriter::kConfigFileName).value_or(""), job);
    EXPECT_EQ(skipped.interfacesClaimed(), 0) << "closed when done";
    for (UmockdevWriterPort* port : {&a, &b}) {
        SCOPED_TRACE(port->writer()->identification());
        EXPECT_EQ(port->writer()->file(EmulatedWriter::kConfigFileName).value_or(""), job);
    }

    program_.write("stop\n");
    ASSERT_TRUE(testsupport::waitUntil([&] { return program_.state() == QProcess::NotRunning; }, 60000)) << out();
    out();
    EXPECT_EQ(program_.exitCode(), 0) << out_;
    const std::string rows = section("rows in Auto Save");
    EXPECT_NE(rows.find("writer 2: Skipped: not a station port\n"), std::string::npos) << rows;
    const std::string audit = section("audit");
    EXPECT_NE(audit.find("RESULT Auto Save Dev01 "), std::string::npos) << audit;
    EXPECT_NE(audit.find("RESULT Auto Save Dev03 "), std::string::npos) << audit;
    EXPECT_EQ(audit.find("RESULT Auto Save Dev02 "), std::string::npos) << audit;
    const std::string log = section("log");
    EXPECT_NE(log.find("Station ports: " + listA + ", " + listB), std::string::npos) << log;
    EXPECT_NE(log.find("Dev02: " + other + " is not a station port: left alone."), std::string::npos) << log;
    EXPECT_NE(log.find("Auto Save: OK 2 / Failed 0 / Skipped 1"), std::string::npos) << log;
}

} // namespace
#endif
