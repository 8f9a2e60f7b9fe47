#pragma once
// The name a repaired copy is given. The copy is written without a name and
// takes it only once it is finished, durable and checked; a name that is
// taken by then (another program, another batch in the same folder) is never
// replaced: the copy takes the next name `next` chooses instead, as it is,
// without being written again.

#include <filesystem>
#include <functional>
#include <utility>

namespace mendora {

struct OutputName {
  OutputName() = default;
  explicit OutputName(std::filesystem::path first,
                      std::function<std::filesystem::path(const std::filesystem::path&)> then =
                          {})
      : path(std::move(first)), next(std::move(then)) {}

  // The name chosen before the repair starts.
  std::filesystem::path path;
  // The name to try after `taken` was found taken, in the same folder;
  // an empty path when there is no other. Null: `path` alone is tried.
  std::function<std::filesystem::path(const std::filesystem::path& taken)> next;
};

// How many names a finished copy tries before its rebuild gives up on
// naming it: each was free when chosen and taken by the time it was given.
inline constexpr int kMostOutputNames = 100;

}  // namespace mendora
