// The counter in the Windows registry. Each case uses a key of its own below
// HKEY_CURRENT_USER\Software\Mendora tests, made with the system's reg
// command as a user (or an installer) would make it, and removed after.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "io/RepairedCounter.h"

namespace mendora {
namespace {

constexpr wchar_t kValueName[] = L"Mendora_FixedImageCount";

// What the key holds before the update.
enum class Before { kNoKey, kNoValue, kDword, kString, kQword };

struct RegistryCase {
  const char* name;
  Before before;
  std::uint32_t value;          // of the REG_DWORD
  std::uint32_t added;
  std::optional<std::uint32_t> after;  // the REG_DWORD after; none: no value or not a DWORD
  bool keyAfter;                // the key exists after
};

// A key of its own for each test, removed after.
class CounterKeyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    parent_ = L"Software\\Mendora tests\\" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
              std::to_wstring(++serial_);
    key_ = parent_ + L"\\StatisticsInformation";
  }
  void TearDown() override { (void)::RegDeleteTreeW(HKEY_CURRENT_USER, parent_.c_str()); }

  // Runs the reg command; true when it succeeded.
  [[nodiscard]] static bool Reg(const std::wstring& arguments) {
    const std::wstring command = L"reg " + arguments + L" >NUL 2>&1";
    return ::_wsystem(command.c_str()) == 0;
  }

  [[nodiscard]] bool KeyExists() const {
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, key_.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
      return false;
    }
    ::RegCloseKey(key);
    return true;
  }

  // The value's type and, for a REG_DWORD, its number.
  [[nodiscard]] std::optional<std::uint32_t> Dword(DWORD& type) const {
    DWORD value = 0;
    DWORD size = sizeof value;
    type = REG_NONE;
    if (::RegGetValueW(HKEY_CURRENT_USER, key_.c_str(), kValueName, RRF_RT_ANY, &type, &value,
                       &size) != ERROR_SUCCESS ||
        type != REG_DWORD) {
      return std::nullopt;
    }
    return value;
  }

  std::wstring parent_;
  std::wstring key_;
  static inline int serial_ = 0;
};

class RepairedCounterRegistryTest : public CounterKeyTest,
                                    public ::testing::WithParamInterface<RegistryCase> {};

TEST_P(RepairedCounterRegistryTest, AddsOrLeavesAlone) {
  const RegistryCase& c = GetParam();
  const std::wstring where = L"\"HKCU\\" + key_ + L"\" /v " + kValueName + L" /f";
  switch (c.before) {
    case Before::kNoKey: break;
    case Before::kNoValue: ASSERT_TRUE(Reg(L"add \"HKCU\\" + key_ + L"\" /f")); break;
    case Before::kDword:
      ASSERT_TRUE(Reg(L"add " + where + L" /t REG_DWORD /d " + std::to_wstring(c.value)));
      break;
    case Before::kString: ASSERT_TRUE(Reg(L"add " + where + L" /t REG_SZ /d 12")); break;
    case Before::kQword: ASSERT_TRUE(Reg(L"add " + where + L" /t REG_QWORD /d 12")); break;
  }
  DWORD typeBefore = REG_NONE;
  if (c.before == Before::kDword) {
    ASSERT_EQ(Dword(typeBefore), c.value);
  }

  AddRepairedCount(c.added, key_);

  EXPECT_EQ(KeyExists(), c.keyAfter) << "the key is never created";
  DWORD type = REG_NONE;
  EXPECT_EQ(Dword(type), c.after);
  if (c.before == Before::kString) {
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ)) << "another type is left alone";
  }
  if (c.before == Before::kQword) {
    EXPECT_EQ(type, static_cast<DWORD>(REG_QWORD)) << "another type is left alone";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RepairedCounterRegistryTest,
    ::testing::Values(
        RegistryCase{"NoKeyCreatesNothing", Before::kNoKey, 0, 3, std::nullopt, false},
        RegistryCase{"AbsentValueIsCreated", Before::kNoValue, 0, 3, 3u, true},
        RegistryCase{"DwordIsAddedTo", Before::kDword, 7, 2, 9u, true},
        RegistryCase{"WrapsPastTheLargest", Before::kDword, 4294967290u, 10, 4u, true},
        RegistryCase{"NothingAddedWritesNothing", Before::kNoValue, 0, 0, std::nullopt, true},
        RegistryCase{"StringLeftAlone", Before::kString, 0, 1, std::nullopt, true},
        RegistryCase{"QwordLeftAlone", Before::kQword, 0, 1, std::nullopt, true}),
    [](const auto& p) { return std::string(p.param.name); });

// Additions made at the same time by several threads all count (programs
// take turns the same way).
TEST_F(CounterKeyTest, ConcurrentAdditionsAllCount) {
  ASSERT_TRUE(Reg(L"add \"HKCU\\" + key_ + L"\" /v " + kValueName + L" /t REG_DWORD /d 3 /f"));
  constexpr int kThreads = 4;
  constexpr int kAdditions = 25;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([this] {
      for (int i = 0; i < kAdditions; ++i) AddRepairedCount(1, key_);
    });
  }
  for (std::thread& thread : threads) thread.join();
  DWORD type = REG_NONE;
  EXPECT_EQ(Dword(type), std::optional<std::uint32_t>(3 + kThreads * kAdditions));
}

TEST(RepairedCounterRegistryPlaceTest, IsTheMakersStatisticsKey) {
  EXPECT_EQ(DefaultCounterPlace().native(),
            L"Software\\Tarnwick Corporation\\QLV\\StatisticsInformation");
}

}  // namespace
}  // namespace mendora
