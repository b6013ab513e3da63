#include "widgets/WaitProgressDelegate.h"

#include <QPainter>

#include <algorithm>

#include "widgets/CXListCtrl.h"

namespace {

// A pale blue, multiplied into the cell: the background turns blue, the
// dark text stays as dark as it was, as if the bar lay behind it.
const QColor kBarColor(190, 220, 255);

} // namespace

WaitProgressDelegate::WaitProgressDelegate(CXListCtrl* list) : CXCellDelegate(list), list_(list) {}

void WaitProgressDelegate::setProgress(int row, int elapsed, int limit)
{
    if (limit <= 0)
        waits_.erase(row);
    else
        waits_[row] = {elapsed, limit};
    list_->viewport()->update();
}

double WaitProgressDelegate::fraction(int row) const
{
    const auto it = waits_.find(row);
    if (it == waits_.end())
        return 0.0;
    return std::clamp(double(it->second.first) / double(it->second.second), 0.0, 1.0);
}

void WaitProgressDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    CXCellDelegate::paint(painter, option, index);
    const double part = fraction(index.row());
    if (part <= 0.0)
        return;
    QRect bar = option.rect.adjusted(1, 2, -1, -2);
    bar.setWidth(int(bar.width() * part));
    painter->save();
    painter->setCompositionMode(QPainter::CompositionMode_Multiply);
    painter->fillRect(bar, kBarColor);
    painter->restore();
}
