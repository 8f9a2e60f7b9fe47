#include "io/HiddenTemporary.h"

// The platform-independent part: the names. Creating, locking and removing
// the files is in io/posix/HiddenTemporaryPosix.cpp and
// io/windows/HiddenTemporaryWindows.cpp.

#include <cstddef>

#include "io/HiddenTemporaryName.h"

namespace mendora {
namespace {

constexpr char kPrefix[] = ".mendora-";
constexpr char kSuffix[] = ".tmp";
constexpr std::size_t kDigits = 8;
constexpr std::size_t kPrefixLength = sizeof kPrefix - 1;
constexpr std::size_t kSuffixLength = sizeof kSuffix - 1;
constexpr std::size_t kNameLength = kPrefixLength + kDigits + kSuffixLength;
static_assert(kNameLength < std::tuple_size_v<decltype(HiddenTemporary::name)>);

[[nodiscard]] bool IsHexDigit(NativeChar c) noexcept {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

}  // namespace

bool IsHiddenTemporaryName(const NativeChar* name) noexcept {
  std::size_t i = 0;
  for (; i < kPrefixLength; ++i) {
    if (name[i] != static_cast<NativeChar>(kPrefix[i])) return false;
  }
  for (; i < kPrefixLength + kDigits; ++i) {
    if (!IsHexDigit(name[i])) return false;
  }
  for (std::size_t k = 0; k < kSuffixLength; ++k, ++i) {
    if (name[i] != static_cast<NativeChar>(kSuffix[k])) return false;
  }
  return name[i] == 0;
}

void FormatHiddenTemporaryName(unsigned int bits, HiddenTemporary& temporary) noexcept {
  constexpr char kHex[] = "0123456789abcdef";
  std::size_t i = 0;
  for (std::size_t k = 0; k < kPrefixLength; ++k) {
    temporary.name[i++] = static_cast<NativeChar>(kPrefix[k]);
  }
  for (std::size_t k = 0; k < kDigits; ++k) {
    const unsigned int shift = static_cast<unsigned int>(4 * (kDigits - 1 - k));
    temporary.name[i++] = static_cast<NativeChar>(kHex[(bits >> shift) & 0xFu]);
  }
  for (std::size_t k = 0; k < kSuffixLength; ++k) {
    temporary.name[i++] = static_cast<NativeChar>(kSuffix[k]);
  }
  temporary.name[i] = 0;
}

unsigned int FallbackNameBits(unsigned int processId, unsigned int clock) noexcept {
  static unsigned int counter = 0;
  return processId * 2654435761u ^ clock ^ (++counter * 40503u);
}

}  // namespace mendora
