#include "config/SettingsLocation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Readable means it opens: access() says yes to root for any mode, and a
// folder passes a mere readability test.
bool readableRegularFile(const QString& path, QString& why)
{
    const QFileInfo info(path);
    if (info.isDir()) {
        why = QStringLiteral("it is a folder");
        return false;
    }
    if (!info.exists()) {
        why = QStringLiteral("it is a link to nothing");
        return false;
    }
    if (!info.isFile()) {
        why = QStringLiteral("it is not a regular file");
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        why = file.errorString();
        return false;
    }
    return true;
}

} // namespace

SettingsPlaces SettingsPlaces::standard(const QString& programFolder, const QString& systemFolder)
{
    return {programFolder, userSettingsFolder(), systemFolder};
}

QString SettingsPlaces::userSettingsFolder()
{
    // A relative XDG_CONFIG_HOME would depend on the working folder; the base
    // directory rules say to ignore it.
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/vren-kesto");
}

QString SettingsFileChoice::startupLine() const
{
    return path.isEmpty() ? QStringLiteral("Settings file: none (defaults)") : QStringLiteral("Settings file: ") + path;
}

SettingsFileChoice findSettingsFile(const SettingsPlaces& places)
{
    SettingsFileChoice choice;
    for (const QString& folder : {places.programFolder, places.userFolder, places.systemFolder}) {
        if (folder.isEmpty())
            continue;
        const QString path = QDir::cleanPath(folder + u'/' + QLatin1String(kSettingsFileName));
        // Nothing at all under the name: the usual case, not worth a line.
        const QFileInfo info(path);
        if (!info.exists() && !info.isSymLink())
            continue;
        QString why;
        if (readableRegularFile(path, why)) {
            choice.path = path;
            break;
        }
        choice.passedOver.append(QStringLiteral("Settings file %1 passed over: %2").arg(path, why));
    }
    return choice;
}
