#pragma once
// How far a repair has come. The writer tells it as each long stage of the
// repair goes on, so a front end can move its bar inside a large file; the
// batch decides how often that reaches the front end.
//
// A repair moves the copy's bytes in stages, each counted as the source's
// size S:
//   the copy          the output is written from the source (done: the
//                     bytes of it written so far, at most S)
//   the pass          a staged copy only (io/OutputFile.h): the copy goes
//                     from its stage onto its folder's disk
//   the write-out     the copy's bytes go to stable storage (told piece by
//                     piece on POSIX systems, at its end on Windows)
// so `total` is 2 S, or 3 S for a staged copy, and is the same in every
// report of one repair. The read-back that checks the copy (a few
// directories and the thumbnail) ends the work: `done` reaches `total` only
// once the copy is written, on the disk and read back as sound, and never
// goes down in between. A repair that fails stops short of `total`.

#include <cstdint>

namespace mendora {

class RebuildProgress {
 public:
  virtual ~RebuildProgress() = default;
  // `done` of the repair's `total` bytes (see above) have been moved.
  // Called on the thread that runs the repair; must not throw.
  virtual void Advanced(std::uint64_t done, std::uint64_t total) noexcept = 0;
};

}  // namespace mendora
