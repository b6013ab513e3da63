/*
 * Keeps the target file list's rows and applies the rules behind each click, so the page only
 * shows the result and forwards clicks to it. Each row keeps its sector as the text its cell shows
 * and reads the number from that text when it needs it. Clicks on the "En", "Fat" and header boxes
 * and on the Target choice change the rows' state, and fatTaken_ records whether some row holds
 * the FAT. Before a save, checkForSave reorders the rows with rebuild, then checks them and turns
 * them into the entries and counts of a ConfigSource.
 */
#include "config/TargetList.h"

#include <algorithm>
#include <limits>
#include <string>

#include "config/ConfigBuilder.h"

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Scan result shared by the lenient reader and the strict edit check, so that both read a sector
// text the same way.
struct NumberScan {
    bool negative = false;
    bool anyDigit = false;
    std::int64_t magnitude = 0; // held just above INT32_MAX + 1 once exceeded
    std::size_t end = 0;        // first position after the digits
};

NumberScan scanNumber(std::string_view text)
{
    // The cap is INT32_MAX + 2, so magnitude * 10 stays inside int64. It also keeps 2147483648
    // exact, which "-2147483648" needs to read as INT32_MIN, while any larger value stays above it
    // and is caught later.
    constexpr std::int64_t kCap = std::int64_t(std::numeric_limits<std::int32_t>::max()) + 2;
    NumberScan scan;
    std::size_t i = 0;
    // Only leading blanks are skipped; a blank after the digits ends the scan there.
    while (i < text.size() && isBlank(text[i]))
        ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        scan.negative = text[i] == '-';
        ++i;
    }
    for (; i < text.size() && isDigit(text[i]); ++i) {
        scan.anyDigit = true;
        scan.magnitude = std::min(kCap, scan.magnitude * 10 + (text[i] - '0'));
    }
    scan.end = i;
    return scan;
}

} // namespace

// Takes whatever prefix reads as a number: "  -12abc" gives -12, "abc" gives 0, and "99999999999"
// is clamped to INT32_MAX.
std::int32_t readSectorNumber(std::string_view text)
{
    const NumberScan scan = scanNumber(text);
    const std::int64_t value = scan.negative ? -scan.magnitude : scan.magnitude;
    return std::int32_t(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                 std::numeric_limits<std::int32_t>::max()));
}

// Stricter than readSectorNumber: "12 " fails on the trailing blank, "  " fails with no digits,
// "-5" fails as negative, while "-0" and "+7" pass.
std::optional<std::int32_t> parseSectorText(std::string_view text)
{
    if (text.empty())
        return 0;
    const NumberScan scan = scanNumber(text);
    if (!scan.anyDigit || scan.end != text.size())
        return std::nullopt;
    if (scan.magnitude > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    if (scan.negative && scan.magnitude != 0)
        return std::nullopt;
    return std::int32_t(scan.magnitude);
}

void sortBySector(std::vector<TargetFileEntry>& entries)
{
    std::stable_sort(entries.begin(), entries.end(),
                     [](const TargetFileEntry& a, const TargetFileEntry& b) { return a.sectorNo < b.sectorNo; });
}

// Compares every pair, so the cost grows with the square of the count; `count` is clamped to the
// vector's size. The same sector under different targets is not a duplicate.
bool hasDuplicateSectors(const std::vector<TargetFileEntry>& entries, std::size_t count)
{
    const std::size_t n = std::min(count, entries.size());
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 1; j < n; ++j)
            if (entries[i].sectorNo == entries[j].sectorNo && entries[i].target == entries[j].target)
                return true;
    return false;
}

// ------------------------------------------------------------------ the list

namespace {

// The sector texts a row gets when it takes the FAT or gives it up.
constexpr const char* kFatSector = "8";
constexpr const char* kNoFatSector = "0";

} // namespace

void TargetList::clear()
{
    rows_.clear();
    fatTaken_ = false;
}

void TargetList::add(const TargetFileEntry& entry)
{
    Row row;
    row.enabled = entry.enabled != 0;
    row.fileName = entry.fileName;
    row.sectorText = std::to_string(entry.sectorNo);
    if (row.enabled) {
        // Any target value other than NAND is stored as InFlash. An enabled row of either target
        // gets a Fat box here, and rebuild later removes the InFlash ones' boxes.
        row.target = entry.target == kTargetNand ? kTargetNand : kTargetInFlash;
        row.fat = entry.fatFlag ? Checked : Unchecked;
        if (entry.fatFlag)
            fatTaken_ = true;
    }
    rows_.push_back(std::move(row));
}

