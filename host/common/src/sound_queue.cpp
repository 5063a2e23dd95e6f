#include "host/sound_queue.h"

#include <algorithm>

namespace host {

SoundQueuePlan SoundQueuePlanner::Plan(size_t queued, size_t count) {
  if (count == 0) return {};
  // The output ran (or is about to run) dry: rebuild the cushion before the sound, or
  // out of the newest of a backlog that is more than a cushion by itself.
  if (queued < kSoundQueueLow) {
    draining_ = false;
    if (count <= kSoundQueueTarget) return {kSoundQueueTarget - queued, 0, count};
    const size_t keep = kSoundQueueTarget - queued;
    return {0, count - keep, keep};
  }
  if (!draining_ && queued + count <= kSoundQueueLimit) return {0, 0, count};
  // Too much has piled up: only the newest samples that bring the queue back to its
  // target, none while it is still above it.
  const size_t keep = queued >= kSoundQueueTarget ? 0 : std::min(count, kSoundQueueTarget - queued);
  draining_ = keep == 0;
  return {0, count - keep, keep};
}

}  // namespace host
