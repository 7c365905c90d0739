/*
 * Clamps each frame's real delta to 0..kMaxRealDelta, scales it and adds the scaled result to the
 * running clock.
 */
#include "engine/core/time.h"

#include <algorithm>

namespace engine {

void Time::beginFrame(float realDelta) {
  unscaledDelta_ = std::clamp(realDelta, 0.0f, kMaxRealDelta);
  delta_ = unscaledDelta_ * scale_;
  time_ += delta_;
}

void Time::reset() {
  delta_ = unscaledDelta_ = 0;
  scale_ = 1;
  time_ = 0;
  fixedSteps_ = 0;
}

}  // namespace engine
