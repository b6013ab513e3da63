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
    file.lines = splitLines(file.text);

    // The parser knows only the writer's CR LF. A file that already has it
    // is parsed as it stands.
    std::string crlfText;
    crlfText.reserve(file.text.size() + file.lines.size());
    for (std::size_t i = 0; i < file.lines.size(); ++i) {
        crlfText += file.lines[i];
        if (i + 1 < file.lines.size() || file.text.back() == '\n')
            crlfText += "\r\n";
    }

    // Nothing of the caller's starting values changes unless the text is taken.
    std::string problem;
    std::vector<TargetFileEntry> entries;
    if (ParseConfigText(crlfText, problem, configText, settings, entries) != OS_SUCCESS) {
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

std::vector<std::string> ConfigFile::splitLines(std::string_view text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        const std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        // A CR of the last line without an LF stays: it is no line end.
        if (!line.empty() && line.back() == '\r' && end < text.size())
            line.remove_suffix(1);
        lines.emplace_back(line);
        start = next;
    }
    return lines;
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
