// The "Config Load/Save" page's target list: its rows (kept as the writer
// sent their names), their counts and order, and the rules of the "En" and
// "Fat" boxes, the target choice and the sector cells. UI thread only.

#include "pages/CTab_ConfigSave.h"

#include <QComboBox>
#include <QLabel>
#include <QSignalBlocker>

#include <algorithm>

#include "config/TargetList.h"
#include "core/CodePage.h"
#include "widgets/CXListCtrl.h"

namespace {

const QColor kEnabledRowColor(255, 255, 255);
const QColor kDisabledRowColor(200, 200, 200);
const QColor kDisabledRowTextColor(0, 0, 0);

} // namespace

// ------------------------------------------------------------------ rows

std::string CTab_ConfigSave::rowFileName(int row) const
{
    const QVariant data = list_->GetRowData(row);
    if (data.typeId() == QMetaType::QByteArray) {
        const QByteArray bytes = data.toByteArray();
        return std::string(bytes.constData(), std::size_t(bytes.size()));
    }
    return toCodePage(list_->GetCellText(row, ColFileName));
}

CTab_ConfigSave::RowState CTab_ConfigSave::readRow(int row) const
{
    RowState state;
    state.enabled = list_->GetCellCheck(row, ColEn) == 2;
    state.target = rowIsInFlash(row) ? kTargetInFlash : kTargetNand;
    state.fat = list_->GetCellCheck(row, ColFat) == 2;
    state.sectorText = list_->GetCellText(row, ColSectorNo);
    state.sectorNo = readSectorNumber(toCodePage(state.sectorText));
    state.fileName = rowFileName(row);
    return state;
}

bool CTab_ConfigSave::rowIsInFlash(int row) const
{
    return list_->GetCellText(row, ColTarget) == QLatin1String("InFlash");
}

int CTab_ConfigSave::appendRow(const std::string& fileName, const QString& sectorText)
{
    const int row = list_->AddRow(list_->GetRowCount(), QString());
    list_->SetCellText(row, ColSectorNo, sectorText);
    list_->SetCellEditable(row, ColSectorNo, true);
    list_->SetCellText(row, ColFileName, fromCodePage(fileName));
    list_->SetRowData(row, QByteArray(fileName.data(), qsizetype(fileName.size())));
    return row;
}

void CTab_ConfigSave::paintRow(int row, bool enabled)
{
    for (int column = 0; column < list_->GetColumnCount(); ++column) {
        QColor text;
        QColor background;
        list_->GetCellColors(row, column, text, background);
        list_->SetCellColors(row, column, text, enabled ? kEnabledRowColor : kDisabledRowColor);
    }
}

void CTab_ConfigSave::setTargetCell(int row, bool enabled, int choice)
{
    QStringList choices;
    for (const std::string& c : targetChoices)
        choices << fromCodePage(c);
    list_->SetCellChoices(row, ColTarget, true, choices, int(choices.size()), choice);
    list_->SetCellEnabled(row, ColTarget, enabled);
}

void CTab_ConfigSave::blankTargetCell(int row)
{
    list_->SetCellText(row, ColTarget, QString());
}

void CTab_ConfigSave::ShowCounts()
{
    inFlashCountLabel_->setText(QString::number(inFlashCount));
    nandCountLabel_->setText(QString::number(nandCount));
}

void CTab_ConfigSave::AddTargetRow(std::int32_t enabled, std::int32_t sectorNo, const std::string& fileName,
                                   std::int32_t target, std::int32_t fatFlag)
{
    const int row = appendRow(fileName, QString::number(sectorNo));
    if (enabled) {
        list_->SetCellCheck(row, ColEn, 2);
        setTargetCell(row, true, target);
        list_->SetCellCheck(row, ColFat, fatFlag ? 2 : 1);
        if (fatFlag)
            fatRowChecked = 1;
    } else {
        list_->SetCellCheck(row, ColEn, 1);
        for (int column : {ColTarget, ColFat, ColSectorNo, ColFileName})
            list_->SetCellColors(row, column, QColor(), kDisabledRowColor);
    }
}

