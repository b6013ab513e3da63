// The writer row's context menu: "Copy USB location" puts exactly the
// location the row shows on the clipboard, and is off for a row with none.

#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>

#include <memory>

#include "widgets/ContactList.h"

namespace {

TEST(ContactListMenu, CopiesTheRowsUsbLocation)
{
    ContactList list;
    list.InitContactList();
    WriterRecord onHub;
    onHub.location = "usb:1-4.3";
    onHub.contactText = onHub.statusText = "Kesto Contact - OK";
    WriterRecord unknown;
    unknown.contactText = unknown.statusText = "Contact - Unknown!";
    list.ShowWriters({onHub, unknown});
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));

    std::unique_ptr<QMenu> menu(list.CreateRowMenu(0));
    ASSERT_EQ(menu->actions().size(), 1);
    QAction* copy = menu->actions().at(0);
    EXPECT_EQ(copy->text(), QStringLiteral("Copy USB location"));
    ASSERT_TRUE(copy->isEnabled());
    copy->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("usb:1-4.3"));

    // No location known, or no such row: nothing to copy, the clipboard kept.
    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
    std::unique_ptr<QMenu> none(list.CreateRowMenu(1));
    EXPECT_FALSE(none->actions().at(0)->isEnabled());
    EXPECT_FALSE(list.CopyRowLocation(1));
    EXPECT_FALSE(list.CopyRowLocation(7));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));
}

} // namespace
