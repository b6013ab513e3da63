/*
 * Reads and writes the XML list of files an update offers, and judges that list. isSafeUpdateName
 * keeps names relative and inside the program folder, and refusedDescription turns the first bad
 * usable entry into a message. The URL helpers join the configured base, the remote folder and a
 * name. Names go into messages through shownUpdateText.
 */
#include "update/UpdateDescription.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include "config/SettingsFile.h"
#include "update/UpdateSignature.h"

#ifndef KESTO_UPDATE_BASE_URL
// Used when the build defines no other base URL; a BaseUrl in the settings file overrides either
// one.
#define KESTO_UPDATE_BASE_URL "https://update.velmont.example"
#endif

std::optional<std::vector<UpdateFileEntry>> parseUpdateDescription(const QByteArray& xml, QString* error)
{
    QXmlStreamReader reader(xml);
    std::vector<UpdateFileEntry> files;
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement || reader.qualifiedName() != u"file")
            continue;
        const QXmlStreamAttributes attributes = reader.attributes();
        // A missing attribute reads as an empty string.
        files.push_back({attributes.value(QLatin1String("name")).toString(),
                         attributes.value(QLatin1String("version")).toString(),
                         attributes.value(QLatin1String("sha256")).toString()});
    }
    // Malformed XML discards the entries read so far; the error names the line.
    if (reader.hasError()) {
        if (error)
            *error = QStringLiteral("line %1: %2").arg(reader.lineNumber()).arg(reader.errorString());
        return std::nullopt;
    }
    return files;
}

QByteArray writeUpdateDescription(const std::vector<UpdateFileEntry>& files)
{
    QByteArray out;
    QXmlStreamWriter writer(&out);
    writer.setAutoFormatting(true);
    writer.writeStartDocument();
    writer.writeStartElement(QStringLiteral("update"));
    for (const UpdateFileEntry& file : files) {
        writer.writeEmptyElement(QStringLiteral("file"));
        writer.writeAttribute(QStringLiteral("name"), file.name);
        writer.writeAttribute(QStringLiteral("version"), file.version);
        // An empty digest is left out, and it reads back as empty.
        if (!file.sha256.isEmpty())
            writer.writeAttribute(QStringLiteral("sha256"), file.sha256);
    }
    writer.writeEndElement();
    writer.writeEndDocument();
    return out;
}

bool isSafeUpdateName(const QString& name)
{
    // ".." is refused anywhere in the name, even inside "a..b", as is every backslash.
    if (name.isEmpty() || name.startsWith(u'/') || name.contains(u'\\') || name.contains(QStringLiteral("..")))
        return false;
    // "C:..." names a drive on Windows.
    if (name.size() >= 2 && name[1] == u':')
        return false;
    for (const QChar c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return false;
    // Each slash-separated part must be non-empty and not ".": "a//b", "a/" and "./x" fail, while
    // "sub/x.dll" passes.
    for (const QStringView part : QStringView(name).split(u'/'))
        if (part.isEmpty() || part == u".")
            return false;
    return true;
}

bool isReservedUpdateName(const QString& name)
{
    for (const char* reserved : {kSettingsFileName, kUpdaterFileName, kUpdaterLockFileName, kLocalDescriptionName,
                                 kSignatureFileName})
        if (name.compare(QLatin1String(reserved), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool isSha256Text(const QString& text)
{
    // Exactly 64 hex digits, in either case.
    if (text.size() != 64)
        return false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (!((u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F')))
            return false;
    }
    return true;
}

bool isUsableUpdateEntry(const UpdateFileEntry& entry)
{
    return !entry.name.isEmpty() && !entry.version.isEmpty() && isSafeUpdateName(entry.name);
}

QString refusedDescription(const std::vector<UpdateFileEntry>& files)
{
    const auto refusal = [](const UpdateFileEntry& entry, const char* why) {
        return QStringLiteral("The update description is refused: [ %1 ] %2.")
            .arg(shownUpdateText(entry.name), QLatin1String(why));
    };
    // Case folded: on a file system that ignores case two spellings are one file.
    QSet<QString> seen;
    seen.reserve(qsizetype(files.size()));
    // Unusable entries are skipped, not refused. Usable ones are checked in this order, and the
    // first failure returns its message; an empty result means the description is accepted.
    for (const UpdateFileEntry& entry : files) {
        if (!isUsableUpdateEntry(entry))
            continue;
        if (isReservedUpdateName(entry.name))
            return refusal(entry, "is a file the program keeps for itself");
        if (entry.sha256.isEmpty())
            return refusal(entry, "has no sha256");
        if (!isSha256Text(entry.sha256))
            return refusal(entry, "has a sha256 that is not a SHA-256 digest");
        // Example: "App.dll" then "app.DLL" fold to the same key, so the second is refused as
        // listed twice.
        const QString folded = entry.name.toCaseFolded();
        if (seen.contains(folded))
            return refusal(entry, "is listed twice");
        seen.insert(folded);
    }
    return {};
}

QString updateLocalPath(const QString& programFolder, const QString& name)
{
    // Joined with '/' and then converted to the platform's separators, so on Windows "sub/x" comes
    // out with a backslash.
    return QDir::toNativeSeparators(programFolder + u'/' + name);
}

QString shownUpdateText(const QString& text)
{
    QString shown = text;
    // Control characters become '?', so a name from the server shows in a message as one line.
    for (QChar& c : shown)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = u'?';
    return shown;
}

QString defaultUpdateBaseUrl()
{
    return QStringLiteral(KESTO_UPDATE_BASE_URL);
}

QString updateBaseUrl(const QString& settingsFilePath)
{
    const SettingsFile settings = SettingsFile::load(QFile::encodeName(settingsFilePath).toStdString());
    // Trimmed, and an empty or missing setting falls back to the default.
    QString base = QString::fromStdString(settings.readText("Update", "BaseUrl", "")).trimmed();
    if (base.isEmpty())
        base = defaultUpdateBaseUrl();
    while (base.endsWith(u'/'))
        base.chop(1);
    return base;
}

QUrl remoteDescriptionUrl(const QString& baseUrl)
{
    return remoteFileUrl(baseUrl, QString::fromLatin1(kLocalDescriptionName));
}

QUrl remoteFileUrl(const QString& baseUrl, const QString& name)
{
    // Strict parsing: a malformed base gives an invalid URL rather than a guessed one.
    QUrl url(baseUrl, QUrl::StrictMode);
    // Set as a decoded path, so that '#', '?' or '%' in a name travel as part
    // of the path.
    url.setPath(url.path(QUrl::FullyDecoded) + QLatin1String(kRemoteFolderPath) + name, QUrl::DecodedMode);
    return url;
}
