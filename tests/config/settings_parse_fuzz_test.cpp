// Random and mutated settings files: the reader stays inside its text and
// hands out only what its rules allow, whatever the file holds. Bounded and
// seeded, so it runs in the normal suite and under the sanitizers.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "config/SettingsFile.h"

namespace {

const char* const kValid =
    "\xEF\xBB\xBF; settings\r\n"
    "[PreviousSetValue]\r\n"
    "DownloadSpeed=7\r\n"
    "Buzzer=\"OFF\"\r\n"
    "SelectChip=SOLVAN\r\n"
    "[Options]\r\n"
    "VerifyAfterSave=0\r\n"
    "[Update]\n"
    "BaseUrl=https://updates.example.com/\n"
    "[\xC7\xD1]\r\n"
    "\xB1\xDB=x\r\n";

const std::vector<std::pair<const char*, const char*>> kLookups = {
    {"PreviousSetValue", "DownloadSpeed"}, {"PreviousSetValue", "Buzzer"}, {"PreviousSetValue", "SelectChip"},
    {"Options", "VerifyAfterSave"},        {"Update", "BaseUrl"},          {"\xC7\xD1", "\xB1\xDB"},
    {"", ""},
};

// Bytes the reader reacts to, often; anything else, sometimes.
char randomByte(std::mt19937& rng)
{
    static const char interesting[] = "[]=;\"'\r\n \t0123456789\xEF\xBB\xBF\x81\xFF";
    if (std::uniform_int_distribution<int>(0, 9)(rng) < 7)
        return interesting[std::uniform_int_distribution<std::size_t>(0, sizeof(interesting) - 2)(rng)];
    return char(std::uniform_int_distribution<int>(0, 255)(rng));
}

std::string mutate(std::string text, std::mt19937& rng)
{
    const int edits = std::uniform_int_distribution<int>(1, 8)(rng);
    for (int e = 0; e < edits; ++e) {
        const std::size_t at = text.empty() ? 0 : std::uniform_int_distribution<std::size_t>(0, text.size() - 1)(rng);
        switch (std::uniform_int_distribution<int>(0, 4)(rng)) {
        case 0:
            if (!text.empty())
                text[at] = randomByte(rng);
            break;
        case 1: // a run of one byte: long names, long values, many quotes
            text.insert(at, std::string(std::uniform_int_distribution<std::size_t>(1, 600)(rng), randomByte(rng)));
            break;
        case 2:
            text.erase(at, std::uniform_int_distribution<std::size_t>(1, 40)(rng));
            break;
        case 3:
            text.insert(at, text.substr(at, std::uniform_int_distribution<std::size_t>(1, 400)(rng)));
            break;
        default:
            text.resize(at);
            break;
        }
    }
    return text;
}

TEST(SettingsFileFuzz, RandomAndMutatedFilesStayInBounds)
{
    std::mt19937 rng(20261213);
    int found = 0;
    for (int i = 0; i < 20000; ++i) {
        std::string input;
        if (i % 4 == 0) {
            const std::size_t size = std::uniform_int_distribution<std::size_t>(0, 2000)(rng);
            for (std::size_t k = 0; k < size; ++k)
                input += randomByte(rng);
        } else {
            input = mutate(kValid, rng);
        }
        // The reader gets exactly these bytes, nothing after them to lean on.
        const std::vector<char> exact(input.begin(), input.end());
        const SettingsFile file = SettingsFile::fromText(std::string_view(exact.data(), exact.size()));
        ASSERT_TRUE(file.fileFound());

        for (const auto& [section, key] : kLookups) {
            const std::string text = file.readText(section, key, "DEFAULT");
            ASSERT_LE(text.size(), SettingsFile::kMaxTextBytes);
            ASSERT_GE(file.readInt(section, key, 1), 0);
            if (const std::string* value = file.find(section, key)) {
                ++found;
                ASSERT_EQ(value->find('\n'), std::string::npos) << "a value never runs into the next line";
                ASSERT_EQ(text, value->substr(0, SettingsFile::kMaxTextBytes));
            } else {
                ASSERT_EQ(text, "DEFAULT");
            }
        }
        const VerifyAfterSaveSetting verify = readVerifyAfterSave(file);
        ASSERT_EQ(verify.on, !verify.warning.empty() || !file.find("Options", "VerifyAfterSave"));
        ASSERT_EQ(verify.warning.find_first_of("\r\n"), std::string::npos) << "the warning is one log line";
    }
    // The mutations keep enough files readable to reach the lookups.
    EXPECT_GT(found, 20000);
}

} // namespace
