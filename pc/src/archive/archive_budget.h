#pragma once
// What packs may cost: the limits of memory and work that every reader of one drive shares,
// and the count of the memory their buffers hold. Kept apart from the reader so that what
// only hands a budget on (the drive) need not know how packs are read.
#include <atomic>
#include <cstdint>
#include <functional>
#include <utility>

namespace pc {

struct ArchiveLimits {
  // Largest member decompressed: art is kilobytes; 64 MiB leaves room for a huge picture
  // or a nested pack while stopping a bomb at its declared size or as soon as it passes.
  uint64_t MemberBytes = uint64_t{64} << 20;
  // All member buffers alive at once, across the readers sharing a budget: a viewed piece,
  // a nested pack and its open member fit, a second bomb does not.
  uint64_t HeldBytes = uint64_t{128} << 20;
  // Decompressed bytes one operation may go through: one listing or one member read, or
  // one operation of the drive across every layer of nested packs it passes (a tar.gz or
  // a solid archive has to decompress what comes before a member, a nested pack is read
  // whole): about a second of decompression, a hundred times the largest pack.
  uint64_t StreamBytes = uint64_t{256} << 20;
  // Entries of a listing, files and directories together, and headers read for it; an
  // archive with more is listed up to there (Complete() is false).
  uint32_t Entries = 65536;
};

// The memory that member buffers hold (and archives copied into memory), counted however
// many readers share it, and the windows of the decompressors that a stream's header
// declares (xz, lzip, zstd, bzip2). Not in it: deflate's fixed 32 KiB, a 7z's or a ZIP
// member's LZMA dictionary (inside the archive, past where its head is read), and for a
// ZIP about 200 bytes a directory record, of at most Entries x 128 directory bytes.
class ArchiveBudget {
 public:
  explicit ArchiveBudget(ArchiveLimits limits = {}) : limits_(limits) {}
  const ArchiveLimits& Limits() const { return limits_; }
  uint64_t Held() const { return held_.load(); }
  uint64_t PeakHeld() const { return peak_.load(); }

  // False, taking nothing, when the bytes would pass HeldBytes.
  bool Take(uint64_t bytes);
  void Give(uint64_t bytes);
  // The same for a decompressor's window while a pass holds it: counted against HeldBytes
  // with the buffers, but not among what Held() reports of them.
  bool TakeWindow(uint64_t bytes);
  void GiveWindow(uint64_t bytes);
  uint64_t WindowsHeld() const { return windows_; }

  // Work, counted from the start of an operation up to StreamBytes. Once a first operation
  // has begun (the drive begins one for each of its calls), every read in between counts
  // against it; before that, each call of a reader is an operation of its own.
  void BeginOperation();
  void CallBegins();
  uint64_t WorkLeft() const { return limits_.StreamBytes - work_; }
  // False, and nothing left, once the work passes StreamBytes.
  bool Spend(uint64_t bytes);

  // What is asked, while packs are worked on, whether the work should stop (the break).
  void SetStopCheck(std::function<bool()> should_stop) { should_stop_ = std::move(should_stop); }
  // True from the first time the check said so until the next operation begins.
  bool ShouldStop();
  bool Stopped() const { return stopped_; }

 private:
  ArchiveLimits limits_;
  std::atomic<uint64_t> held_{0};
  std::atomic<uint64_t> peak_{0};
  std::atomic<uint64_t> windows_{0};
  // The work meter and the stop are the drive's, used by one thread.
  bool operations_ = false;
  uint64_t work_ = 0;
  std::function<bool()> should_stop_;
  bool stopped_ = false;
};

}  // namespace pc
