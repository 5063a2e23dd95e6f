#include "host/sound_queue.h"

#include <algorithm>

namespace host {

SoundQueuePlan SoundQueuePlanner::Plan(size_t queued, size_t count) {
  if (count == 0) return {};
  // The output ran (or is about to run) dry: rebuild the cushion before the sound, or
  // out of the newest of a backlog that is more than a cushion by itself.
  if (queued < kSoundQueueLow) {
    draining_ = false;
    if (count <= target_) return {target_ - queued, 0, count};
    const size_t keep = target_ - queued;
    return {0, count - keep, keep};
  }
  if (!draining_ && queued + count <= kSoundQueueLimit) return {0, 0, count};
  // Too much has piled up: only the newest samples that bring the queue back to its
  // target, none while it is still above it.
  const size_t keep = queued >= target_ ? 0 : std::min(count, target_ - queued);
  draining_ = keep == 0;
  return {0, count - keep, keep};
}

}  // namespace host
