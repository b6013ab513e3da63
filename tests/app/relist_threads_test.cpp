// A relisting checks its writers on threads of its own.

#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>

#include "EmulatedTransport.h"
#include "widgets/ContactList.h"
#include "app/MainWindow.h"
#include "widgets/MessageLogPane.h"
#include "recording.h"
#include "window_rig.h"

using namespace std::chrono_literals;

namespace {

class RelistThreads : public WindowRig {};

TEST_F(RelistThreads, TenWritersWithThreeSilentAreListedInIndexOrder)
{
    std::vector<std::shared_ptr<EmulatedWriter>> writers;
    for (int i = 0; i < 10; ++i) {
        auto w = std::make_shared<EmulatedWriter>();
        // Writers 2, 5 and 9 never answer, and writer 7 is in ISP mode; all others answer
        // normally.
        if (i == 2 || i == 5 || i == 9) {
            WriterFaults silent;
            silent.noAnswer = true;
            w->setFaults(silent);
        }
        if (i == 7)
            w->setContactMode(ContactMode::IspDown);
        bus.plug(w);
        writers.push_back(w);
    }
    // Set before start(), so it already applies when start-up runs the contact checks on the
    // silent writers.
    timeout = 100ms;
    start(environment(), false);

    ContactList& list = *window->contactList();
    ASSERT_EQ(list.GetRowCount(), 10);
    for (int row = 0; row < 10; ++row) {
        const char* expected = (row == 2 || row == 5 || row == 9) ? "Contact - Unknown!"
            : row == 7 ? "Kesto Contact - ISP" : "VREN Kesto Contact-OK!";
        EXPECT_EQ(list.StatusText(row), expected) << row;
        EXPECT_EQ(list.GetCellText(row, ContactList::ColumnNumber), QString::number(row + 1));
    }
    // One settings line plus ten contact lines makes 11, and the contact lines must be in index
    // order even though the checks run on separate threads.
    const QStringList lines = window->messageLog()->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 11);
    EXPECT_EQ(lines[0], QStringLiteral("Settings file: none (defaults)"));
    for (int i = 0; i < 10; ++i) {
        // The ISP writer still logs OK: only silent writers log Unknown, although its row shows
        // the ISP text.
        const bool silent = i == 2 || i == 5 || i == 9;
        EXPECT_EQ(lines[i + 1], QStringLiteral("VREN Kesto Device No.%1 Contact - %2").arg(i + 1).arg(QLatin1String(silent ? "Unknown!" : "OK!")));
    }

    // A second relisting reuses nothing of the first.
    relist();
    // A second relisting must list all ten writers again.
    EXPECT_EQ(list.GetRowCount(), 10);
}

} // namespace
