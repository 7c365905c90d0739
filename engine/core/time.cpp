#include "engine/core/time.h"

#include <algorithm>
#include <chrono>

namespace engine {

void Time::beginFrame(float realDelta) {
  unscaledDelta_ = std::clamp(realDelta, 0.0f, kMaxRealDelta);
  delta_ = unscaledDelta_ * scale_;
  time_ += delta_;
}

double Time::realSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void Time::reset() {
  delta_ = unscaledDelta_ = 0;
  scale_ = 1;
  time_ = 0;
  fixedSteps_ = 0;
}

}  // namespace engine
