// What holds members' bytes and counts them: the same whether archives can be read or not.
#include <cstring>
#include <utility>

#include "archive/archive_reader.h"

namespace pc {

bool ArchiveBudget::Take(uint64_t bytes) {
  uint64_t held = held_.load();
  do {
    // Windows share the HeldBytes limit with the buffers. A failed exchange reloads held, so both
    // the sum and the check are made afresh.
    const uint64_t taken = held + windows_.load();
    // The first test keeps the subtraction from wrapping. With a limit of 128 MiB, 100 held and 8
    // in windows, 20 more just fits (108 against 108), while 24 is refused (108 against 104).
    if (bytes > limits_.HeldBytes || taken > limits_.HeldBytes - bytes) return false;
  } while (!held_.compare_exchange_weak(held, held + bytes));
  uint64_t peak = peak_.load();
  // After the exchange held is still the count before this take, so held + bytes is the new total.
  // The loop ends once this total is stored or another thread has stored one at least as high.
  while (held + bytes > peak && !peak_.compare_exchange_weak(peak, held + bytes)) {
  }
  return true;
}

void ArchiveBudget::Give(uint64_t bytes) {
  held_.fetch_sub(bytes);
}

bool ArchiveBudget::TakeWindow(uint64_t bytes) {
  uint64_t windows = windows_.load();
  do {
    const uint64_t taken = windows + held_.load();
    if (bytes > limits_.HeldBytes || taken > limits_.HeldBytes - bytes) return false;
  } while (!windows_.compare_exchange_weak(windows, windows + bytes));
  return true;
}

void ArchiveBudget::GiveWindow(uint64_t bytes) {
  windows_.fetch_sub(bytes);
}

void ArchiveBudget::BeginOperation() {
  // Never cleared again, so from here on CallBegins leaves the meter and the stop alone.
  operations_ = true;
  work_ = 0;
  stopped_ = false;
}

void ArchiveBudget::CallBegins() {
  if (operations_) return;
  work_ = 0;
  stopped_ = false;
}

bool ArchiveBudget::Spend(uint64_t bytes) {
  if (bytes > WorkLeft()) {
    // Work is pinned at the limit, so WorkLeft() is 0 and cannot wrap, and even a smaller spend
    // then fails until the next reset.
    work_ = limits_.StreamBytes;
    return false;
  }
  work_ += bytes;
  return true;
}

bool ArchiveBudget::ShouldStop() {
  // Once stopped, the check is not asked again, so its yes need not last.
  if (!stopped_ && should_stop_ && should_stop_()) stopped_ = true;
  return stopped_;
}

MemberBytes::MemberBytes(std::shared_ptr<ArchiveBudget> budget, std::unique_ptr<uint8_t[]> data,
                         size_t size, size_t reserved)
    : budget_(std::move(budget)), data_(std::move(data)), size_(size), reserved_(reserved) {}

MemberBytes::~MemberBytes() {
  // What was charged is given back, not size_: a buffer grown by doubling can be larger than its
  // member.
  if (budget_) budget_->Give(reserved_);
}

ArchiveBytes CopyArchiveBytes(std::span<const uint8_t> bytes,
                              std::shared_ptr<ArchiveBudget> budget) {
  if (!budget || !budget->Take(bytes.size())) return nullptr;
  auto data = std::make_unique<uint8_t[]>(bytes.size());
  // An empty span may have a null pointer, which memcpy must not be given.
  if (!bytes.empty()) std::memcpy(data.get(), bytes.data(), bytes.size());
  return std::make_shared<const MemberBytes>(std::move(budget), std::move(data), bytes.size(),
                                             bytes.size());
}

std::string_view ArchiveFaultName(ArchiveFault fault) {
  switch (fault) {
    case ArchiveFault::None:
      return "none";
    case ArchiveFault::NotAnArchive:
      return "not an archive";
    case ArchiveFault::HostFile:
      return "host file unreadable";
    case ArchiveFault::Changed:
      return "archive changed since it was listed";
    case ArchiveFault::Unreadable:
      return "unreadable";
    case ArchiveFault::Encrypted:
      return "encrypted";
    case ArchiveFault::TooLarge:
      return "member too large";
    case ArchiveFault::OverBudget:
      return "over the memory budget";
    case ArchiveFault::TooMuchWork:
      return "too much to decompress";
    case ArchiveFault::NotAFile:
      return "not a file";
    case ArchiveFault::Stopped:
      return "stopped";
  }
  return "unknown";
}

}  // namespace pc
