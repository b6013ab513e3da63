// The "Config Load/Save" page's target list: the list widget shows the
// page's TargetList (rows, boxes, counts) and forwards the user's clicks,
// picks and edits to it. UI thread only.

#include "pages/CTab_ConfigSave.h"

#include <QLabel>

#include "core/CodePage.h"
#include "widgets/CXListCtrl.h"

namespace {

// An enabled row keeps the list's default text colour on white; a disabled one gets black text on
// grey.
const QColor kEnabledRowColor(255, 255, 255);
const QColor kDisabledRowColor(200, 200, 200);
const QColor kDisabledRowTextColor(0, 0, 0);

} // namespace

// ------------------------------------------------------------------ showing

void CTab_ConfigSave::showTargetRow(int row)
{
    // `row` is not checked here; callers pass indices from 0 to size minus 1.
    const TargetList::Row& r = targets_.rows()[std::size_t(row)];
    // The raw code-page bytes of the file name are kept as the row data, apart from the converted
    // text shown.
    list_->SetRowData(row, QByteArray(r.fileName.data(), qsizetype(r.fileName.size())));
    list_->SetCellText(row, ColFileName, fromCodePage(r.fileName));
    list_->SetCellText(row, ColSectorNo, fromCodePage(r.sectorText));
    list_->SetCellEditable(row, ColSectorNo, true);
    list_->SetCellCheck(row, ColEn, r.enabled ? TargetList::Checked : TargetList::Unchecked);
    // A disabled row shows no target and offers no choice.
    QStringList choices;
    for (const std::string& c : targetChoices)
        choices << fromCodePage(c);
    // The choice texts are converted anew for every row; `r.target` picks which one is shown.
    list_->SetCellChoices(row, ColTarget, r.enabled, choices, int(choices.size()), r.target);
    list_->SetCellEnabled(row, ColTarget, r.enabled);
    if (!r.enabled)
        list_->SetCellText(row, ColTarget, QString());
    list_->SetCellCheck(row, ColFat, r.fat);
    // Colours are set on every column so a row's whole width changes together.
    for (int column = 0; column < list_->GetColumnCount(); ++column) {
        if (r.enabled)
            list_->SetCellColors(row, column, QColor(), kEnabledRowColor);
        else
            list_->SetCellColors(row, column, kDisabledRowTextColor, kDisabledRowColor);
    }
}

void CTab_ConfigSave::showTargetList()
{
    // Repainting is held off while every cell is rewritten, and turned back on before the counts
    // are written.
    list_->setUpdatesEnabled(false);
    // Rows are rebuilt only when the counts differ, e.g. 3 shown and 4 held removes all 3 and adds
    // 4; equal counts are rewritten in place.
    if (list_->GetRowCount() != targets_.size()) {
        list_->RemoveAllRows();
        for (int row = 0; row < targets_.size(); ++row)
            list_->AddRow(row, QString());
    }
    for (int row = 0; row < targets_.size(); ++row)
        showTargetRow(row);
    list_->SetHeaderCheck(ColEn, targets_.enableHeader());
    list_->SetHeaderCheck(ColFat, targets_.fatHeader());
    list_->setUpdatesEnabled(true);
    ShowCounts();
}

void CTab_ConfigSave::ShowCounts()
{
    inFlashCountLabel_->setText(QString::number(targets_.inFlashCount()));
    nandCountLabel_->setText(QString::number(targets_.nandCount()));
}

// ------------------------------------------------------------------ rows

void CTab_ConfigSave::AddTargetRow(std::int32_t enabled, std::int32_t sectorNo, const std::string& fileName,
                                   std::int32_t target, std::int32_t fatFlag)
{
    // The brace order is the Row's field order (enabled, file name, sector, target, fat), not the
    // parameter order.
    targets_.add({enabled, fileName, sectorNo, target, fatFlag});
    showTargetList();
}

void CTab_ConfigSave::ClearTargetList()
{
    targets_.clear();
    showTargetList();
}

void CTab_ConfigSave::RebuildTargetList()
{
    targets_.rebuild();
    showTargetList();
}

bool CTab_ConfigSave::CheckDuplicateSectors() const
{
    // True means no two rows share a sector, the opposite of what the name suggests.
    return targets_.sectorsUnique();
}

// ------------------------------------------------------------ the user's input

void CTab_ConfigSave::OnTargetListCheckBox(int row, int column)
{
    // A negative row is a header box click.
    if (row < 0 && column == ColEn) {
        targets_.clickEnableHeader();
    } else if (row < 0 && column == ColFat) {
        // The list sets every Fat box alike once this returns; the list's
        // rules are applied and shown after that.
        QMetaObject::invokeMethod(
            this,
            [this] {
                targets_.clickFatHeader();
                showTargetList();
            },
            Qt::QueuedConnection);
        // Returns without redrawing now; the queued call redraws after the list has set its boxes.
        return;
    } else if (row >= 0 && row < targets_.size() && column == ColEn) {
        // Rows outside the held list change nothing and only cause a redraw.
        targets_.clickEnable(row);
    } else if (row >= 0 && row < targets_.size() && column == ColFat) {
        targets_.clickFat(row);
    }
    showTargetList();
}

void CTab_ConfigSave::OnTargetListComboSelection(int row, int column)
{
    if (column != ColTarget || row < 0 || row >= targets_.size())
        return;
    const QString picked = list_->GetCellText(row, ColTarget);
    // Any text other than the NAND choice counts as InFlash.
    targets_.pickTarget(row, picked == fromCodePage(targetChoices[kTargetNand]) ? kTargetNand : kTargetInFlash);
    showTargetList();
}

bool CTab_ConfigSave::CheckSectorText(int row, int column, const QString* text)
{
    // A null text or an edit in another column is accepted as is.
    if (!text || column != ColSectorNo)
        return true;
    const std::string bytes = toCodePage(*text);
    // Checked on the code-page bytes, the form that is stored and saved.
    if (parseSectorText(bytes)) {
        targets_.setSectorText(row, bytes);
        return true;
    }
    showBox("Wrong Number!!!\r\nEnter Correct Sector Number!");
    // The edit is refused and the row's stored sector text stays as it was.
    return false;
}
