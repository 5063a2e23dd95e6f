#pragma once
// What packs may cost: the limits of memory and work that every reader of one drive shares,
// and the count of the memory their buffers hold. Kept apart from the reader so that what
// only hands a budget on (the drive) need not know how packs are read.
#include <atomic>
#include <cstdint>

namespace pc {

struct ArchiveLimits {
  // Largest member decompressed: art is kilobytes; 64 MiB leaves room for a huge picture
  // or a nested pack while stopping a bomb at its declared size or as soon as it passes.
  uint64_t MemberBytes = uint64_t{64} << 20;
  // All member buffers alive at once, across the readers sharing a budget: a viewed piece,
  // a nested pack and its open member fit, a second bomb does not.
  uint64_t HeldBytes = uint64_t{128} << 20;
  // Decompressed bytes one listing or one member read may go through to reach its data
  // (a tar.gz or a solid archive has to decompress what comes before a member): about a
  // second of decompression, a hundred times the largest pack.
  uint64_t StreamBytes = uint64_t{256} << 20;
  // Entries of a listing, files and directories together, and headers read for it; an
  // archive with more is listed up to there (Complete() is false).
  uint32_t Entries = 65536;
};

// The memory that member buffers hold (and archives copied into memory), counted however
// many readers share it. libarchive's own state is not in it: per open pass a decoder's
// window (32 KiB for deflate, up to the dictionary a 7z or xz declares), and for a ZIP
// about 200 bytes a directory record, of at most Entries x 128 directory bytes.
class ArchiveBudget {
 public:
  explicit ArchiveBudget(ArchiveLimits limits = {}) : limits_(limits) {}
  const ArchiveLimits& Limits() const { return limits_; }
  uint64_t Held() const { return held_.load(); }
  uint64_t PeakHeld() const { return peak_.load(); }

  // False, taking nothing, when the bytes would pass HeldBytes.
  bool Take(uint64_t bytes);
  void Give(uint64_t bytes);

 private:
  ArchiveLimits limits_;
  std::atomic<uint64_t> held_{0};
  std::atomic<uint64_t> peak_{0};
};

}  // namespace pc
