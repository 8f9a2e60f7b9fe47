#pragma once
// Files that a parser must refuse, described as a change to a sound fixture,
// and the blocks both levels parse alike (header, IFD0, Exif, MakerNote,
// private data, raw-image directory count), whose refusals hold for either.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "rebuild/SourceLayout.h"
#include "tests/support/ZefFixture.h"

namespace mendora::test {

using ParseFunction = std::unique_ptr<SourceLayout> (*)(const std::filesystem::path& path,
                                                         std::string_view* reason);

// Writes `bytes` under `name` into a fresh folder and parses the file.
// `reason` (if given) receives why the parser refused it.
[[nodiscard]] std::unique_ptr<SourceLayout> ParseBytesWith(ParseFunction parse,
                                                           const std::vector<std::uint8_t>& bytes,
                                                           const char* name = "worked.zef",
                                                           std::string_view* reason = nullptr);

struct RefusalCase {
  const char* name;
  std::function<void(ZefRecipe&)> recipe;  // null: the default recipe
  std::function<void(ZefFile&)> edit;  // null: the file as built
  std::string_view reason;             // what the parser must say
};

// Refusals of the blocks both parsers read the same way.
[[nodiscard]] const std::vector<RefusalCase>& SharedBlockRefusals();

// The default fixture parses, and each case changed from it is refused with
// its reason.
void ExpectRefused(ParseFunction parse, const std::vector<RefusalCase>& cases);

}  // namespace mendora::test
