#pragma once
// Where the settings file "Config-VREN_Kesto_Configurator.ini" is looked for,
// in this order: the program's own folder (a copy unpacked anywhere keeps
// working), then the user's "$XDG_CONFIG_HOME/vren-kesto" ("~/.config/
// vren-kesto" when the variable is unset), then the machine's
// "/etc/vren-kesto", where the package installs a file with every key
// commented out. The first place holding a readable regular file is the one
// read; the window, vren-kesto and the updater all ask here.
//
// Any thread; the look-up touches only the file system.

#include <QString>
#include <QStringList>

inline constexpr const char* kSettingsFileName = "Config-VREN_Kesto_Configurator.ini";
inline constexpr const char* kSystemSettingsFolder = "/etc/vren-kesto";

struct SettingsPlaces {
    QString programFolder;
    QString userFolder;
    QString systemFolder;

    // The three places for a program in `programFolder`; the user's folder
    // comes from the environment. Tests give `systemFolder` a folder of
    // their own.
    static SettingsPlaces standard(const QString& programFolder,
                                   const QString& systemFolder = QString::fromLatin1(kSystemSettingsFolder));
    // "$XDG_CONFIG_HOME/vren-kesto", or "$HOME/.config/vren-kesto" when the
    // variable is unset, empty or not an absolute path.
    static QString userSettingsFolder();
};

struct SettingsFileChoice {
    // The file to read; empty when no place holds one (the defaults hold).
    QString path;
    // One line per place that holds something under the file's name that
    // cannot be read (a folder, a dangling link, a file without read access).
    QStringList passedOver;

    // "Settings file: <path>" or "Settings file: none (defaults)".
    QString startupLine() const;
};

SettingsFileChoice findSettingsFile(const SettingsPlaces& places);