void TargetList::rebuild()
{
    std::vector<Row> ordered;
    ordered.reserve(rows_.size());
    bool fatRow = false;
    // Example: InFlash 5, NAND 2 (FAT), InFlash 1 and one disabled row become InFlash 1, InFlash
    // 5, NAND 2, then the disabled row.
    for (const std::int32_t target : {std::int32_t(kTargetInFlash), std::int32_t(kTargetNand)}) {
        std::vector<Row> ofTarget;
        for (const Row& r : rows_)
            if (r.enabled && (r.target == kTargetNand) == (target == kTargetNand))
                ofTarget.push_back(r);
        std::stable_sort(ofTarget.begin(), ofTarget.end(),
                         [](const Row& a, const Row& b) { return a.sectorNo() < b.sectorNo(); });
        for (Row& r : ofTarget) {
            r.target = target;
            if (target == kTargetNand) {
                r.fat = r.fat == Checked ? Checked : Unchecked;
                fatRow = fatRow || r.fat == Checked;
            } else {
                // An InFlash row never carries the FAT.
                r.fat = NoBox;
            }
            ordered.push_back(std::move(r));
        }
    }
    for (const Row& r : rows_) {
        if (r.enabled)
            continue;
        Row off = r;
        off.target = kTargetInFlash;
        off.fat = NoBox;
        ordered.push_back(std::move(off));
    }
    // Writes sector texts back in normal form, e.g. " 007" becomes "7", so each cell shows the
    // number that will be sent.
    for (Row& r : ordered)
        r.sectorText = std::to_string(r.sectorNo());
    rows_ = std::move(ordered);
    // fatTaken_ is recomputed only from NAND rows, so a FAT flag left on an InFlash row no longer
    // counts.
    fatTaken_ = fatRow;
}

// fatTaken_ is left as it was. An enabled row that had NoBox gets an unchecked box; a disabled row
// keeps its state.
void TargetList::keepRowsForChip()
{
    for (Row& r : rows_) {
        r.sectorText = std::to_string(r.sectorNo());
        if (r.enabled)
            r.fat = r.fat == Checked ? Checked : Unchecked;
    }
}

void TargetList::clickEnable(int row)
{
    if (!valid(row))
        return;
    Row& r = rows_[std::size_t(row)];
    r.enabled = !r.enabled;
    // Disabling the row that holds the FAT frees it for another row. Sector "8" stays in its cell.
    if (!r.enabled) {
        if (r.fat == Checked)
            fatTaken_ = false;
        r.fat = NoBox;
        r.target = kTargetInFlash;
    } else {
        // A row enabled again starts as an InFlash row.
        r.target = kTargetInFlash;
    }
}

// Checking takes the FAT only for an enabled NAND row while no other row holds it, and sets sector
// 8; otherwise the toggle is undone. Unchecking frees the FAT and resets the sector to 0.
void TargetList::clickFat(int row)
{
    if (!valid(row))
        return;
    Row& r = rows_[std::size_t(row)];
    // A row without a box ignores the click.
    if (r.fat == NoBox)
        return;
    r.fat = r.fat == Unchecked ? Checked : Unchecked;
    if (!r.enabled) {
        r.fat = Unchecked;
    } else if (r.fat == Checked) {
        bool otherFatRow = false;
        for (std::size_t i = 0; i < rows_.size(); ++i)
            otherFatRow = otherFatRow || (int(i) != row && rows_[i].fat == Checked);
        // Only a NAND row can carry the FAT, and only one row at a time.
        if (!fatTaken_ && !otherFatRow && r.target == kTargetNand) {
            fatTaken_ = true;
            r.sectorText = kFatSector;
        } else {
            r.fat = Unchecked;
        }
    } else {
        fatTaken_ = false;
        r.sectorText = kNoFatSector;
    }
}

void TargetList::clickEnableHeader()
{
    // On an empty list enableHeader is Unchecked, so `enable` is true but there is no row to
    // change.
    const bool enable = enableHeader() != Checked;
    for (Row& r : rows_) {
        r.enabled = enable;
        r.target = kTargetInFlash;
        r.fat = NoBox;
    }
    fatTaken_ = false;
}

void TargetList::clickFatHeader()
{
    const auto isNandFatRow = [](const Row& r) { return r.enabled && r.target == kTargetNand && r.fat == Checked; };
    // The first enabled row whose Fat box is checked, i.e. the current FAT holder if there is one.
    int former = -1;
    for (int i = 0; i < size() && former < 0; ++i)
        if (rows_[std::size_t(i)].enabled && rows_[std::size_t(i)].fat == Checked)
            former = i;
    const Box state = fatHeader() == Checked ? Unchecked : Checked;
    for (Row& r : rows_)
        if (r.fat != NoBox)
            r.fat = state;

    // The former holder stays the holder if it is still a checked NAND row. Otherwise the first
    // checked NAND row takes the FAT, and every other box is unchecked.
    int keep = former >= 0 && isNandFatRow(rows_[std::size_t(former)]) ? former : -1;
    for (int i = 0; i < size() && keep < 0; ++i)
        if (isNandFatRow(rows_[std::size_t(i)]))
            keep = i;
    for (int i = 0; i < size(); ++i)
        if (i != keep && rows_[std::size_t(i)].fat == Checked)
            rows_[std::size_t(i)].fat = Unchecked;
    // Sector texts change only when the holder changed. Example: if every box was checked, the
    // click unchecks them all, keep is -1, and the former holder's cell gets "0".
    if (keep != former) {
        if (former >= 0 && rows_[std::size_t(former)].enabled)
            rows_[std::size_t(former)].sectorText = kNoFatSector;
        if (keep >= 0)
            rows_[std::size_t(keep)].sectorText = kFatSector;
    }
    fatTaken_ = keep >= 0;
}

