// Random and mutated configuration texts: the parser stays inside its text,
// its lines and its blocks, whatever it is given. Bounded and seeded, so it
// runs in the normal suite and under the sanitizers.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/ConfigBuilder.h"
#include "config/ConfigParser.h"
#include "config/ConfigText.h"
#include "fuzz_bytes.h"
#include "recording.h"

namespace {

std::string validText()
{
    ConfigSource s;
    s.inFlashCount = 1;
    s.nandCount = 1;
    s.targetEntries = {{1, "a.bin", 8, kTargetInFlash, 0}, {1, "\xC7\xD1.bin", 100, kTargetNand, 1}};
    s.disabledEntries = {{0, "c.bin", 0, kTargetInFlash, 0}};
    s.downloadSpeed = 7;
    s.buzzer = "OFF";
    s.chip = "QX7";
    s.crystal = "00004096";
    s.fatVerify = "Disable";
    s.erase = "Enable";
    ConfigText text;
    EXPECT_TRUE(BuildConfigText(text, s));
    return text.sentText(3);
}

// Bytes the parser reacts to, often; anything else, sometimes.
const FuzzBytes::Shape kShape = {"-:/\r\n INoff0123456789", 300, 400};

bool hasLineBreak(const std::string& s)
{
    return s.find_first_of("\r\n") != std::string::npos;
}

TEST(ConfigTextParseFuzz, RandomAndMutatedTextsStayInBounds)
{
    FuzzBytes fuzz(20261210, kShape);
    const std::string valid = validText();
    int accepted = 0;
    for (int i = 0; i < 20000; ++i) {
        const std::string input = i % 4 == 0 ? fuzz.bytes(2000) : fuzz.mutate(valid);

        RecordingLog log;
        ConfigText text;
        TargetSettings settings;
        settings.selectChip = "before";
        std::vector<TargetFileEntry> entries;
        // The parser gets exactly the bytes, nothing after them to lean on.
        const std::vector<char> exact(input.begin(), input.end());
        const OperationStatus status = ParseConfigText(exact.data(), std::int64_t(exact.size()), 0, log, text,
                                                       settings, entries);
        ASSERT_TRUE(status == OS_SUCCESS || status == OS_CONFIG_WRONG);
        if (status == OS_CONFIG_WRONG) {
            ASSERT_EQ(settings.selectChip, "before");
            ASSERT_EQ(log.lines().size(), 1u);
            continue;
        }
        ++accepted;
        ASSERT_TRUE(log.lines().empty());
        for (int l = 0; l < CONFIG_TEXT_LINES; ++l)
            ASSERT_LE(text.line(l).size(), kConfigLineMaxChars);
        for (int l = SETTINGS_BLOCK; l < CONFIG_TEXT_LINES; ++l)
            ASSERT_EQ(text.line(l), ConfigText().line(l));
        ASSERT_LE(entries.size(), std::size_t(kMaxListRows));
        for (const TargetFileEntry& e : entries) {
            ASSERT_LE(e.fileName.size(), kConfigLineMaxChars);
            ASSERT_GE(e.sectorNo, 0);
        }
        ASSERT_GE(settings.downloadSpeed, 0);
        ASSERT_LE(settings.downloadSpeed, 10);
        for (const std::string* value : {&settings.buzzer, &settings.selectChip, &settings.crystalFrequency,
                                         &settings.fatVerify, &settings.eraseEnable})
            ASSERT_FALSE(hasLineBreak(*value));
        ASSERT_LE(settings.crystalFrequency.size(), 10u);
        ASSERT_LE(settings.fatVerify.size(), 6u);
    }
    // The mutations keep enough texts valid to reach the parsing itself.
    EXPECT_GT(accepted, 1000);
}

} // namespace
