#include "core/JournalSink.h"

#include <systemd/sd-journal.h>

namespace {

class SystemdJournal : public JournalSink {
public:
    void send(const Fields& fields) override
    {
        // "NAME=value" each in one vector entry: values are sent as they are,
        // never through a format string.
        std::vector<std::string> texts;
        texts.reserve(fields.size());
        for (const auto& [name, value] : fields)
            texts.push_back(name + "=" + value);
        std::vector<iovec> parts(texts.size());
        for (std::size_t i = 0; i < texts.size(); ++i)
            parts[i] = {texts[i].data(), texts[i].size()};
        sd_journal_sendv(parts.data(), int(parts.size()));
    }
};

} // namespace

std::shared_ptr<JournalSink> JournalSink::systemd()
{
    static const std::shared_ptr<JournalSink> journal = std::make_shared<SystemdJournal>();
    return journal;
}
