#include "engine/runner/frame_pacer.h"

#include <algorithm>

namespace engine {

double FramePacer::beforeFrame(double now) {
  if (period_ <= 0) return 0;
  // Within the slack of its due time the frame starts now: a present that waited for the
  // display has already spent the period.
  const double wait = due_ - now > slack_ ? due_ - now : 0;
  const double start = now + wait;
  // Each frame's due time is a whole period after the last one's, so the rate never exceeds
  // the display's; after a late start (a stall, a present that waited) it counts from that
  // start instead, less the slack, so the loop keeps the display's phase and starts no burst.
  due_ = std::max(due_ + period_, start + period_ - slack_);
  return wait;
}

}  // namespace engine
