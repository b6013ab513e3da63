#pragma once
// The contact list's status cells with how far a writer's wait has come: a
// pale bar behind the text grows from the request to the wait's limit, so
// the status text itself stays what it is. UI thread only.

#include <map>
#include <utility>

#include "widgets/CXCellDelegate.h"

class WaitProgressDelegate : public CXCellDelegate {
    Q_OBJECT

public:
    explicit WaitProgressDelegate(CXListCtrl* list);

    // `elapsed` of at most `limit` seconds; a limit of 0 takes the bar away.
    void setProgress(int row, int elapsed, int limit);
    // The part of the cell the bar covers, 0 to 1; 0 without a wait.
    double fraction(int row) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    CXListCtrl* list_;
    std::map<int, std::pair<int, int>> waits_; // row -> (elapsed, limit)
};
