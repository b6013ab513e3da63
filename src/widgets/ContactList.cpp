/*
 * Fills the list with one row per writer record, capped at ten rows, and keeps a
 * WriterIdentityText per row beside it for tooltips and the context menu. ShowWriters sizes the
 * rows and hands each record to ShowWriter, which sets the box, status text, colours and identity.
 * Check-box clicks repaint row backgrounds and emit writerEnabledChanged, and the right-click menu
 * copies a row's USB location to the clipboard.
 */
#include "widgets/ContactList.h"

#include <QAbstractItemView>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QStringList>

#include <algorithm>

#include "core/CodePage.h"
#include "widgets/CXHeaderCtrl.h"

const QColor ContactList::kEmptyTextColor = QColor(0, 70, 220);
const QColor ContactList::kHeaderTextColor = QColor(0, 128, 255);
const QColor ContactList::kUncheckedRowColor = QColor(200, 200, 200);
const QColor ContactList::kCheckedRowColor = QColor(255, 255, 255);

namespace {
constexpr int kRowHeight = 25;
constexpr int kHeaderHeight = 25;
constexpr int kUnchecked = 1;
// IsRowChecked tests only for kChecked, so any other box state reads as unchecked.
constexpr int kChecked = 2;
// Records past the tenth get no row at all.
constexpr int kMaxListedRows = 10;
} // namespace

ContactList::ContactList(QWidget* parent)
    : CXListCtrl(parent)
{
    connect(this, &CXListCtrl::checkBoxClicked, this, &ContactList::OnCheckBoxClicked);
}

void ContactList::InitContactList()
{
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setShowGrid(true);
    SetEmptyText(fromCodePageLines(kEmptyText), kEmptyTextColor);
    AddColumn(ColumnNumber, QStringLiteral("Dev No."), Qt::AlignHCenter, 62);
    AddColumn(ColumnEnable, QStringLiteral("En"), Qt::AlignHCenter, 44, kUnchecked);
    AddColumn(ColumnStatus, QStringLiteral("Status"), Qt::AlignLeft, 166);
    SetHeaderTextColor(-1, kHeaderTextColor);
    SetRowHeight(kRowHeight);
    SetHeaderHeight(kHeaderHeight);
    GetHeaderCtrl()->viewport()->update();
}

void ContactList::ShowWriters(const std::vector<WriterRecord>& writers)
{
    setUpdatesEnabled(false);
    const int wanted = int(std::min<std::size_t>(writers.size(), std::size_t(kMaxListedRows)));
    // Rows are only ever added, never trimmed one by one. With 4 rows and 3 records, all 4 go and
    // rows 0 to 2 are added again. With 3 rows and 5 records, only rows 3 and 4 are added.
    if (GetRowCount() > wanted)
        RemoveAllRows();
    // Sized before the rows are shown, so ShowWriter's bounds check passes for every wanted row.
    identities_.resize(std::size_t(wanted));
    for (int n = GetRowCount(); n < wanted; ++n) {
        // Numbers start at 1, so device index 0 shows as 1.
        AddRow(n, QString::number(n + 1));
        SetCellAlignment(n, ColumnNumber, Qt::AlignHCenter);
        SetCellText(n, ColumnEnable, QString());
    }
    for (int row = 0; row < wanted; ++row)
        ShowWriter(row, writers[std::size_t(row)]);
    setUpdatesEnabled(true);
}

void ContactList::ShowWriter(int row, const WriterRecord& writer)
{
    // Both the rows and identities_ must cover the row. A call for a row that was never added
    // changes nothing.
    if (row < 0 || row >= GetRowCount() || std::size_t(row) >= identities_.size())
        return;
    SetCellCheck(row, ColumnEnable, writer.enabled ? kChecked : kUnchecked);
    // The ordinary status colour is the list's own text colour.
    const QColor status = writer.statusColor == WriterRecord::kStatusTextColor
        ? QColor()
        : QColor(int(rgbRed(writer.statusColor)), int(rgbGreen(writer.statusColor)), int(rgbBlue(writer.statusColor)));
    const QColor background = writer.enabled ? kCheckedRowColor : kUncheckedRowColor;
    SetCellText(row, ColumnStatus, fromCodePage(writer.statusText));
    // paintRow keeps each cell's text colour and replaces only the background. The status colour
    // is therefore set afterwards, reading back the background that was just applied.
    paintRow(row, background);
    QColor unusedText, cellBackground;
    GetCellColors(row, ColumnStatus, unusedText, cellBackground);
    SetCellColors(row, ColumnStatus, status, cellBackground);
    // Stored before showIdentity, which reads it back through RowToolTip.
    identities_[std::size_t(row)] = {writer.firmwareVersion, writer.location, writer.identification, writer.cause};
    showIdentity(row);
}

