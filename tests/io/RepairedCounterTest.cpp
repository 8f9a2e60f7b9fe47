/*
 * Checks how the counter's text is changed, on strings in memory and without touching a file. Each
 * case gives a settings text and a number to add, and states the text that must come back, or that
 * none may. The cases pass as parameters through one test body, which calls AddToCounterText once
 * and compares the whole result, so a change to any other line fails too. They share no state that
 * changes, and their order doesn't matter.
 */
#include <cstdlib>
#include <optional>

#include <gtest/gtest.h>

#include "io/RepairedCounter.h"

namespace mendora {
namespace {

struct CounterCase {
  // Becomes part of the test's name through the lambda at the end, so it has to be unique among
  // the cases and hold only letters, digits and underscores.
  const char* name;
  std::string before;
  std::uint32_t added;
  std::optional<std::string> after;  // none: nothing is written
};

class CounterTextTest : public ::testing::TestWithParam<CounterCase> {};

TEST_P(CounterTextTest, AddsOrLeavesAlone) {
  const CounterCase& c = GetParam();
  // Both sides are optionals, and an empty one never equals a text: handing back the old text
  // unchanged fails a case that expects none.
  EXPECT_EQ(AddToCounterText(c.before, c.added), c.after);
}

// Serves as a whole text without the counter's section, and as a prefix that has to come back byte
// for byte.
const std::string kOther = "[General]\nTheme=dark\n\n";

// Sums wrap at 2^32: 4294967290 + 10 = 4294967300, less 4294967296 leaves 4. The number is read as
// decimal and written anew, so 007 plus 1 gives 8, yet eleven digits are refused even when their
// value is 1. A missing key goes in after the section's last line with content, ahead of the blank
// line before [Last]. It takes the line ending in use, \r\n in KeyAbsentCrLf, and an unterminated
// last line is ended first.
INSTANTIATE_TEST_SUITE_P(
    Texts, CounterTextTest,
    ::testing::Values(
        CounterCase{"NoSection", kOther, 3, std::nullopt},
        CounterCase{"EmptyFile", "", 3, std::nullopt},
        CounterCase{"SimilarSectionName", "[StatisticsInformation2]\nMendora_FixedImageCount=1\n", 3,
                    std::nullopt},
        CounterCase{"KeyAbsentIsAdded",
                    kOther + "[StatisticsInformation]\nOther=1\n\n[Last]\nx=y\n", 3,
                    kOther + "[StatisticsInformation]\nOther=1\nMendora_FixedImageCount=3\n\n[Last]\nx=y\n"},
        CounterCase{"KeyAbsentEmptySection", "[StatisticsInformation]\n", 7,
                    "[StatisticsInformation]\nMendora_FixedImageCount=7\n"},
        CounterCase{"KeyAbsentUnterminatedLastLine", "[StatisticsInformation]\nA=1", 7,
                    "[StatisticsInformation]\nA=1\nMendora_FixedImageCount=7\n"},
        CounterCase{"KeyAbsentCrLf", "[StatisticsInformation]\r\nA=1\r\n", 7,
                    "[StatisticsInformation]\r\nA=1\r\nMendora_FixedImageCount=7\r\n"},
        CounterCase{"ValueAdded", kOther + "[StatisticsInformation]\nMendora_FixedImageCount=5\nB=2\n",
                    2, kOther + "[StatisticsInformation]\nMendora_FixedImageCount=7\nB=2\n"},
        CounterCase{"SpacingKept", "[ StatisticsInformation ]\n  Mendora_FixedImageCount = 99 \n", 1,
                    "[ StatisticsInformation ]\n  Mendora_FixedImageCount = 100 \n"},
        CounterCase{"MaximumPlusOneWrapsToZero",
                    "[StatisticsInformation]\nMendora_FixedImageCount=4294967295\n", 1,
                    "[StatisticsInformation]\nMendora_FixedImageCount=0\n"},
        CounterCase{"WrapsPastTheMaximum",
                    "[StatisticsInformation]\nMendora_FixedImageCount=4294967290\n", 10,
                    "[StatisticsInformation]\nMendora_FixedImageCount=4\n"},
        CounterCase{"LeadingZeros", "[StatisticsInformation]\nMendora_FixedImageCount=007\n", 1,
                    "[StatisticsInformation]\nMendora_FixedImageCount=8\n"},
        CounterCase{"TextValue", "[StatisticsInformation]\nMendora_FixedImageCount=abc\n", 1,
                    std::nullopt},
        CounterCase{"NegativeValue", "[StatisticsInformation]\nMendora_FixedImageCount=-1\n", 1,
                    std::nullopt},
        CounterCase{"TooLarge", "[StatisticsInformation]\nMendora_FixedImageCount=4294967296\n", 1,
                    std::nullopt},
        CounterCase{"ElevenDigits", "[StatisticsInformation]\nMendora_FixedImageCount=00000000001\n",
                    1, std::nullopt},
        CounterCase{"EmptyValue", "[StatisticsInformation]\nMendora_FixedImageCount=\n", 1,
                    std::nullopt},
        CounterCase{"HexValue", "[StatisticsInformation]\nMendora_FixedImageCount=0x10\n", 1,
                    std::nullopt},
        CounterCase{"KeyTwiceIsAmbiguous",
                    "[StatisticsInformation]\nMendora_FixedImageCount=1\nMendora_FixedImageCount=2\n",
                    1, std::nullopt},
        CounterCase{"KeyInAnotherSectionIgnored",
                    "[Other]\nMendora_FixedImageCount=9\n[StatisticsInformation]\n", 1,
                    "[Other]\nMendora_FixedImageCount=9\n[StatisticsInformation]\n"
                    "Mendora_FixedImageCount=1\n"},
        CounterCase{"CommentedKeyIgnored",
                    "[StatisticsInformation]\n;Mendora_FixedImageCount=9\n", 1,
                    "[StatisticsInformation]\n;Mendora_FixedImageCount=9\nMendora_FixedImageCount=1\n"},
        CounterCase{"ByteOrderMarkBeforeTheSection",
                    "\xEF\xBB\xBF[StatisticsInformation]\nMendora_FixedImageCount=1\n", 1,
                    "\xEF\xBB\xBF[StatisticsInformation]\nMendora_FixedImageCount=2\n"},
        CounterCase{"NothingAdded", "[StatisticsInformation]\nMendora_FixedImageCount=1\n", 0,
                    std::nullopt}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace mendora
