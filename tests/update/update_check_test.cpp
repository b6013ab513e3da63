// The Program Upgrade Check against a description served on 127.0.0.1: what
// it reports for each state of the program folder, and what it refuses.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "update_rig.h"

namespace {

// The box text when no file needs an upgrade. The refused-names test expects it followed by a
// blank line and then the refusal lines.
const std::string kLatest = "Current Program is the latest.";
// The opening of the question box. Each case's report follows the blank line directly, e.g.
// kQuestion + "[ b.bin ] File - Added\r\n".
const std::string kQuestion = "Current Program is not the latest.\r\nDo you want to upgrade?\r\n\r\n";

// A file written before the check. The name is relative to the program folder and may hold a
// subfolder, as in "sub/x.bin".
struct LocalFile {
    const char* name;
    const char* contents;
};

// One row of the table. Only `what` explains the row to a reader; the generated test names are
// case0, case1, ... by index.
struct CheckCase {
    const char* what;
    // The description as written; the test passes it through hashed() before it is served,
    // together with a signature by the tests' key.
    const char* remote;
    std::vector<LocalFile> files;   // in the program folder
    const char* localDescription;   // the local update.xml; null: none
    std::string report;             // empty: "Current Program is the latest."
};

// The rig's fixture, parameterised by one CheckCase per instantiation.
class UpgradeCheckCases : public UpgradeRig, public testing::WithParamInterface<CheckCase> {};

TEST_P(UpgradeCheckCases, ReportsMissingAndOlderFiles)
{
    const CheckCase& c = GetParam();
    // The one-argument setDescription also serves update.xml.sig, so no case fails on its
    // signature and only the files decide the report.
    server.setDescription(hashed(c.remote));
    for (const LocalFile& f : c.files)
        writeFile(QString::fromUtf8(f.name), f.contents);
    // A null localDescription leaves update.xml absent. That differs from "<update/>": with no
    // local description a missing file gives only "Added", while an empty local list also adds a
    // "Version Up" line.
    if (c.localDescription)
        writeFile(QStringLiteral("update.xml"), c.localDescription);

    const UpgradeOutcome outcome = runCheck();

    // Each run shows exactly one box, whatever the outcome.
    ASSERT_EQ(boxes.shown.size(), 1u);
    const ShownBox& box = boxes.shown[0];
    EXPECT_EQ(box.caption, "< Program Update Check >");
    // An empty report selects the "latest" branch: outcome Latest, and an information box rather
    // than a question.
    if (c.report.empty()) {
        EXPECT_EQ(outcome, UpgradeOutcome::Latest);
        EXPECT_FALSE(box.question);
        EXPECT_EQ(box.text, kLatest);
    } else {
        // A non-empty report makes the box a question. This test never sets boxes.answerYes, and
        // it expects Declined.
        EXPECT_EQ(outcome, UpgradeOutcome::Declined);
        EXPECT_TRUE(box.question);
        EXPECT_EQ(box.text, kQuestion + c.report);
    }
    // The check asks for exactly two paths, the description and then its signature. No file
    // download follows a declined or needless upgrade.
    EXPECT_THAT(server.requests(),
                testing::ElementsAre("/download/VREN_Kesto/update.xml", "/download/VREN_Kesto/update.xml.sig"));
}

// Worked example for the dotted-version rows: "2.10" against "2.9" compares part by part, so 10 >
// 9 and 2.10 is newer, although as text "2.10" sorts before "2.9". A local list holding both 1 and
// 3.0 for "p" satisfies a remote 3, because one entry that is not lower is enough.
INSTANTIATE_TEST_SUITE_P(Table, UpgradeCheckCases, testing::Values(
    CheckCase{"no file elements", "<update><other name='a' version='1'/></update>", {}, nullptr, ""},
    CheckCase{"a file without version or name is skipped",
              "<update><file name='a.bin'/><file version='1'/><file name='' version='1'/></update>", {}, "<update/>", ""},
    CheckCase{"missing and not listed locally: added, then version up",
              "<update><file name='new.bin' version='1.0'/></update>", {}, "<update/>",
              "[ new.bin ] File - Added\r\n[ new.bin ] File - Version Up[ 1.0 ]\r\n"},
    CheckCase{"no local description and every file present",
              "<update><file name='a.bin' version='9'/><file name='b.bin' version='9'/></update>",
              {{"a.bin", "a"}, {"b.bin", "b"}}, nullptr, ""},
    CheckCase{"no local description: only missing files",
              "<update><file name='a.bin' version='9'/><file name='b.bin' version='9'/></update>",
              {{"a.bin", "a"}}, nullptr, "[ b.bin ] File - Added\r\n"},
    CheckCase{"folder/file is looked for in the subfolder",
              "<update><file name='sub/x.bin' version='1'/></update>", {{"sub/x.bin", "x"}}, nullptr, ""},
    CheckCase{"folder/file is not the file of that name at the top",
              "<update><file name='sub/x.bin' version='1'/></update>", {{"x.bin", "x"}}, nullptr,
              "[ sub/x.bin ] File - Added\r\n"},
    CheckCase{"a folder is not the file",
              "<update><file name='sub' version='1'/></update>", {{"sub/x.bin", "x"}}, nullptr,
              "[ sub ] File - Added\r\n"},
    CheckCase{"file elements anywhere in the document, in document order",
              "<a><file name='one' version='1'><b><file name='two' version='2'/></b></file></a>",
              {}, "<update/>",
              "[ one ] File - Added\r\n[ one ] File - Version Up[ 1 ]\r\n"
              "[ two ] File - Added\r\n[ two ] File - Version Up[ 2 ]\r\n"},
    CheckCase{"dotted versions compare as numbers: 2.10 is not older than 2.9",
              "<update><file name='p' version='2.9.9176.9'/></update>", {{"p", "p"}},
              "<update><file name='p' version='2.10.9176.9'/></update>", ""},
    CheckCase{"dotted versions compare as numbers: 2.9 is older than 2.10",
              "<update><file name='p' version='2.10.9176.9'/></update>", {{"p", "p"}},
              "<update><file name='p' version='2.9.9176.9'/></update>",
              "[ p ] File - Version Up[ 2.10.9176.9 ]\r\n"},
    CheckCase{"equal versions, comma-separated",
              "<update><file name='p' version='1,24,9176,46'/></update>", {{"p", "p"}},
              "<update><file name='p' version='1,24,9176,46'/></update>", ""},
    CheckCase{"any local entry of the name with a version not lower counts",
              "<update><file name='p' version='3'/></update>", {{"p", "p"}},
              "<update><file name='p' version='1'/><file name='p' version='3.0'/></update>", ""},
    CheckCase{"a local entry without a version is not up to date",
              "<update><file name='p' version='1'/></update>", {{"p", "p"}},
              "<update><file name='p'/></update>", "[ p ] File - Version Up[ 1 ]\r\n"},
    CheckCase{"names compare exactly",
              "<update><file name='P' version='1'/></update>", {{"P", "p"}},
              "<update><file name='p' version='5'/></update>", "[ P ] File - Version Up[ 1 ]\r\n"},
    CheckCase{"a local description that is not XML adds no version lines",
              "<update><file name='a' version='1'/><file name='b' version='1'/></update>", {{"a", "a"}},
              "<update><file", "[ b ] File - Added\r\n"},
    CheckCase{"an apostrophe in name and version is a character like any other",
              "<update><file name=\"it's.txt\" version=\"1'1\"/></update>", {{"it's.txt", "x"}},
              "<update><file name=\"it's.txt\" version=\"1'1\"/></update>", ""},
    CheckCase{"an apostrophe in a missing file's name",
              "<update><file name=\"it's.txt\" version=\"2\"/></update>", {},
              "<update><file name=\"it's.txt\" version=\"1\"/></update>",
              "[ it's.txt ] File - Added\r\n[ it's.txt ] File - Version Up[ 2 ]\r\n"}),
    [](const testing::TestParamInfo<CheckCase>& info) { return "case" + std::to_string(info.index); });

// Names that would leave the program folder (parent steps, an absolute path, a backslash, a "."
// step, a drive prefix) are listed as refused. With no usable entry left, the outcome is still
// Latest and the box is not a question.
TEST_F(UpgradeRig, RefusedNamesAreReportedAndNeverLookedUp)
{
    // Files the names would reach if they were followed.
    writeFile(QStringLiteral("../x"), "outside");
    // "../x" exists on disk one level above the program folder. It must still be refused, not
    // reported as present.
    server.setDescription(hashed("<update>"
                          "<file name='../x' version='1'/>"
                          "<file name='/etc/hostname' version='1'/>"
                          "<file name='a\\b' version='1'/>"
                          "<file name='sub/../../x' version='1'/>"
                          "<file name='./x' version='1'/>"
                          "<file name='C:/x' version='1'/>"
                          "</update>"));

    // Refusals alone never turn the box into a question.
    EXPECT_EQ(runCheck(), UpgradeOutcome::Latest);

    ASSERT_EQ(boxes.shown.size(), 1u);
    // The refusal lines follow kLatest after a blank line, in document order.
    EXPECT_EQ(lastText(), kLatest + "\r\n\r\n"
                          "[ ../x ] File - Refused: outside the program folder\r\n"
                          "[ /etc/hostname ] File - Refused: outside the program folder\r\n"
                          "[ a\\b ] File - Refused: outside the program folder\r\n"
                          "[ sub/../../x ] File - Refused: outside the program folder\r\n"
                          "[ ./x ] File - Refused: outside the program folder\r\n"
                          "[ C:/x ] File - Refused: outside the program folder\r\n");
}

TEST_F(UpgradeRig, RefusedNamesStandBesideAnUpgradeAndNothingIsWrittenOutside)
{
    // Answering yes lets the check hand the upgrade over, so anything it writes shows up in the
    // file listing.
    boxes.answerYes = true;
    // The snapshot covers everything below the top folder, not only the program folder, so a write
    // through "../evil" would show.
    const QStringList before = filesBelow(top.path());
    server.setDescription(hashed("<update><file name='../evil' version='1'/><file name='good.bin' version='1'/></update>"));

    EXPECT_EQ(runCheck(), UpgradeOutcome::HandedOver);

    // good.bin gets only an "Added" line because there is no local description. The refused name
    // stays in the report beside it.
    EXPECT_EQ(lastText(), kQuestion + "[ ../evil ] File - Refused: outside the program folder\r\n"
                                      "[ good.bin ] File - Added\r\n");
    // Only the updater was written, into the program folder.
    QStringList expected = before;
    expected << QStringLiteral("program/AutoUpdator");
    // Both lists are sorted, so the order in which filesBelow lists files does not matter.
    expected.sort();
    QStringList after = filesBelow(top.path());
    after.sort();
    EXPECT_EQ(after, expected);
}

// Even i gives "f<i>" with a 64-character sha256; odd i gives the refused name "../e<i>". Each of
// the 10000 elements therefore yields one report line.
TEST_F(UpgradeRig, TenThousandFileElementsGiveABoxThatFitsTheScreen)
{
    QByteArray xml = "<update>";
    for (int i = 0; i < 10000; ++i)
        xml += i % 2 ? "<file name='../e" + QByteArray::number(i) + "' version='1'/>"
                     : "<file name='f" + QByteArray::number(i) + "' version='1' sha256='" + QByteArray(64, 'a') + "'/>";
    xml += "</update>";
    // The description stays under the size limit, so it is read and parsed rather than rejected
    // for its size.
    ASSERT_LT(xml.size(), kMaxDescriptionBytes);
    server.setDescription(xml);
    const QStringList before = filesBelow(top.path());

    EXPECT_EQ(runCheck(), UpgradeOutcome::Declined);

    const std::string text = lastText();
    // An rfind at position 0 tests that the text starts with kQuestion.
    ASSERT_EQ(text.rfind(kQuestion, 0), 0u);
    // The newlines are the 3 in kQuestion, then kMaxReportLinesShown report lines, then one
    // summary line.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3 + kMaxReportLinesShown + 1);
    EXPECT_NE(text.find("[ f0 ] File - Added\r\n[ ../e1 ] File - Refused: outside the program folder\r\n"),
              std::string::npos);
    // 10000 report lines minus those shown leave 9970, so this expectation holds only when
    // kMaxReportLinesShown is 30.
    EXPECT_NE(text.find("... and 9970 more line(s)\r\n"), std::string::npos) << text.substr(text.size() - 80);
    // The user declined, so the folder is unchanged.
    EXPECT_EQ(filesBelow(top.path()), before);
}

// At the boundary, exactly kMaxReportLinesShown lines come back whole. One line more is cut to the
// limit plus "... and 1 more line(s)".
TEST_F(UpgradeRig, ShownReportKeepsShortReportsWhole)
{
    std::string lines;
    for (int i = 0; i < kMaxReportLinesShown; ++i)
        lines += "[ f ] File - Added\r\n";
    EXPECT_EQ(shownReport(lines), lines);
    EXPECT_EQ(shownReport(lines + "[ g ] File - Added\r\n"), lines + "... and 1 more line(s)\r\n");
}

} // namespace

