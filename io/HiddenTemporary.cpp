#include "io/HiddenTemporary.h"

// The platform-independent part: the names. Creating, locking and removing
// the files is in io/posix/HiddenTemporaryPosix.cpp and
// io/windows/HiddenTemporaryWindows.cpp.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <thread>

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

// The table of temporaries in hand. Each entry's state is a lock-free
// atomic; its other fields are written only while the entry is being filled
// (kFilling, by its holder) and read only while it is being removed
// (kRemoving, by RemovePendingTemporaryNow), so the release store that ends
// one and the acquiring exchange that starts the other order them, also when
// the remover is a signal handler or another thread. A batch holds one
// temporary at a time, and for a moment the claim of its name where there is
// one; a few more entries cover tests and the counter's update.
enum EntryState : int { kFree, kFilling, kHeld, kRemoving, kRemoved };

// Room for a whole file name (NAME_MAX on POSIX systems) and its NUL: a
// claim (NoteClaimInHand) is under the copy's own name.
constexpr std::size_t kEntryNameSize = 256;
static_assert(std::tuple_size_v<decltype(HiddenTemporary::name)> <= kEntryNameSize);

struct Entry {
  std::atomic<int> state{kFree};
  FileToken folder = kNoFile;
  FileToken file = kNoFile;
  std::array<NativeChar, kEntryNameSize> name{};
};
static_assert(std::atomic<int>::is_always_lock_free);

constexpr int kEntries = 16;
Entry entries[kEntries];

// Takes a free entry for `name` (NUL-terminated); -1 when none is free or
// the name does not fit.
[[nodiscard]] int NoteInHand(FileToken folder, FileToken file, const NativeChar* name) noexcept {
  std::size_t length = 0;
  while (name[length] != 0) {
    if (++length >= kEntryNameSize) return -1;
  }
  for (int i = 0; i < kEntries; ++i) {
    int expected = kFree;
    if (!entries[i].state.compare_exchange_strong(expected, kFilling, std::memory_order_acquire)) {
      continue;
    }
    entries[i].folder = folder;
    entries[i].file = file;
    std::copy(name, name + length + 1, entries[i].name.begin());
    entries[i].state.store(kHeld, std::memory_order_release);
    return i;
  }
  return -1;
}

void ForgetInHand(int& slot) noexcept {
  if (slot < 0 || slot >= kEntries) {
    slot = -1;
    return;
  }
  std::atomic<int>& state = entries[slot].state;
  slot = -1;
  for (;;) {
    int expected = state.load(std::memory_order_acquire);
    // A removal on another thread still uses the descriptors: wait for it.
    // (A signal handler on this thread has always finished by now.)
    if (expected == kRemoving) {
      std::this_thread::yield();
      continue;
    }
    if (state.compare_exchange_weak(expected, kFree, std::memory_order_acq_rel)) return;
  }
}

}  // namespace

void NoteTemporaryInHand(FileToken folder, HiddenTemporary& temporary) noexcept {
  temporary.slot = NoteInHand(folder, temporary.fd, temporary.name.data());
}

void ForgetTemporaryInHand(HiddenTemporary& temporary) noexcept { ForgetInHand(temporary.slot); }

int NoteClaimInHand(FileToken folder, FileToken file, const NativeChar* name) noexcept {
  return NoteInHand(folder, file, name);
}

void ForgetClaimInHand(int& slot) noexcept { ForgetInHand(slot); }

void RemovePendingTemporaryNow() noexcept {
  for (Entry& entry : entries) {
    int expected = kHeld;
    if (!entry.state.compare_exchange_strong(expected, kRemoving, std::memory_order_acquire)) {
      continue;
    }
    RemoveTemporaryInHandNow(entry.folder, entry.file, entry.name.data());
    entry.state.store(kRemoved, std::memory_order_release);
  }
}

void ReleaseHiddenTemporary(HiddenTemporary& temporary) noexcept {
  ForgetTemporaryInHand(temporary);
  temporary.fd = kNoFile;
}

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
