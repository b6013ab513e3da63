#include "cli/CliTerminal.h"

#include <sys/ioctl.h>
#include <unistd.h>
#include <vector>

#include "core/AuditLog.h"
#include "core/CodePage.h"

namespace {

// A writer's texts (identification, file names, statuses) end on a terminal:
// a control character in them (an escape sequence, a line break) is shown
// as '?', so it can neither drive the terminal nor forge a line of a report.
// Log lines keep their own line ends and tabs.
QString withoutControls(QString text, bool keepLineEnds)
{
    for (QChar& c : text) {
        const char16_t u = c.unicode();
        if (keepLineEnds && (u == u'\n' || u == u'\t'))
            continue;
        if (u < 0x20 || (u >= 0x7F && u <= 0x9F))
            c = u'?';
    }
    return text;
}

} // namespace

std::string printable(std::string_view codePage)
{
    return withoutControls(fromCodePage(codePage), false).toStdString();
}

void CliTerminal::write(Rgb color, const std::string& text)
{
    std::lock_guard lock(mutex_);
    clearProgress();
    // Error lines stand out on a terminal as they do in the pane.
    const bool colored = terminal_ && color == kLogErrorColor;
    if (colored)
        std::fputs("\x1b[35m", err_);
    std::fwrite(text.data(), 1, text.size(), err_);
    if (colored)
        std::fputs("\x1b[0m", err_);
    drawProgress();
    std::fflush(err_);
}

void CliTerminal::setProgress(std::string text)
{
    if (!terminal_)
        return;
    std::lock_guard lock(mutex_);
    clearProgress();
    progress_ = std::move(text);
    drawProgress();
    std::fflush(err_);
}

void CliTerminal::clearProgress()
{
    if (shown_)
        std::fputs("\r\x1b[K", err_);
    shown_ = false;
}

void CliTerminal::drawProgress()
{
    if (!terminal_ || progress_.empty())
        return;
    // Cut to the terminal's width, so that the line never wraps and
    // "\r" always takes it back whole.
    std::size_t width = 80;
    winsize size{};
    if (::ioctl(::fileno(err_), TIOCGWINSZ, &size) == 0 && size.ws_col > 1)
        width = size.ws_col;
    const std::string shown = progress_.substr(0, width - 1);
    std::fwrite(shown.data(), 1, shown.size(), err_);
    shown_ = true;
}

void CliLog::append(Rgb color, std::string text)
{
    const QString shown = withoutControls(fromCodePageLines(text), true);
    std::string out = shown.toStdString();
    // A line's end comes with its last append; on the terminal every
    // append stands on its own line.
    if (!out.empty() && out.back() != '\n')
        out += '\n';
    terminal_.write(color, out);

    std::vector<QString> lines;
    {
        std::lock_guard lock(mutex_);
        partial_ += shown;
        qsizetype end;
        while ((end = partial_.indexOf(QLatin1Char('\n'))) >= 0) {
            lines.push_back(partial_.left(end));
            partial_.remove(0, end + 1);
        }
    }
    // Outside the lock: a failing log file says so through the terminal.
    for (const QString& line : lines)
        audit_.appendLine(line);
}