void CTab_ConfigSave::RebuildTargetList()
{
    targetEntries.clear();
    disabledEntries.clear();
    for (int row = 0; row < list_->GetRowCount(); ++row) {
        RowState r = readRow(row);
        if (!r.enabled)
            disabledEntries.push_back({0, std::move(r.fileName), r.sectorNo, kTargetInFlash, 0});
        else
            targetEntries.push_back({1, std::move(r.fileName), r.sectorNo, r.target, r.fat ? 1 : 0});
    }
    sortBySector(targetEntries);

    list_->setUpdatesEnabled(false);
    list_->RemoveAllRows();
    std::int32_t nand = 0;
    bool fatRow = false;
    for (const int target : {int(kTargetInFlash), int(kTargetNand)}) {
        for (const TargetFileEntry& e : targetEntries) {
            if ((e.target == kTargetInFlash) != (target == kTargetInFlash))
                continue;
            const int row = appendRow(e.fileName, QString::number(e.sectorNo));
            list_->SetCellCheck(row, ColEn, 2);
            setTargetCell(row, true, target);
            paintRow(row, true);
            if (target == kTargetNand) {
                list_->SetCellCheck(row, ColFat, e.fatFlag ? 2 : 1);
                fatRow = fatRow || e.fatFlag;
                ++nand;
            }
        }
    }
    for (const TargetFileEntry& e : disabledEntries) {
        const int row = appendRow(e.fileName, QString::number(e.sectorNo));
        list_->SetCellCheck(row, ColEn, 1);
        for (int column = 0; column < list_->GetColumnCount(); ++column)
            list_->SetCellColors(row, column, kDisabledRowTextColor, kDisabledRowColor);
    }
    list_->setUpdatesEnabled(true);

    nandCount = nand;
    inFlashCount = std::int32_t(targetEntries.size()) - nandCount;
    // Only a NAND row keeps its Fat box here; an InFlash row that had it
    // checked no longer blocks the FAT choice.
    fatRowChecked = fatRow ? 1 : 0;
    ShowCounts();
}

bool CTab_ConfigSave::CheckDuplicateSectors() const
{
    const std::size_t count = std::size_t(std::max(0, inFlashCount) + std::max(0, nandCount));
    return !hasDuplicateSectors(targetEntries, count);
}

// ------------------------------------------------------------ row rules

void CTab_ConfigSave::OnTargetListCheckBox(int row, int column)
{
    if (row < 0) {
        if (column == ColEn) {
            bool anyUnchecked = false;
            for (int r = 0; r < list_->GetRowCount(); ++r)
                anyUnchecked = anyUnchecked || list_->GetCellCheck(r, ColEn) != 2;
            for (int r = 0; r < list_->GetRowCount(); ++r) {
                paintRow(r, anyUnchecked);
                setTargetCell(r, anyUnchecked, kTargetInFlash);
                if (!anyUnchecked)
                    blankTargetCell(r);
                list_->SetCellCheck(r, ColFat, 0);
            }
            fatRowChecked = 0;
            nandCount = 0;
            inFlashCount = anyUnchecked ? list_->GetRowCount() : 0;
        } else if (column == ColFat) {
            // The header is about to set every Fat box alike; one FAT row is
            // restored once it has.
            int formerFatRow = -1;
            for (int r = 0; r < list_->GetRowCount() && formerFatRow < 0; ++r)
                if (list_->GetCellCheck(r, ColEn) == 2 && list_->GetCellCheck(r, ColFat) == 2)
                    formerFatRow = r;
            QMetaObject::invokeMethod(
                this, [this, formerFatRow] { OnFatHeaderToggled(formerFatRow); }, Qt::QueuedConnection);
        }
        ShowCounts();
        return;
    }
    if (row >= list_->GetRowCount())
        return;

    if (column == ColEn) {
        if (list_->GetCellCheck(row, ColEn) != 2) {
            paintRow(row, false);
            if (rowIsInFlash(row))
                inFlashCount = std::max(0, inFlashCount - 1);
            else
                nandCount = std::max(0, nandCount - 1);
            const bool wasFatRow = list_->GetCellCheck(row, ColFat) == 2;
            setTargetCell(row, false, kTargetInFlash);
            blankTargetCell(row);
            list_->SetCellCheck(row, ColFat, 0);
            if (wasFatRow)
                fatRowChecked = 0;
        } else {
            paintRow(row, true);
            setTargetCell(row, true, kTargetInFlash);
            ++inFlashCount;
        }
    } else if (column == ColFat) {
        const bool enabled = list_->GetCellCheck(row, ColEn) == 2;
        const bool checked = list_->GetCellCheck(row, ColFat) == 2;
        if (!enabled) {
            list_->SetCellCheck(row, ColFat, 1);
        } else if (checked) {
            bool otherFatRow = false;
            for (int r = 0; r < list_->GetRowCount(); ++r)
                otherFatRow = otherFatRow || (r != row && list_->GetCellCheck(r, ColFat) == 2);
            // Only a NAND row can carry the FAT, and only one row at a time.
            if (fatRowChecked == 0 && !otherFatRow && !rowIsInFlash(row)) {
                fatRowChecked = 1;
                list_->SetCellText(row, ColSectorNo, QStringLiteral("8"));
            } else {
                list_->SetCellCheck(row, ColFat, 1);
            }
        } else {
            fatRowChecked = 0;
            list_->SetCellText(row, ColSectorNo, QStringLiteral("0"));
        }
    }
    ShowCounts();
}

