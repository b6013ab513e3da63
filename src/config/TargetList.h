#pragma once
// The target file list's rules that need no widgets: reading and checking
// sector texts, ordering entries and the duplicate-sector check, and the
// list itself (TargetList): its rows, the "En" and "Fat" boxes with their
// header boxes, the counts, the target choice and the order rebuild. The
// Config page shows a TargetList and forwards the user's clicks to it.
// Texts are code-page-949 bytes. UI thread only (no locking).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/TargetSettings.h"

// A Sector No. cell read as a number: leading blanks, an optional sign, then
// digits; 0 without digits. Values beyond 32 bits are held at the nearest end.
std::int32_t readSectorNumber(std::string_view text);

// The edit check of a Sector No. cell: empty (reads as 0), or optional blanks,
// an optional sign and digits with nothing after them, whose value is a
// sector number (0 .. INT32_MAX). Anything else: nullopt.
std::optional<std::int32_t> parseSectorText(std::string_view text);

// Stable: equal sector numbers keep their order.
void sortBySector(std::vector<TargetFileEntry>& entries);

// True when two of the first `count` entries share sector and target.
bool hasDuplicateSectors(const std::vector<TargetFileEntry>& entries, std::size_t count);

class TargetList {
public:
    // A check cell as the list shows it.
    enum Box : int { NoBox = 0, Unchecked = 1, Checked = 2 };

    struct Row {
        bool enabled = false;
        std::int32_t target = kTargetInFlash; // shown while the row is enabled
        Box fat = NoBox;
        std::string sectorText; // what the Sector No. cell shows
        std::string fileName;   // the name's bytes as the writer sent them

        std::int32_t sectorNo() const { return readSectorNumber(sectorText); }
        bool operator==(const Row&) const = default;
    };

    const std::vector<Row>& rows() const { return rows_; }
    int size() const { return int(rows_.size()); }
    bool empty() const { return rows_.empty(); }
    void clear();

    // Appends a row as a writer's configuration lists it: an enabled row
    // shows its target and a Fat box (checked with the FAT flag, which also
    // marks the FAT as taken); a disabled row neither.
    void add(const TargetFileEntry& entry);

    // Orders the rows: enabled InFlash, then enabled NAND, each by sector
    // (equal sectors keep their order), then the disabled ones in their
    // order. Only NAND rows keep a Fat box, and the FAT is taken only by a
    // NAND row; sector texts become their numbers.
    void rebuild();
    // A chip was chosen: the rows keep their order and state, their sector
    // texts become their numbers, and every enabled row shows a Fat box.
    void keepRowsForChip();

    // The user clicked row `row`'s box in "En" or "Fat" (the list toggles it
    // as it shows it; these apply the same toggle and the rules after it).
    void clickEnable(int row);
    void clickFat(int row);
    // The user clicked the header box of "En": with any row unchecked every
    // row becomes an enabled InFlash row, else every row is disabled; no row
    // keeps a Fat box.
    void clickEnableHeader();
    // The user clicked the header box of "Fat": every Fat box takes the
    // header's new state, then at most one NAND row keeps the FAT (the one
    // that had it, else the first that can) with sector 8; a row that lost it
    // gets sector 0.
    void clickFatHeader();
    // A row's Target drop-down picked `target`; every row's Fat box follows.
    void pickTarget(int row, std::int32_t target);
    // An accepted edit of a Sector No. cell.
    void setSectorText(int row, std::string text);

    // The header boxes: checked exactly when every row with a box has it
    // checked (and some row has one), as a click would uncheck them.
    Box enableHeader() const;
    Box fatHeader() const;
    std::int32_t inFlashCount() const;
    std::int32_t nandCount() const;
    // Whether a row has taken the FAT (its Fat box and sector 8).
    std::int32_t fatRowChecked() const { return fatTaken_ ? 1 : 0; }

    // The enabled rows as entries ordered by sector (equal sectors keep the
    // rows' order), and the disabled ones in the rows' order.
    std::vector<TargetFileEntry> enabledEntries() const;
    std::vector<TargetFileEntry> disabledEntries() const;
    // True when no two enabled rows of one target share a sector number.
    bool sectorsUnique() const;
    // The list's part of what a configuration text is built from: the
    // counts and the entries.
    void fillSource(ConfigSource& source) const;

    // The checks a Config Save makes of the list before it touches a writer,
    // in order: rows at all, enabled rows, then (after the rebuild) unique
    // sectors, then whether the configuration text can hold the list and
    // `values` (the page's settings). The source the text is built from
    // comes back with them, made once: what was checked is what is sent.
    struct SaveCheck {
        std::string problem; // the message box text; empty when the save may go on
        ConfigSource source; // complete when the problem is empty
    };
    SaveCheck checkForSave(ConfigSource values);

private:
    bool valid(int row) const { return row >= 0 && row < size(); }

    std::vector<Row> rows_;
    bool fatTaken_ = false;
};
