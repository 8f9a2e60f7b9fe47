// mendora-cli --json's paths, on both systems: the text of a name that is
// not Unicode (bytes that are not UTF-8 on Linux, an unpaired surrogate on
// Windows) follows the one rule of the lines for people (Utf8Text), and
// "path_bytes", only then, gives the name back whole.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cli/JsonView.h"
#include "io/PathRules.h"

namespace mendora {
namespace {

using Json = nlohmann::json;

// The objects `view` printed to `out`, a temporary file, one a line.
std::vector<Json> Objects(std::FILE* out) {
  std::rewind(out);
  std::string text;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;) text.append(buffer, n);
  std::vector<Json> objects;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();  // Windows' line end
    objects.push_back(Json::parse(line));
    start = end + 1;
  }
  return objects;
}

std::string PercentDecoded(const std::string& escaped) {
  std::string bytes;
  for (std::size_t i = 0; i < escaped.size(); ++i) {
    if (escaped[i] == '%' && i + 2 < escaped.size()) {
      bytes += static_cast<char>(std::stoi(escaped.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      bytes += escaped[i];
    }
  }
  return bytes;
}

TEST(JsonViewTest, NamesThatAreNotUnicodeKeepTheirBytesBesideTheirText) {
#ifdef _WIN32
  const std::vector<NativeString> names = {
      L"\x5199\x771F.zef",        // 写真: Unicode
      L"\xD83D\xDCF7.zef",        // a surrogate pair: Unicode
      L"a\xD800.zef",             // a high surrogate alone
      L"a\xDC00.zef",             // a low surrogate alone
      L"a\xFFFD.zef",             // U+FFFD itself: Unicode
      L"\xDCF7\xD83D.zef",        // a pair reversed: two alone
      L"\xD800\xD800.zef",
  };
#else
  const std::vector<NativeString> names = {
      "\xE5\x86\x99\xE7\x9C\x9F.zef",  // 写真: UTF-8
      "a\xE5\x86.zef",                 // a sequence cut short
      "a\x80.zef",                     // a lone continuation byte
      "a\xC0\xAF.zef",                 // an overlong '/'
      "a\xED\xA0\x80.zef",             // a surrogate's encoding
      "a\xEF\xBF\xBD.zef",             // U+FFFD itself: UTF-8
      "a\xFF.zef",
      "a%FF.zef",                      // what an escape looks like
  };
#endif
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  ASSERT_TRUE(out != nullptr && err != nullptr);
  JsonView view(out, err, /*check=*/false);
  for (std::size_t i = 0; i < names.size(); ++i) {
    FileReport report;
    report.index = i;
    report.path = names[i];
    report.output = names[i] + NativeFromAscii("_recovered.zef");
    view.FileEnded(report);
  }
  const std::vector<Json> objects = Objects(out);
  std::fclose(out);
  std::fclose(err);
  ASSERT_EQ(objects.size(), names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "name " << i << ": " << objects[i]["path"]);
    const Json& o = objects[i];
    for (const char* field : {"path", "output"}) {
      const NativeString native =
          field == std::string("path") ? names[i] : names[i] + NativeFromAscii("_recovered.zef");
      // The text the lines for people show for the name.
      EXPECT_EQ(o[field], Utf8Text(native));
      const std::string bytes = std::string(field) + "_bytes";
      EXPECT_EQ(o.contains(bytes), !IsUnicode(native));
      if (o.contains(bytes)) {
        EXPECT_EQ(Utf8ToNative(PercentDecoded(o[bytes])), native);
      }
    }
    for (std::size_t k = 0; k < i; ++k) {
      Json a = o, b = objects[k];
      a.erase("index");
      b.erase("index");
      EXPECT_NE(a, b) << "alike: names " << k << " and " << i;
    }
  }
}

}  // namespace
}  // namespace mendora