namespace {

// While writers work, the check says so under its own caption and asks the
// server nothing: an upgrade handed over now would end the program under them.
TEST_F(UpgradeRig, CheckIsRefusedWhileWritersWork)
{
    // The lambda captures `working` by reference and reads it on every call, so flipping it later
    // changes the answer for the same dialog.
    bool working = true;
    UpgradeCheckEnvironment env = environment();
    env.writersWorking = [&working] { return working; };
    // The dialog is built directly, with a callback that counts how often the main window is
    // closed.
    CAboutDlg about(nullptr, env, [this] { ++mainWindowClosed; });

    EXPECT_EQ(about.OnUpgradeCheck(), UpgradeOutcome::WritersWorking);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].caption, "< Program Update Check >");
    EXPECT_EQ(boxes.shown[0].text,
              "The writers are still working. Check for an upgrade when they have finished.");
    EXPECT_FALSE(boxes.shown[0].question);
    // Beyond the box, nothing happens: no request, no started process, no profile write, no window
    // close.
    EXPECT_TRUE(server.requests().isEmpty()) << "the server was asked";
    EXPECT_TRUE(starts.empty());
    EXPECT_TRUE(profileWrites.empty());
    EXPECT_EQ(mainWindowClosed, 0);

    // Once they have finished the same box asks the server.
    working = false;
    boxes.shown.clear();
    // Only the WritersWorking refusal is ruled out here. The actual outcome depends on the server,
    // which has no description set in this test.
    EXPECT_NE(about.OnUpgradeCheck(), UpgradeOutcome::WritersWorking);
    EXPECT_FALSE(server.requests().isEmpty());
}

} // namespace
