/*
 * Draws a one-line progress display on the error stream and turns byte counts and times into its
 * figures. Start sets the clock and totals that FileStarted reads, so it has to come first. Bytes
 * enter the sum only in FileEnded, which draws nothing, so the figures move when the next file
 * starts.
 */
#include "cli/ProgressLine.h"

#include <array>
#include <cmath>

#include "io/StandardStreams.h"

namespace mendora {
namespace {

// Below this, a rate says more about start-up than about the medium.
constexpr double kMinSecondsForRate = 0.2;
constexpr std::string_view kClear = "\r\x1b[K";

}  // namespace

std::string ByteCount(std::uint64_t bytes) {
  std::array<char, 32> text{};
  const double value = static_cast<double>(bytes);
  if (bytes < 1000) {
    std::snprintf(text.data(), text.size(), "%llu B", static_cast<unsigned long long>(bytes));
  } else if (bytes < 1000ull * 1000) {
    std::snprintf(text.data(), text.size(), "%.1f kB", value / 1e3);
  } else if (bytes < 1000ull * 1000 * 1000) {
    std::snprintf(text.data(), text.size(), "%.1f MB", value / 1e6);
  } else {
    std::snprintf(text.data(), text.size(), "%.2f GB", value / 1e9);
  }
  return text.data();
}

std::string Duration(double seconds) {
  // Rounding comes before the split into units so that a carry reaches the minutes: 59.6 becomes
  // 60 and gives "1:00". Zero, negative and NaN inputs give "0:00".
  const long long s = seconds > 0 ? std::llround(seconds) : 0;
  std::array<char, 32> text{};
  if (s < 3600) {
    std::snprintf(text.data(), text.size(), "%lld:%02lld", s / 60, s % 60);
  } else {
    std::snprintf(text.data(), text.size(), "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
  }
  return text.data();
}

std::string ProgressText(Language language, std::size_t index, std::size_t count,
                         std::uint64_t done, std::uint64_t total, double seconds) {
  std::string rate = "--";
  std::string left = "--:--";
  if (done > 0 && seconds >= kMinSecondsForRate) {
    const double perSecond = static_cast<double>(done) / seconds;
    rate = ByteCount(static_cast<std::uint64_t>(perSecond)) + "/s";
    // Both counts are unsigned, so the subtraction would wrap if more bytes were done than
    // expected; that case counts as nothing left. With 100 MB of 300 MB done in 4 s, the rate is
    // 25.0 MB/s and 0:08 is left.
    left = Duration(static_cast<double>(total > done ? total - done : 0) / perSecond);
  }
  return ProgressText(language, index + 1, count, ByteCount(done), ByteCount(total), rate, left);
}

void ProgressLine::Start(std::size_t count, std::uint64_t totalBytes) {
  start_ = clock_();
  count_ = count;
  total_ = totalBytes;
  done_ = 0;
}

void ProgressLine::FileStarted(std::size_t index) {
  const double seconds = std::chrono::duration<double>(clock_() - start_).count();
  const std::string text = ProgressText(language_, index, count_, done_, total_, seconds);
  WriteText(err_, "\r" + text + "\x1b[K");
  shown_ = true;
}

void ProgressLine::Clear() {
  if (!shown_) return;
  WriteText(err_, kClear);
  shown_ = false;
}

}  // namespace mendora
