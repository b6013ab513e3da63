// Random and mutated settings files: the reader stays inside its text and
// hands out only what its rules allow, whatever the file holds. Bounded and
// seeded, so it runs in the normal suite and under the sanitizers.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "config/SettingsFile.h"
#include "fuzz_bytes.h"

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
const FuzzBytes::Shape kShape = {"[]=;\"'\r\n \t0123456789\xEF\xBB\xBF\x81\xFF", 600, 400};

TEST(SettingsFileFuzz, RandomAndMutatedFilesStayInBounds)
{
    FuzzBytes fuzz(20261213, kShape);
    int found = 0;
    for (int i = 0; i < 20000; ++i) {
        const std::string input = i % 4 == 0 ? fuzz.bytes(2000) : fuzz.mutate(kValid);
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