void CTab_ConfigSave::OnFatHeaderToggled(int formerFatRow)
{
    const int rows = list_->GetRowCount();
    auto isNandFatRow = [this](int r) {
        return list_->GetCellCheck(r, ColEn) == 2 && !rowIsInFlash(r) && list_->GetCellCheck(r, ColFat) == 2;
    };
    if (formerFatRow >= rows)
        formerFatRow = -1;
    int keep = formerFatRow >= 0 && isNandFatRow(formerFatRow) ? formerFatRow : -1;
    for (int r = 0; r < rows && keep < 0; ++r)
        if (isNandFatRow(r))
            keep = r;
    for (int r = 0; r < rows; ++r)
        if (r != keep && list_->GetCellCheck(r, ColFat) == 2)
            list_->SetCellCheck(r, ColFat, 1);
    if (keep != formerFatRow) {
        if (formerFatRow >= 0 && list_->GetCellCheck(formerFatRow, ColEn) == 2)
            list_->SetCellText(formerFatRow, ColSectorNo, QStringLiteral("0"));
        if (keep >= 0)
            list_->SetCellText(keep, ColSectorNo, QStringLiteral("8"));
    }
    fatRowChecked = keep >= 0 ? 1 : 0;
    ShowCounts();
}

void CTab_ConfigSave::OnTargetListComboSelection(int row, int column)
{
    if (column != ColTarget || row < 0)
        return;
    inFlashCount = 0;
    nandCount = 0;
    bool fatRow = false;
    for (int r = 0; r < list_->GetRowCount(); ++r) {
        const bool enabled = list_->GetCellCheck(r, ColEn) == 2;
        const bool fat = list_->GetCellCheck(r, ColFat) == 2;
        if (enabled && !rowIsInFlash(r)) {
            list_->SetCellCheck(r, ColFat, fat ? 2 : 1);
            fatRow = fatRow || fat;
            ++nandCount;
        } else if (enabled) {
            list_->SetCellCheck(r, ColFat, 0);
            ++inFlashCount;
        } else {
            blankTargetCell(r);
            list_->SetCellCheck(r, ColFat, 0);
        }
    }
    fatRowChecked = fatRow ? 1 : 0;
    ShowCounts();
}

bool CTab_ConfigSave::CheckSectorText(int /*row*/, int column, const QString* text)
{
    if (!text || column != ColSectorNo)
        return true;
    if (parseSectorText(toCodePage(*text)))
        return true;
    showBox("Wrong Number!!!\r\nEnter Correct Sector Number!");
    return false;
}
