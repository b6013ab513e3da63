// The target list without widgets: its header boxes and counts, the rules of
// the boxes and the target choice, the order rebuild and the save check with
// the one source it hands on.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "config/ConfigBuilder.h"
#include "config/TargetList.h"

namespace {

using ::testing::ElementsAre;
using B = TargetList::Box;

std::vector<B> fatBoxes(const TargetList& list)
{
    std::vector<B> out;
    for (const TargetList::Row& r : list.rows())
        out.push_back(r.fat);
    return out;
}
std::vector<bool> enabled(const TargetList& list)
{
    std::vector<bool> out;
    for (const TargetList::Row& r : list.rows())
        out.push_back(r.enabled);
    return out;
}
std::vector<std::string> names(const TargetList& list)
{
    std::vector<std::string> out;
    for (const TargetList::Row& r : list.rows())
        out.push_back(r.fileName);
    return out;
}

// An InFlash row, a NAND row carrying the FAT and another NAND row, rebuilt.
TargetList threeRows()
{
    TargetList list;
    list.add({1, "i.bin", 0, kTargetInFlash, 0});
    list.add({1, "n1.bin", 8, kTargetNand, 1});
    list.add({1, "n2.bin", 20, kTargetNand, 0});
    list.rebuild();
    return list;
}

ConfigSource settingsValues()
{
    ConfigSource values;
    values.downloadSpeed = 5;
    values.buzzer = "ON";
    values.chip = "SOLVAN";
    values.crystal = "11289600";
    values.fatVerify = "Enable";
    values.erase = "Disable";
    return values;
}

TEST(TargetList, HeaderBoxesAndCountsFollowTheRows)
{
    struct Case {
        const char* what;
        std::function<void(TargetList&)> change;
        B enableHeader;
        B fatHeader;
        int inFlash;
        int nand;
        int fatRow;
    };
    const Case cases[] = {
        {"as built", [](TargetList&) {}, B::Checked, B::Unchecked, 1, 2, 1},
        {"no rows", [](TargetList& l) { l.clear(); }, B::Unchecked, B::Unchecked, 0, 0, 0},
        {"a NAND row disabled", [](TargetList& l) { l.clickEnable(2); }, B::Unchecked, B::Checked, 1, 1, 1},
        {"the FAT row disabled", [](TargetList& l) { l.clickEnable(1); }, B::Unchecked, B::Unchecked, 1, 1, 0},
        {"disabled, then enabled again as InFlash",
         [](TargetList& l) {
             l.clickEnable(2);
             l.clickEnable(2);
         },
         B::Checked, B::Checked, 2, 1, 1},
        {"the InFlash row made NAND", [](TargetList& l) { l.pickTarget(0, kTargetNand); }, B::Checked, B::Unchecked, 0, 3, 1},
        {"the FAT row made InFlash", [](TargetList& l) { l.pickTarget(1, kTargetInFlash); }, B::Checked, B::Unchecked, 2, 1, 0},
        {"En header with every row checked", [](TargetList& l) { l.clickEnableHeader(); }, B::Unchecked, B::Unchecked, 0, 0, 0},
        {"En header with a row unchecked",
         [](TargetList& l) {
             l.clickEnable(1);
             l.clickEnableHeader();
         },
         B::Checked, B::Unchecked, 3, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TargetList list = threeRows();
        c.change(list);
        EXPECT_EQ(list.enableHeader(), c.enableHeader);
        EXPECT_EQ(list.fatHeader(), c.fatHeader);
        EXPECT_EQ(list.inFlashCount(), c.inFlash);
        EXPECT_EQ(list.nandCount(), c.nand);
        EXPECT_EQ(list.fatRowChecked(), c.fatRow);
    }
}

TEST(TargetList, OneNandRowAtATimeCarriesTheFat)
{
    struct Case {
        const char* what;
        std::function<void(TargetList&)> change;
        std::vector<B> fat;
        std::vector<std::string> sectors;
    };
    const Case cases[] = {
        {"a second FAT row is refused", [](TargetList& l) { l.clickFat(2); }, {B::NoBox, B::Checked, B::Unchecked},
         {"0", "8", "20"}},
        {"given up, the FAT row's sector is 0", [](TargetList& l) { l.clickFat(1); },
         {B::NoBox, B::Unchecked, B::Unchecked}, {"0", "0", "20"}},
        {"given up, another NAND row takes it at sector 8",
         [](TargetList& l) {
             l.clickFat(1);
             l.clickFat(2);
         },
         {B::NoBox, B::Unchecked, B::Checked}, {"0", "0", "8"}},
        {"the header checks all: the FAT row stays the only one",
         [](TargetList& l) {
             l.clickFat(1);
             l.clickFatHeader();
         },
         {B::NoBox, B::Checked, B::Unchecked}, {"0", "8", "20"}},
        {"the header over a FAT row and an unchecked box changes nothing", [](TargetList& l) { l.clickFatHeader(); },
         {B::NoBox, B::Checked, B::Unchecked}, {"0", "8", "20"}},
        {"the header over the FAT row alone gives it up",
         [](TargetList& l) {
             l.clickEnable(2);
             l.clickFatHeader();
         },
         {B::NoBox, B::Unchecked, B::NoBox}, {"0", "0", "20"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TargetList list = threeRows();
        c.change(list);
        EXPECT_EQ(fatBoxes(list), c.fat);
        std::vector<std::string> sectors;
        for (const TargetList::Row& r : list.rows())
            sectors.push_back(r.sectorText);
        EXPECT_EQ(sectors, c.sectors);
    }
}

// The check reorders the rows; what the operator edited stays, and the source
// that comes back is the one the text is built from.
TEST(TargetList, SaveCheckRebuildsWithoutLosingEditsAndHandsOnItsSource)
{
    TargetList list;
    const std::string oddName = "\x81\x20\xFF.bin";
    list.add({1, "late.bin", 500, kTargetInFlash, 0});
    list.add({0, oddName, 0, kTargetInFlash, 0});
    list.add({1, "n.bin", 100, kTargetNand, 0});
    list.add({1, "early.bin", 40, kTargetInFlash, 0});
    list.setSectorText(0, "+12"); // "late.bin" is now the first
    list.clickFat(2);             // "n.bin" takes the FAT: sector 8
    list.clickEnable(3);          // "early.bin" disabled
    const TargetList::SaveCheck check = list.checkForSave(settingsValues());
    ASSERT_EQ(check.problem, "");

    EXPECT_EQ(names(list), (std::vector<std::string>{"late.bin", "n.bin", oddName, "early.bin"}));
    EXPECT_EQ(enabled(list), (std::vector<bool>{true, true, false, false}));
    EXPECT_EQ(list.rows()[0].sectorText, "12");
    EXPECT_EQ(list.rows()[1].sectorText, "8");
    EXPECT_THAT(fatBoxes(list), ElementsAre(B::NoBox, B::Checked, B::NoBox, B::NoBox));

    EXPECT_EQ(check.source.chip, "SOLVAN");
    EXPECT_EQ(check.source.inFlashCount, 1);
    EXPECT_EQ(check.source.nandCount, 1);
    EXPECT_THAT(check.source.targetEntries, ElementsAre(TargetFileEntry{1, "n.bin", 8, kTargetNand, 1},
                                                        TargetFileEntry{1, "late.bin", 12, kTargetInFlash, 0}));
    EXPECT_THAT(check.source.disabledEntries, ElementsAre(TargetFileEntry{0, oddName, 0, kTargetInFlash, 0},
                                                          TargetFileEntry{0, "early.bin", 40, kTargetInFlash, 0}));
    ConfigText text;
    ASSERT_TRUE(BuildConfigText(text, check.source));
    EXPECT_THAT(text.linesToSend(list.size()),
                ::testing::IsSupersetOf({std::string("late.bin / I / 12 / 0"), std::string("n.bin / N / 8 / 1"),
                                         std::string("//early.bin / I / 0 / 40"), std::string("FAT Start Blk : 8")}));
}

TEST(TargetList, SaveCheckSaysWhatStopsASave)
{
    struct Case {
        const char* what;
        std::vector<TargetFileEntry> rows;
        const char* problemStart;
    };
    const Case cases[] = {
        {"no rows", {}, "File for configuration setting does not exist!"},
        {"no enabled row", {{0, "a.bin", 8, kTargetInFlash, 0}}, "Enabled File does not exist!"},
        {"two InFlash rows at 8", {{1, "a.bin", 8, kTargetInFlash, 0}, {1, "b.bin", 8, kTargetInFlash, 0}},
         "Same Sector No. exist!"},
        {"InFlash and NAND at 8", {{1, "a.bin", 8, kTargetInFlash, 0}, {1, "b.bin", 8, kTargetNand, 0}}, ""},
        {"a name too long for its line", {{1, std::string(250, 'n'), 8, kTargetInFlash, 0}},
         "File name is too long for configuration setting!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TargetList list;
        for (const TargetFileEntry& e : c.rows)
            list.add(e);
        const TargetList::SaveCheck check = list.checkForSave(settingsValues());
        EXPECT_THAT(check.problem, ::testing::StartsWith(c.problemStart));
        EXPECT_EQ(check.problem.empty(), std::string(c.problemStart).empty());
    }
}

} // namespace