// Clicks on disabled rows are ignored. After the target changes, every row's box is worked out
// again, so a row moved away from NAND loses its box and any FAT it held.
void TargetList::pickTarget(int row, std::int32_t target)
{
    if (!valid(row) || !rows_[std::size_t(row)].enabled)
        return;
    rows_[std::size_t(row)].target = target == kTargetNand ? kTargetNand : kTargetInFlash;
    bool fatRow = false;
    for (Row& r : rows_) {
        if (r.enabled && r.target == kTargetNand) {
            r.fat = r.fat == Checked ? Checked : Unchecked;
            fatRow = fatRow || r.fat == Checked;
        } else {
            r.fat = NoBox;
        }
    }
    fatTaken_ = fatRow;
}

void TargetList::setSectorText(int row, std::string text)
{
    if (valid(row))
        rows_[std::size_t(row)].sectorText = std::move(text);
}

TargetList::Box TargetList::enableHeader() const
{
    if (rows_.empty())
        return Unchecked;
    // True only when every row is enabled.
    return std::all_of(rows_.begin(), rows_.end(), [](const Row& r) { return r.enabled; }) ? Checked : Unchecked;
}

TargetList::Box TargetList::fatHeader() const
{
    bool anyBox = false;
    bool allChecked = true;
    for (const Row& r : rows_) {
        if (r.fat == NoBox)
            continue;
        anyBox = true;
        allChecked = allChecked && r.fat == Checked;
    }
    // A list with no Fat box at all gives Unchecked.
    return anyBox && allChecked ? Checked : Unchecked;
}

std::int32_t TargetList::inFlashCount() const
{
    return std::int32_t(
        std::count_if(rows_.begin(), rows_.end(), [](const Row& r) { return r.enabled && r.target != kTargetNand; }));
}

std::int32_t TargetList::nandCount() const
{
    return std::int32_t(
        std::count_if(rows_.begin(), rows_.end(), [](const Row& r) { return r.enabled && r.target == kTargetNand; }));
}

std::vector<TargetFileEntry> TargetList::enabledEntries() const
{
    std::vector<TargetFileEntry> entries;
    for (const Row& r : rows_)
        if (r.enabled)
            entries.push_back({1, r.fileName, r.sectorNo(), r.target, r.fat == Checked ? 1 : 0});
    sortBySector(entries);
    return entries;
}

std::vector<TargetFileEntry> TargetList::disabledEntries() const
{
    std::vector<TargetFileEntry> entries;
    for (const Row& r : rows_)
        if (!r.enabled)
            entries.push_back({0, r.fileName, r.sectorNo(), kTargetInFlash, 0});
    return entries;
}

bool TargetList::sectorsUnique() const
{
    const std::vector<TargetFileEntry> entries = enabledEntries();
    return !hasDuplicateSectors(entries, entries.size());
}

void TargetList::fillSource(ConfigSource& source) const
{
    source.inFlashCount = inFlashCount();
    source.nandCount = nandCount();
    source.targetEntries = enabledEntries();
    source.disabledEntries = disabledEntries();
}

// Takes `values` by copy so the returned source owns them; fillSource then overwrites its counts
// and entries.
TargetList::SaveCheck TargetList::checkForSave(ConfigSource values)
{
    SaveCheck check;
    if (rows_.empty()) {
        check.problem = "File for configuration setting does not exist!";
        return check;
    }
    if (inFlashCount() == 0 && nandCount() == 0) {
        check.problem = "Enabled File does not exist!";
        return check;
    }
    // rebuild runs before the uniqueness check and changes the list even if a later check fails,
    // so the page shows the order that was checked.
    rebuild();
    if (!sectorsUnique()) {
        check.problem = "Same Sector No. exist!";
        return check;
    }
    check.source = std::move(values);
    fillSource(check.source);
    // Whatever ConfigTextProblem returns becomes the message; per the SaveCheck rule, an empty
    // message lets the save go on.
    check.problem = ConfigTextProblem(check.source);
    return check;
}
