// The window's start with a settings file that is no file, or none it can
// read: the page takes its defaults, one red line says why, and the writers
// are still worked on.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>

#include "config/SettingsFile.h"
#include "hostile_files.h"
#include "pane_contents.h"
#include "pages/CTab_ConfigSave.h"
#include "window_rig.h"

namespace {

class WindowSettingsFile : public WindowRig {
protected:
    WindowSettingsFile() { timeout = std::chrono::milliseconds(200); }

    CTab_ConfigSave& page() { return *window->configPage(); }
    bool save()
    {
        const bool started = page().OnConfigSave();
        EXPECT_TRUE(waitIdle());
        return started;
    }
    bool logHas(const QString& line) { return logLines().contains(line); }
    bool logHasColored(const QString& line, Rgb color)
    {
        for (const auto& runs : testsupport::linesOf(*window->messageLog()->document())) {
            QString text;
            for (const auto& run : runs)
                text += run.text;
            if (text == line && !runs.empty() && runs.front().color == color)
                return true;
        }
        return false;
    }
    // A new start: no window, no writer.
    void clearBus()
    {
        window.reset();
        for (const auto& w : bus.writers())
            bus.unplug(w);
        boxes.clear();
    }
};

// A settings file that is no file, or none the window can read, never stops
// the start: the page takes its defaults and one red line says why.
TEST_F(WindowSettingsFile, ASettingsFileThatCannotBeReadStartsTheWindowWithDefaults)
{
    const QString settings = dir.filePath(QStringLiteral("Config-VREN_Kesto_Configurator.ini"));
    for (const hostile::Case& c : hostile::cases()) {
        SCOPED_TRACE(c.name);
        if (c.kind == hostile::Kind::DevZero || !hostile::canMake(c.kind))
            continue; // the settings file has one name; the link to /dev/zero stands for it
        clearBus();
        QFile::remove(settings);
        QDir(settings).removeRecursively();
        hostile::make(c.kind, dir.path(), QStringLiteral("Config-VREN_Kesto_Configurator.ini"),
                      SettingsFile::kMaxFileBytes);
        auto w = plug();
        QElapsedTimer timer;
        timer.start();
        start();
        EXPECT_LT(timer.elapsed(), 5000);

        EXPECT_EQ(page().chipCombo()->currentText(), "SOLVAN");
        EXPECT_EQ(page().speedEdit()->text(), "1");
        EXPECT_EQ(page().buzzerCombo()->currentText(), "ON");
        // What is no regular file the search passes over; the reader refuses the rest.
        QStringList said = logLines().filter(QStringLiteral("The settings file "));
        const QStringList passedOver = logLines().filter(QStringLiteral(" passed over: "));
        said += passedOver;
        if (*c.problem) {
            ASSERT_EQ(said.size(), 1) << logLines().join(u'\n').toStdString();
            if (passedOver.isEmpty()) {
                EXPECT_TRUE(said[0].contains(QLatin1String(c.problem))) << said[0].toStdString();
            }
            EXPECT_TRUE(logHasColored(said[0], kLogErrorColor));
        } else {
            EXPECT_TRUE(said.isEmpty());
        }
        // The read-back check stays on.
        page().AddTargetRow(1, 8, "a.bin", kTargetInFlash, 0);
        page().RebuildTargetList();
        ASSERT_TRUE(save());
        EXPECT_TRUE(logHas("\t +  Dev01: <configuration> Verify OK!"));
    }
    QFile::remove(settings);
    QDir(settings).removeRecursively();
}

} // namespace
