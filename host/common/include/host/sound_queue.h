#pragma once
// The sound queued ahead of a live front-end's audio output, kept near a small cushion:
// enough to ride over a frame's worth of host delay, little enough that a key's sound
// follows it at once. The window's device queue and the page's audio worklet both follow
// this plan.
#include <cstddef>

#include "pc/sound_format.h"

namespace host {

inline constexpr size_t kSoundQueueTarget = pc::kSampleRate * 40 / 1000;
// More than this has piled up after a host hiccup: the excess is dropped.
inline constexpr size_t kSoundQueueLimit = pc::kSampleRate * 150 / 1000;
// Below this the output is about to run dry (a stall): silence refills the cushion first.
inline constexpr size_t kSoundQueueLow = pc::kSampleRate * 5 / 1000;

// What to queue when `count` new samples come and `queued` are still waiting: `Silence`
// samples of silence first, then `Count` of the new samples from `Skip` on.
struct SoundQueuePlan {
  size_t Silence = 0;
  size_t Skip = 0;
  size_t Count = 0;
  friend bool operator==(const SoundQueuePlan&, const SoundQueuePlan&) = default;
};

// One output's plans, in the order its sound comes. A queue that passed the limit is
// brought back to its target, not to just under the limit: the new sound is dropped
// until the queue is down there, once, instead of the output staying 150 ms behind for
// the rest of the run. A backlog that meets a dry output (a device that started late)
// keeps only its newest cushion's worth.
class SoundQueuePlanner {
 public:
  // `target`: the cushion, for an output whose sound comes in larger blocks than a
  // frame's (the page's at rest); below the limit.
  explicit SoundQueuePlanner(size_t target = kSoundQueueTarget) : target_(target) {}
  SoundQueuePlan Plan(size_t queued, size_t count);

 private:
  size_t target_;
  bool draining_ = false;  // past the limit, and not back at the target yet
};

}  // namespace host
