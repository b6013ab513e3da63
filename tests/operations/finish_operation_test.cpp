// The common finish: status cell texts, finish lines and their colours for
// every status of the three operations, and the controls each worker gives
// back; and the finish's steps through the transport and the report.

#include <gtest/gtest.h>

#include "EmulatedTransport.h"
#include "operations/FinishOperation.h"
#include "recording.h"

namespace {

// Every finish line is blue on OS_EXIT_OK and on the "Finish!" line; every other status in the
// table is red, including OS_SUCCESS and the unknown value 0x1234.
constexpr Rgb kBlue = rgb(0, 128, 255);
constexpr Rgb kRed = rgb(199, 21, 133);

// One expected finish: the status cell text, the log line for device index 2 (shown as "Dev03",
// the index plus one in two digits) and the line's colour.
struct FinishCase {
    Operation operation;
    OperationStatus status;
    const char* cell;
    const char* line; // for device index 2
    Rgb color;
};

// Only OS_EXIT_OK gives a cell naming the operation, while its log line says "EXIT Ok!". A status
// the operation does not list falls to the plain "Error!" cell, such as OS_SUCCESS for
// Initialization, OS_CONFIG_WRONG for a load, or 0x1234 for a save.
const FinishCase kFinishCases[] = {
    {Operation::Initialization, OS_WRITE_USB_ERROR, "WriteUSB Error!", "\t +  Dev03: WriteUSB Error! - Kesto Initial\r\n", kRed},
    {Operation::Initialization, OS_READ_USB_ERROR, "ReadUSB Error!", "\t +  Dev03: ReadUSB Error! - Kesto Initial\r\n", kRed},
    {Operation::Initialization, OS_COMM_ERROR, "COMM Error!", "\t +  Dev03: COMM Error! - Kesto Initial\r\n", kRed},
    {Operation::Initialization, OS_EXIT_OK, "Kesto Initial - OK!", "\t +  Dev03: EXIT Ok! - Kesto Initial\r\n", kBlue},
    {Operation::Initialization, OS_SUCCESS, "Error!", "\t +  Dev03: Error! - Kesto Initial\r\n", kRed},
    {Operation::ConfigLoad, OS_WRITE_USB_ERROR, "WriteUSB Error!", "\t +  Dev03: WriteUSB Error! - Config Load\r\n", kRed},
    {Operation::ConfigLoad, OS_READ_USB_ERROR, "ReadUSB Error!", "\t +  Dev03: ReadUSB Error! - Config Load\r\n", kRed},
    {Operation::ConfigLoad, OS_COMM_ERROR, "COMM Error!", "\t +  Dev03: COMM Error! - Config Load\r\n", kRed},
    {Operation::ConfigLoad, OS_EXIT_OK, "Config Load - OK!", "\t +  Dev03: EXIT Ok! - Config Load\r\n", kBlue},
    {Operation::ConfigLoad, OS_CONFIG_WRONG, "Error!", "\t +  Dev03: Error! - Config Load\r\n", kRed},
    {Operation::ConfigSave, OS_WRITE_USB_ERROR, "WriteUSB Error!", "\t +  Dev03: WriteUSB Error! - Config Save\r\n", kRed},
    {Operation::ConfigSave, OS_READ_USB_ERROR, "ReadUSB Error!", "\t +  Dev03: ReadUSB Error! - Config Save\r\n", kRed},
    {Operation::ConfigSave, OS_COMM_ERROR, "COMM Error!", "\t +  Dev03: COMM Error! - Config Save\r\n", kRed},
    {Operation::ConfigSave, OS_VERIFY_ERROR, "Verify Error!", "\t +  Dev03: Verify Error! - Config Save\r\n", kRed},
    {Operation::ConfigSave, OS_EXIT_OK, "Config Save - OK!", "\t +  Dev03: EXIT Ok! - Config Save\r\n", kBlue},
    {Operation::ConfigSave, OperationStatus(0x1234), "Error!", "\t +  Dev03: Error! - Config Save\r\n", kRed},
};

TEST(FinishOperation, EveryStatusOfEveryOperationHasItsCellTextLineAndColour)
{
    for (const FinishCase& c : kFinishCases) {
        // Names the row by operation and status, so a failure inside the loop points at its case.
        SCOPED_TRACE(std::string(operationName(c.operation)) + " " + operationStatusName(c.status));
        EXPECT_EQ(finishStatusText(c.operation, c.status), c.cell);
        EXPECT_EQ(finishLogLine(c.operation, 2, c.status), c.line);
        EXPECT_EQ(finishLogColor(c.status), c.color);
    }
    // Index 9 becomes "Dev10": the number is the index plus one, and a two-digit number gets no
    // extra zero.
    EXPECT_EQ(finishLogLine(Operation::ConfigSave, 9, OS_EXIT_OK), "\t +  Dev10: EXIT Ok! - Config Save\r\n");
}

TEST(FinishOperation, ALogLineAsACauseIsOneLineWithoutItsWriterPrefix)
{
    struct Case {
        const char* line;
        const char* cause;
    };
    // The prefix "\t +  DevNN: " is removed only from the first line, and only when NN are digits.
    // Line ends and the blanks around each line fold into one space, so "\r\n \t   -> R_Data"
    // joins as " -> R_Data". "DevAB" keeps its "+  ", losing only the leading tab, and empty input
    // stays empty.
    const Case cases[] = {
        {"\t +  Dev03: WriteUSB Error! - Config Save\r\n", "WriteUSB Error! - Config Save"},
        {"\t +  Dev10: Kesto_GetFirmwareVersion Error!\r\n \t   -> R_Data(0x0000005A)\r\n",
         "Kesto_GetFirmwareVersion Error! -> R_Data(0x0000005A)"},
        // Blank continuation lines and lone line ends leave no double blanks.
        {"\t +  Dev01: a\r\n\r\n\tb  \n c\r", "a b c"},
        // Only the first line's writer prefix goes; a line without one stays whole.
        {"Failed RegisterDeviceInfo!\r\n", "Failed RegisterDeviceInfo!"},
        {"\t +  Dev02: x\r\n\t +  Dev02: y\r\n", "x +  Dev02: y"},
        {"\t +  DevAB: not a writer\r\n", "+  DevAB: not a writer"},
        {"", ""},
    };
    // Streams the raw line, so a failing case shows its input.
    for (const Case& c : cases)
        EXPECT_EQ(causeOfLogLine(c.line), c.cause) << c.line;
}

TEST(FinishOperation, ControlsGivenBackByEachWorker)
{
    struct Case {
        Operation operation;
        int dev;
        ControlsBack expected;
    };
    // A load or save on index 0 gives back the last two controls as well; a save on any other
    // index gives back only the second, and Initialization only the first, whatever its index.
    const Case cases[] = {
        {Operation::Initialization, 0, {true, false, false, false}},
        {Operation::Initialization, 7, {true, false, false, false}},
        {Operation::ConfigLoad, 0, {false, true, true, true}},
        {Operation::ConfigSave, 0, {false, true, true, true}},
        {Operation::ConfigSave, 1, {false, true, false, false}},
        {Operation::ConfigSave, 9, {false, true, false, false}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(controlsGivenBack(c.operation, c.dev), c.expected) << operationName(c.operation) << " " << c.dev;

    // A save that ran on writers 2 and 5 only never gives back the FAT choice.
    ControlsBack both = controlsGivenBack(Operation::ConfigSave, 2);
    // The `|=` merge shows what a whole operation gives back; indexes 2 and 5 both leave fatVerify
    // false, and only adding index 0 sets fatVerify and crystalRule.
    both |= controlsGivenBack(Operation::ConfigSave, 5);
    EXPECT_FALSE(both.fatVerify);
    both |= controlsGivenBack(Operation::ConfigSave, 0);
    EXPECT_TRUE(both.fatVerify && both.crystalRule);
}

TEST(FinishOperation, ReportsInOrderAndClosesTheWriter)
{
    RecordingLog log;
    RecordingBoxes boxes;
    DeviceTable table;
    EmulatedBus bus;
    bus.plug(std::make_shared<EmulatedWriter>());
    bus.plug(std::make_shared<EmulatedWriter>());
    // Two writers on a 50 ms transfer time-out; the table is shared, so the test can see which
    // entries FinishOperation closes.
    EmulatedTransport backend({table, boxes, log, {}}, bus, std::chrono::milliseconds(50));
    const UsbTransport usb = bindTransport(backend);
    // At least one writer must open, or the open and closed checks below would mean nothing.
    ASSERT_NE(usb.OpenAllDevices(), 0);

    RecordingReport report;
    FinishOperation(Operation::ConfigSave, 1, OS_READ_USB_ERROR, usb, report);
    EXPECT_FALSE(table.isOpen(1));
    EXPECT_TRUE(table.isOpen(0)) << "only its own entry";

    using Event = RecordingReport::Event;
    const auto events = report.events();
    // The order is fixed: the status cell, the red log line, the done event with its status, and
    // then the blue "Finish!" line after the done event.
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].kind, Event::Status);
    EXPECT_EQ(events[0].text, "ReadUSB Error!");
    EXPECT_EQ(events[1].kind, Event::Log);
    EXPECT_EQ(events[1].text, "\t +  Dev02: ReadUSB Error! - Config Save\r\n");
    EXPECT_EQ(events[1].color, kRed);
    EXPECT_EQ(events[2].kind, Event::WriterDone);
    EXPECT_EQ(events[2].status, OS_READ_USB_ERROR);
    EXPECT_EQ(events[3].kind, Event::Log);
    EXPECT_EQ(events[3].text, "\xA1\xDA" "Dev02: Finish!\r\n\n");
    EXPECT_EQ(events[3].color, kBlue);
    // Closes entry 0, which the finish of index 1 left open.
    usb.CloseDevice(0);
}

} // namespace
