#pragma once
// The writer list "Contact List of VREN Kesto": one row per writer found by
// the last relisting, with its number, its "En" check box and a status text.
// Row r always stands for device index r. The rows show the session's writer
// records; the list keeps nothing of its own.

#include <string>
#include <vector>

#include "operations/WriterSession.h"
#include "widgets/CXListCtrl.h"

class QContextMenuEvent;
class QMenu;

class ContactList : public CXListCtrl {
    Q_OBJECT
public:
    enum Column { ColumnNumber = 0, ColumnEnable = 1, ColumnStatus = 2 };

    static constexpr const char* kEmptyText = "No USB Devices Connected\r\nMaximum Contact Devices are 10";
    static const QColor kEmptyTextColor;   // RGB(0, 70, 220)
    static const QColor kHeaderTextColor;  // RGB(0, 128, 255)
    static const QColor kUncheckedRowColor; // RGB(200, 200, 200)
    static const QColor kCheckedRowColor;   // white

    explicit ContactList(QWidget* parent = nullptr);

    // Columns, colours, heights and the empty-list text; once, at start-up.
    void InitContactList();

    // Shows the session's records: row r is device index r. Rows are reused,
    // so a relisting repaints texts and boxes without rebuilding the list.
    void ShowWriters(const std::vector<WriterRecord>& writers);
    // One record changed; a row that does not exist is left alone.
    void ShowWriter(int row, const WriterRecord& writer);

    // What is known of a row's writer (texts as code-page bytes); it is the
    // row's tooltip, so that a person can find the device and see why it failed.
    struct WriterIdentityText {
        std::string firmwareVersion;
        std::string location;
        std::string identification;
        std::string cause; // why its last operation failed; empty when it did not
    };
    // Null for no such row.
    const WriterIdentityText* RowIdentity(int row) const
    {
        return row >= 0 && std::size_t(row) < identities_.size() ? &identities_[std::size_t(row)] : nullptr;
    }
    // The row's tooltip text (empty when nothing is known).
    QString RowToolTip(int row) const;

    // The row's context menu: "Copy USB location", so that an administrator
    // can build the station's port list from the window. Its action is
    // disabled for a row with no known location. The caller owns the menu.
    QMenu* CreateRowMenu(int row);
    // Puts the row's USB location on the clipboard; false when it has none.
    bool CopyRowLocation(int row) const;

    // Status cell of a writer's row (code-page bytes).
    std::string StatusText(int row) const;

    // Whether the writer of a row takes part in Config Save.
    bool IsRowChecked(int row) const;

    // A click on an "En" box: the row click arrives after its toggle, the
    // header click (row -1) before the rows change.
    void OnCheckBoxClicked(int row, int column);

signals:
    // The operator ticked or unticked the box of a row (one signal per row
    // the header box changes); the session keeps the state.
    void writerEnabledChanged(int row, bool enabled);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void paintRow(int row, const QColor& background);
    void showIdentity(int row);

    std::vector<WriterIdentityText> identities_; // one per row
};
