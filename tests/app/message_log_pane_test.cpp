/*
 * Tests MessageLogPane, a read-only log view in which each LogText or LogColored call appends
 * printf-style text in one colour. Line ends become line breaks, and logged bytes are decoded from
 * a code page and cut at 1999. New text always goes to the end without moving the user's
 * selection, and lines older than kMaxLines are dropped. linesOf splits the document into lines of
 * colour runs, and expectPlainRun checks one run at a time.
 */
#include "widgets/MessageLogPane.h"

#include "pane_contents.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

#include <string>

#include <gtest/gtest.h>

namespace {

using testsupport::linesOf;
using testsupport::Run;

// Checks one run: its text, its colour (printed in hex on failure) and that it carries no bold,
// italic or underline.
void expectPlainRun(const Run& run, const QString& text, Rgb color)
{
    EXPECT_EQ(run.text, text);
    EXPECT_EQ(run.color, color) << std::hex << run.color;
    EXPECT_FALSE(run.bold);
    EXPECT_FALSE(run.italic);
    EXPECT_FALSE(run.underline);
}

// LogText uses the plain text colour. Two appends without a line end between them share one line
// as two runs, one per colour.
TEST(MessageLogPane, EachAppendHasItsOwnColour)
{
    MessageLogPane pane;
    pane.LogColored(kLogDeviceChangeColor, "Dev%02d arrived\r\n", 1);
    pane.LogText("Dev%02d ready\r\n", 1);
    pane.LogColored(kLogErrorColor, "Dev%02d: ", 2);
    pane.LogText("Config Save - OK!\r\n");

    const auto lines = linesOf(*pane.document());
    ASSERT_EQ(lines.size(), 4u); // the last line is the empty one after "\r\n"
    ASSERT_EQ(lines[0].size(), 1u);
    // The expected values pin the colours: the device-change colour is rgb(0, 0, 139), the plain
    // text colour rgb(0, 128, 255) and the error colour rgb(199, 21, 133).
    expectPlainRun(lines[0][0], QStringLiteral("Dev01 arrived"), rgb(0, 0, 139));
    ASSERT_EQ(lines[1].size(), 1u);
    expectPlainRun(lines[1][0], QStringLiteral("Dev01 ready"), rgb(0, 128, 255));
    ASSERT_EQ(lines[2].size(), 2u);
    expectPlainRun(lines[2][0], QStringLiteral("Dev02: "), rgb(199, 21, 133));
    expectPlainRun(lines[2][1], QStringLiteral("Config Save - OK!"), rgb(0, 128, 255));
    EXPECT_TRUE(lines[3].empty());
}

// What the pane shows for the bytes a caller logs.
TEST(MessageLogPane, ShowsCodePageTextWithWindowsLineEnds)
{
    // A CR LF pair is one break and a following lone LF is another, so "\r\n\n" shows as two
    // breaks. The cut is by bytes: 1998 'x' plus the lead byte of the first two-byte character
    // make 1999, and that lone lead byte decodes to one replacement character.
    const struct {
        const char* name;
        std::string logged;
        QString shown;
    } cases[] = {
        {"marks", "\xA2\xD1 Dev01 JTAG\r\n\xA1\xDA" "Dev01: Finish!\r\n\n",
         QString::fromUtf8("☞ Dev01 JTAG\n★Dev01: Finish!\n\n")},
        {"lone CR and tab", "a\rb\tc", QStringLiteral("a\nb\tc")},
        {"2500 characters show 1999", std::string(2500, 'x'), QString(1999, QLatin1Char('x'))},
        {"cut inside a double-byte character", std::string(1998, 'x') + "\xC7\xD1\xB1\xDB",
         QString(1998, QLatin1Char('x')) + QChar(QChar::ReplacementCharacter)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MessageLogPane pane;
        // The bytes go through "%s" so that nothing in them is read as a format directive.
        pane.LogText("%s", c.logged.c_str());
        EXPECT_EQ(pane.toPlainText(), c.shown);
    }
}

TEST(MessageLogPane, TextGoesToTheEndPastTheUsersSelection)
{
    MessageLogPane pane;
    pane.resize(300, 120);
    pane.show();
    pane.LogText("first line\r\n");
    pane.LogColored(kLogErrorColor, "selected line\r\n");
    pane.LogText("third line\r\n");

    // The user selects "selected" in the middle of the pane.
    QTextCursor selection(pane.document());
    // "first line" plus its break is 11 characters, so positions 11 to 19 cover exactly "selected"
    // on the second line.
    selection.setPosition(11);
    selection.setPosition(19, QTextCursor::KeepAnchor);
    pane.setTextCursor(selection);
    ASSERT_EQ(pane.textCursor().selectedText(), QStringLiteral("selected"));

    // Thirty more lines overflow the 120-pixel-high pane, so the vertical scroll bar gets a range
    // to check against.
    for (int i = 0; i < 30; ++i)
        pane.LogColored(kLogDeviceChangeColor, "appended %d\r\n", i);

    EXPECT_EQ(pane.textCursor().selectedText(), QStringLiteral("selected"));
    const auto lines = linesOf(*pane.document());
    // 34 lines: the first 3, the 30 appended and the empty line after the last break.
    ASSERT_EQ(lines.size(), 34u);
    ASSERT_EQ(lines[1].size(), 1u);
    expectPlainRun(lines[1][0], QStringLiteral("selected line"), kLogErrorColor);
    ASSERT_EQ(lines[32].size(), 1u);
    expectPlainRun(lines[32][0], QStringLiteral("appended 29"), kLogDeviceChangeColor);

    // The view follows the log, not the selection.
    EXPECT_GT(pane.verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(pane.verticalScrollBar()->value(), pane.verticalScrollBar()->maximum());
}

// The selection runs from position 4, just after "one" and its break, to the end, and it must not
// take in text appended after it. The appended text has another colour, so it lands as a second
// run on the same line.
TEST(MessageLogPane, SelectionUpToTheEndDoesNotGrowOverNewText)
{
    MessageLogPane pane;
    pane.LogText("one\r\ntwo");
    QTextCursor selection(pane.document());
    selection.setPosition(4);
    selection.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    pane.setTextCursor(selection);

    pane.LogColored(kLogErrorColor, " three\r\n");

    EXPECT_EQ(pane.textCursor().selectedText(), QStringLiteral("two"));
    const auto lines = linesOf(*pane.document());
    ASSERT_EQ(lines[1].size(), 2u);
    expectPlainRun(lines[1][0], QStringLiteral("two"), kLogTextColor);
    expectPlainRun(lines[1][1], QStringLiteral(" three"), kLogErrorColor);
}

TEST(MessageLogPane, LongLinesScrollSidewaysInsteadOfWrapping)
{
    MessageLogPane pane;
    pane.resize(200, 100);
    pane.show();
    pane.LogText("%s\r\n", std::string(300, 'w').c_str());

    // Two lines: the single 300-character line, left unwrapped, and the empty one after its break.
    EXPECT_EQ(pane.document()->lineCount(), 2);
    EXPECT_GT(pane.horizontalScrollBar()->maximum(), 0);
    EXPECT_TRUE(pane.isReadOnly());
}

// A day on the line must not keep every line in memory: the oldest go, the
// newest stay whole, and a user's selection keeps its text while it lasts.
TEST(MessageLogPane, KeepsOnlyTheLatestLinesAndTheSelectionOnItsText)
{
    MessageLogPane pane;
    const int total = MessageLogPane::kMaxLines + 250;
    pane.LogText("line %d\r\n", 0);
    pane.LogText("line %d\r\n", 1);
    for (int i = 2; i < 400; ++i)
        pane.LogColored(i % 2 ? kLogErrorColor : kLogTextColor, "line %d\r\n", i);
    // The user selects "line 300".
    const QTextBlock block = pane.document()->findBlockByNumber(300);
    QTextCursor selection(pane.document());
    selection.setPosition(block.position());
    // block.length() counts the block separator, so the minus one keeps the line break out of the
    // selection.
    selection.setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
    pane.setTextCursor(selection);
    ASSERT_EQ(pane.textCursor().selectedText(), QStringLiteral("line 300"));

    for (int i = 400; i < total; ++i)
        pane.LogColored(i % 2 ? kLogErrorColor : kLogTextColor, "line %d\r\n", i);

    const auto lines = linesOf(*pane.document());
    ASSERT_EQ(lines.size(), std::size_t(MessageLogPane::kMaxLines) + 1) << "the lines and the empty one after them";
    ASSERT_EQ(lines.front().size(), 1u);
    expectPlainRun(lines.front()[0], QString("line %1").arg(total - MessageLogPane::kMaxLines), kLogTextColor);
    ASSERT_EQ(lines[lines.size() - 2].size(), 1u);
    expectPlainRun(lines[lines.size() - 2][0], QString("line %1").arg(total - 1), kLogErrorColor);
    EXPECT_TRUE(lines.back().empty());
    EXPECT_EQ(pane.textCursor().selectedText(), QStringLiteral("line 300"));

    // Once its line has gone too, nothing is left selected.
    for (int i = total; i < total + 300; ++i)
        pane.LogText("line %d\r\n", i);
    EXPECT_EQ(pane.document()->blockCount(), MessageLogPane::kMaxLines + 1);
    EXPECT_EQ(pane.textCursor().selectedText(), QString());
}

} // namespace
