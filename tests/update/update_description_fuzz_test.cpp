// Random and mutated update descriptions: the parser and the rules stay inside
// their input whatever a server sends, and a description the rules let
// through holds only entries the updater may act on. Bounded and seeded, so
// it runs in the normal suite and under the sanitizers.

#include <gtest/gtest.h>

#include <QSet>

#include <random>
#include <string>

#include "fuzz_bytes.h"
#include "update/UpdateDescription.h"

namespace {

QByteArray validDescription()
{
    return "<?xml version='1.0'?>\n<update>\n"
           "<file name='VREN_Kesto_Configurator' version='2.10.9176.9' sha256='"
           + QByteArray(64, 'a') + "'/>\n<group><file name='sub/data.bin' version='1,2' sha256='" + QByteArray(64, 'B')
           + "'></file></group>\n<file name='../x' version='1'/>\n<!-- c --><![CDATA[<file>]]>\n"
             "<file name='&amp;&#x41;' version='&lt;'/>\n</update>\n";
}

// Bytes the parser reacts to, often; anything else, sometimes.
const FuzzBytes::Shape kShape = {"<>/='\"&;#x!-[]?filenamversionsha256 ./\\:\r\n\t", 200, 300};

// A well-formed description of random entries, drawn from names and hashes
// that break each rule now and then: the rules themselves get exercised.
QByteArray randomEntries(std::mt19937& rng)
{
    static const char* const names[] = {"a.bin", "A.BIN", "sub/a.bin", "b", "update.xml", "UPDATE.XML.SIG",
                                        "autoupdator", ".AutoUpdator.lock", "Config-VREN_Kesto_Configurator.ini",
                                        "../x", "/etc/x", "c:x", "d&amp;e", "\xc7\xd1.bin", "", "f&#x9;g"};
    static const char* const hashes[] = {nullptr, "", "xyz"};
    QByteArray xml = "<update>";
    const int count = std::uniform_int_distribution<int>(0, 6)(rng);
    std::uniform_int_distribution<std::size_t> pickName(0, std::size(names) - 1);
    for (int i = 0; i < count; ++i) {
        xml += "<file name='" + QByteArray(names[pickName(rng)]) + "'";
        if (std::uniform_int_distribution<int>(0, 5)(rng))
            xml += " version='1'";
        const int hash = std::uniform_int_distribution<int>(0, 11)(rng);
        if (hash < int(std::size(hashes))) {
            if (hashes[hash])
                xml += " sha256='" + QByteArray(hashes[hash]) + "'";
        } else {
            xml += " sha256='" + QByteArray(64, "0aF"[hash % 3]) + "'";
        }
        xml += "/>";
    }
    return xml + "</update>";
}

TEST(UpdateDescriptionFuzz, HostileDescriptionsParseOrFailAndTheRulesHold)
{
    FuzzBytes fuzz(20261213, kShape);
    const std::string valid = validDescription().toStdString();
    int parsed = 0;
    int passed = 0;
    for (int i = 0; i < 5000; ++i) {
        const QByteArray input = i % 2 == 1   ? randomEntries(fuzz.rng())
                                 : i % 4 == 0 ? QByteArray::fromStdString(fuzz.bytes(1500))
                                              : QByteArray::fromStdString(fuzz.mutate(valid));
        QString error;
        const auto files = parseUpdateDescription(input, &error);
        if (!files) {
            ASSERT_FALSE(error.isEmpty());
            continue;
        }
        ++parsed;
        const QString refusal = refusedDescription(*files);
        if (!refusal.isEmpty()) {
            ASSERT_TRUE(refusal.startsWith(QStringLiteral("The update description is refused: [ ")));
            for (const QChar c : refusal)
                ASSERT_GE(c.unicode(), 0x20) << "a control character reached the refusal line";
            continue;
        }
        ++passed;
        QSet<QString> names;
        for (const UpdateFileEntry& entry : *files) {
            if (!isUsableUpdateEntry(entry))
                continue;
            ASSERT_TRUE(isSha256Text(entry.sha256));
            ASSERT_FALSE(isReservedUpdateName(entry.name));
            ASSERT_FALSE(names.contains(entry.name.toCaseFolded()));
            names.insert(entry.name.toCaseFolded());
            ASSERT_FALSE(entry.name.contains(QStringLiteral("..")));
            ASSERT_FALSE(entry.name.startsWith(u'/'));
        }
    }
    // Enough inputs reach the rules, and some pass them.
    EXPECT_GT(parsed, 1500);
    EXPECT_GT(passed, 300);
}

} // namespace
