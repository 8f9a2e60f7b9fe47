#pragma once
// How far a repair has come. The writer tells it after each piece of a copy
// from the source, so a front end can move its bar inside a large file; the
// batch decides how often that reaches the front end.

#include <cstdint>

namespace mendora {

class RebuildProgress {
 public:
  virtual ~RebuildProgress() = default;
  // `written` bytes of the repaired copy stand in the output; the copy will
  // be about `total` bytes long (the source's size). Called on the thread
  // that runs the repair; must not throw.
  virtual void Advanced(std::uint64_t written, std::uint64_t total) noexcept = 0;
};

}  // namespace mendora
