#include "config/ConfigFile.h"

#include <QSaveFile>

#include "config/ConfigParser.h"
#include "core/BoundedFile.h"
#include "core/CodePage.h"

ConfigFile ConfigFile::read(const QString& path, ConfigText configText, TargetSettings settings)
{
    ConfigFile file;
    // A FIFO or /dev/zero given by mistake must neither hang the reader nor exhaust it.
    BoundedRead read = readBoundedFile(path, kMaxBytes);
    if (read.outcome == BoundedRead::Outcome::TooLarge) {
        file.outcome = Outcome::TooLarge;
        file.problem = std::move(read.problem);
        return file;
    }
    if (!read.ok()) {
        file.outcome = Outcome::Unreadable;
        file.problem = std::move(read.problem);
        return file;
    }
    file.text.assign(read.bytes.constData(), std::size_t(read.bytes.size()));

    // Nothing of the caller's starting values changes unless the text is taken.
    std::string problem;
    std::vector<TargetFileEntry> entries;
    if (ParseConfigText(file.text, problem, configText, settings, entries) != OS_SUCCESS) {
        file.outcome = Outcome::WrongText;
        file.problem = fromCodePage(problem);
        return file;
    }
    file.outcome = Outcome::Parsed;
    file.configText = std::move(configText);
    file.settings = std::move(settings);
    file.entries = std::move(entries);
    return file;
}

bool ConfigFile::write(const QString& path, std::string_view text, QString& problem)
{
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(text.data(), qint64(text.size())) == qint64(text.size())
        && file.commit())
        return true;
    problem = file.errorString();
    return false;
}
