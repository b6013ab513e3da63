// Where the settings file is looked for: the program folder, the user's
// configuration folder, the machine's, and the first readable file wins.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <array>
#include <optional>

#include "config/SettingsLocation.h"
#include "scoped_env.h"

namespace {

// What a case puts at the settings file's name in one place: nothing, a readable file, a folder,
// or a symbolic link to a file that is never created.
enum class Held { Nothing, File, Folder, DanglingLink };

// One temporary tree with the three places in it.
class Places {
public:
    // The three folders are made up front so that Held::File can open its file. The QTemporaryDir
    // member removes the whole tree when a Places goes out of scope, so each case in the loop
    // starts empty.
    Places()
    {
        for (int place = 0; place < 3; ++place)
            QDir().mkpath(folder(place));
    }

    // The folders are handed over in the same order as each case's held array: program folder,
    // user's folder, machine's folder.
    SettingsPlaces places() const
    {
        return {folder(0), folder(1), folder(2)};
    }
    QString folder(int place) const
    {
        // The index is the place number used throughout, 0 to 2.
        static const char* const names[] = {"program", "config/vren-kesto", "etc/vren-kesto"};
        return dir_.filePath(QString::fromLatin1(names[place]));
    }
    QString file(int place) const { return folder(place) + u'/' + QLatin1String(kSettingsFileName); }

    // An ASSERT inside this void helper leaves only the helper. The case still counts as failed,
    // but the loop goes on.
    void hold(int place, Held what) const
    {
        switch (what) {
        case Held::Nothing:
            break;
        case Held::File: {
            QFile f(file(place));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("[PreviousSetValue]\r\nSelectChip=HERON\r\n");
            break;
        }
        case Held::Folder:
            // mkpath on the file's own path makes a folder under the settings file's name, so
            // something exists there that cannot be read as a file.
            ASSERT_TRUE(QDir().mkpath(file(place)));
            break;
        case Held::DanglingLink:
            ASSERT_TRUE(QFile::link(dir_.filePath(QStringLiteral("gone.ini")), file(place)));
            break;
        }
    }

private:
    QTemporaryDir dir_;
};

TEST(SettingsLocation, TheFirstPlaceHoldingAReadableFileIsReadAndUnreadableOnesArePassedOver)
{
    // kNone means no file is chosen. passedOver counts the unreadable entries met before the
    // search stops. For example, {Folder, Nothing, File} gives chosen 2 and passedOver 1, because
    // the empty user's folder produces no line.
    constexpr int kNone = -1;
    struct Case {
        const char* name;
        std::array<Held, 3> held; // program folder, user's folder, machine's folder
        int chosen;
        int passedOver;
    };
    using H = Held;
    const Case cases[] = {
        {"no file anywhere", {H::Nothing, H::Nothing, H::Nothing}, kNone, 0},
        {"only the machine's", {H::Nothing, H::Nothing, H::File}, 2, 0},
        {"only the user's", {H::Nothing, H::File, H::Nothing}, 1, 0},
        {"only the program folder's", {H::File, H::Nothing, H::Nothing}, 0, 0},
        {"the user's before the machine's", {H::Nothing, H::File, H::File}, 1, 0},
        {"the program folder's before both", {H::File, H::File, H::File}, 0, 0},
        {"the program folder's before the machine's", {H::File, H::Nothing, H::File}, 0, 0},
        {"a folder in the program folder", {H::Folder, H::Nothing, H::File}, 2, 1},
        {"a folder in the user's", {H::Nothing, H::Folder, H::File}, 2, 1},
        {"a link to nothing in the program folder", {H::DanglingLink, H::File, H::File}, 1, 1},
        {"nothing readable at all", {H::Folder, H::DanglingLink, H::Folder}, kNone, 3},
        {"what follows the chosen file is not looked at", {H::File, H::Folder, H::Folder}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Places tree;
        for (int place = 0; place < 3; ++place)
            tree.hold(place, c.held[place]);

        const SettingsFileChoice choice = findSettingsFile(tree.places());

        EXPECT_EQ(choice.path, c.chosen == kNone ? QString() : tree.file(c.chosen));
        EXPECT_EQ(choice.startupLine(), c.chosen == kNone ? QStringLiteral("Settings file: none (defaults)")
                                                          : QStringLiteral("Settings file: ") + tree.file(c.chosen));
        // The joined lines go into the failure message, so a wrong count shows what was actually
        // reported.
        ASSERT_EQ(choice.passedOver.size(), c.passedOver) << choice.passedOver.join(u'\n').toStdString();
        // Each line names the place it passed over.
        int line = 0;
        // Each Folder or DanglingLink is paired with the next passed-over line, in place order.
        // The loop stops after passedOver lines, so places after the chosen file are never paired.
        // In the last case the folders at 1 and 2 produce no lines.
        for (int place = 0; place < 3 && line < c.passedOver; ++place) {
            if (c.held[place] == H::Folder || c.held[place] == H::DanglingLink) {
                const QString& text = choice.passedOver[line++];
                EXPECT_TRUE(text.contains(tree.file(place))) << text.toStdString();
            }
        }
    }
}

TEST(SettingsLocation, TheUsersFolderFollowsXdgConfigHomeAndFallsBackToDotConfig)
{
    struct Case {
        const char* name;
        std::optional<QByteArray> xdgConfigHome;
        QString expected;
    };
    const Case cases[] = {
        {"set", QByteArray("/srv/station/config"), QStringLiteral("/srv/station/config/vren-kesto")},
        {"unset", std::nullopt, QStringLiteral("/home/op/.config/vren-kesto")},
        {"empty", QByteArray(""), QStringLiteral("/home/op/.config/vren-kesto")},
        {"relative, which the base directory rules say to ignore", QByteArray("cfg"),
         QStringLiteral("/home/op/.config/vren-kesto")},
    };
    // HOME is fixed for the whole test so that the ~/.config fallback has a known path.
    const ScopedEnv home("HOME", QByteArray("/home/op"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScopedEnv xdg("XDG_CONFIG_HOME", c.xdgConfigHome);
        EXPECT_EQ(SettingsPlaces::userSettingsFolder(), c.expected);
        // The machine's folder is passed in explicitly here; the one-argument call below shows its
        // default.
        const SettingsPlaces places = SettingsPlaces::standard(QStringLiteral("/opt/kesto"), QStringLiteral("/tmp/etc"));
        EXPECT_EQ(places.programFolder, QStringLiteral("/opt/kesto"));
        EXPECT_EQ(places.userFolder, c.expected);
        EXPECT_EQ(places.systemFolder, QStringLiteral("/tmp/etc"));
    }
    EXPECT_EQ(SettingsPlaces::standard(QStringLiteral("/opt/kesto")).systemFolder, QStringLiteral("/etc/vren-kesto"));
}

} // namespace