std::string ContactList::StatusText(int row) const
{
    return toCodePage(GetCellText(row, ColumnStatus));
}

QString ContactList::RowToolTip(int row) const
{
    if (row < 0 || std::size_t(row) >= identities_.size())
        return {};
    const WriterIdentityText& id = identities_[std::size_t(row)];
    // Writer texts are code-page bytes that may be anything: invalid
    // sequences become U+FFFD here.
    QStringList lines;
    if (!id.identification.empty())
        lines << QStringLiteral("Identification: ") + fromCodePage(id.identification);
    if (!id.firmwareVersion.empty())
        lines << QStringLiteral("Firmware: ") + fromCodePage(id.firmwareVersion);
    if (!id.location.empty())
        lines << QStringLiteral("USB: ") + QString::fromLatin1(id.location);
    if (!id.cause.empty())
        lines << QStringLiteral("Cause: ") + fromCodePage(id.cause);
    // Only non-empty fields add a line, so a row with nothing known gets an empty string.
    return lines.join(QLatin1Char('\n'));
}

void ContactList::showIdentity(int row)
{
    // As escaped rich text: a writer's text that looks like markup is shown
    // as it is, never interpreted.
    QString text = RowToolTip(row);
    // An empty text stays unwrapped, so such rows get no paragraph. The pre style keeps the joined
    // newlines as line breaks.
    if (!text.isEmpty())
        text = QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
    for (int column = ColumnNumber; column <= ColumnStatus; ++column)
        SetCellToolTip(row, column, text);
}

bool ContactList::IsRowChecked(int row) const
{
    return GetCellCheck(row, ColumnEnable) == kChecked;
}

void ContactList::paintRow(int row, const QColor& background)
{
    for (int column = ColumnNumber; column <= ColumnStatus; ++column) {
        QColor text, unused;
        GetCellColors(row, column, text, unused);
        SetCellColors(row, column, text, background);
    }
}

void ContactList::OnCheckBoxClicked(int row, int column)
{
    if (column != ColumnEnable)
        return;
    if (row >= 0) {
        const bool checked = IsRowChecked(row);
        // The background follows the state read back from the box.
        paintRow(row, checked ? kCheckedRowColor : kUncheckedRowColor);
        emit writerEnabledChanged(row, checked);
        return;
    }
    // Header box: the rows still show their old states. If any is unchecked
    // they are all about to be checked, otherwise all unchecked.
    bool anyUnchecked = false;
    // For example, with the rows checked, unchecked and checked, anyUnchecked is true. All three
    // then get the white background, and each emits enabled true.
    for (int r = 0; r < GetRowCount(); ++r)
        anyUnchecked |= !IsRowChecked(r);
    for (int r = 0; r < GetRowCount(); ++r) {
        paintRow(r, anyUnchecked ? kCheckedRowColor : kUncheckedRowColor);
        emit writerEnabledChanged(r, anyUnchecked);
    }
}

QMenu* ContactList::CreateRowMenu(int row)
{
    // Parented to the list. contextMenuEvent deletes it itself once exec returns.
    auto* menu = new QMenu(this);
    QAction* copy = menu->addAction(QStringLiteral("Copy USB location"));
    const WriterIdentityText* id = RowIdentity(row);
    copy->setEnabled(id && !id->location.empty());
    // The row is captured by value, so the action always copies the location of the row the menu
    // was built for.
    connect(copy, &QAction::triggered, this, [this, row] { CopyRowLocation(row); });
    return menu;
}

bool ContactList::CopyRowLocation(int row) const
{
    const WriterIdentityText* id = RowIdentity(row);
    if (!id || id->location.empty())
        return false;
    QGuiApplication::clipboard()->setText(fromCodePage(id->location));
    return true;
}

void ContactList::contextMenuEvent(QContextMenuEvent* event)
{
    // indexAt works in viewport coordinates, hence the mapping. A point below the last row gives
    // an invalid index whose row is -1, which has no identity.
    const int row = indexAt(viewport()->mapFrom(this, event->pos())).row();
    if (!RowIdentity(row)) {
        // Points without a writer's row go to the base class handling.
        CXListCtrl::contextMenuEvent(event);
        return;
    }
    QMenu* menu = CreateRowMenu(row);
    menu->exec(event->globalPos());
    delete menu;
}
