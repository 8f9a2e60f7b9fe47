#include <cstdint>

#include "io/RepairedCounter.h"
#include "io/windows/WindowsFiles.h"

namespace mendora {
namespace {

constexpr wchar_t kCounterKeyPath[] = L"Software\\Tarnwick Corporation\\QLV\\StatisticsInformation";
constexpr wchar_t kCounterValue[] = L"Mendora_FixedImageCount";

// Closes the key on every path out.
class OpenKey {
 public:
  explicit OpenKey(const std::filesystem::path& place) noexcept {
    // RegOpenKeyExW, never RegCreateKeyExW: no key, no counter.
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, place.c_str(), 0, KEY_QUERY_VALUE | KEY_SET_VALUE,
                        &key_) != ERROR_SUCCESS) {
      key_ = nullptr;
    }
  }
  OpenKey(const OpenKey&) = delete;
  OpenKey& operator=(const OpenKey&) = delete;
  ~OpenKey() {
    if (key_ != nullptr) ::RegCloseKey(key_);
  }
  [[nodiscard]] HKEY Get() const noexcept { return key_; }

 private:
  HKEY key_ = nullptr;
};

// Held from the read of the value to its write. A value is written whole,
// but two programs that read it before either writes would both write their
// own sum, and one addition would be lost; so additions take turns under a
// mutex named for the purpose, in the namespace of the session: the
// key belongs to the user, and a user's programs share a session. When the
// mutex cannot be had the addition goes on without it, as it would with one
// program. A mutex whose holder ended without releasing it (WAIT_ABANDONED)
// is granted all the same: the value is written in one call, so the holder
// left nothing half done.
class CounterTurn {
 public:
  CounterTurn() noexcept {
    mutex_ = ::CreateMutexW(nullptr, FALSE, L"Local\\Mendora.RepairedCounter");
    if (mutex_ == nullptr) return;
    const DWORD waited = ::WaitForSingleObject(mutex_, INFINITE);
    held_ = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
  }
  CounterTurn(const CounterTurn&) = delete;
  CounterTurn& operator=(const CounterTurn&) = delete;
  ~CounterTurn() {
    if (held_) ::ReleaseMutex(mutex_);
    if (mutex_ != nullptr) ::CloseHandle(mutex_);
  }

 private:
  HANDLE mutex_ = nullptr;
  bool held_ = false;
};

}  // namespace

std::filesystem::path DefaultCounterPlace() { return kCounterKeyPath; }

void AddRepairedCount(std::uint32_t n, const std::filesystem::path& counterPlace) {
  if (n == 0 || counterPlace.empty()) return;
  const CounterTurn turn;
  const OpenKey key(counterPlace);
  if (key.Get() == nullptr) return;
  DWORD type = REG_NONE;
  DWORD current = 0;
  DWORD size = sizeof current;
  const LSTATUS read = ::RegQueryValueExW(key.Get(), kCounterValue, nullptr, &type,
                                          reinterpret_cast<BYTE*>(&current), &size);
  DWORD updated = 0;
  if (read == ERROR_FILE_NOT_FOUND) {
    updated = n;
  } else if (read == ERROR_SUCCESS && type == REG_DWORD && size == sizeof current) {
    // Unsigned 32-bit arithmetic wraps past 4294967295 to 0.
    updated = static_cast<DWORD>(static_cast<std::uint32_t>(current) + n);
  } else {
    return;  // a value of another type (or size) is not ours to change
  }
  (void)::RegSetValueExW(key.Get(), kCounterValue, 0, REG_DWORD,
                         reinterpret_cast<const BYTE*>(&updated), sizeof updated);
}

}  // namespace mendora
