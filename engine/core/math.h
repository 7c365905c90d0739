#pragma once
// Small value types shared by every layer: vectors in world units, a quaternion for
// orientation (2D bodies rotate about z), and an RGBA colour of float channels.
#include <cmath>

namespace engine {

struct Vec2 {
  float x = 0, y = 0;
  friend bool operator==(const Vec2&, const Vec2&) = default;
};

struct Vec3 {
  float x = 0, y = 0, z = 0;
  friend bool operator==(const Vec3&, const Vec3&) = default;
};

/// Unit quaternion (x, y, z, w). For a rotation by angle a about z: z = sin(a/2), w = cos(a/2).
struct Quat {
  float x = 0, y = 0, z = 0, w = 1;
  /// Rotation by `radians` about the z axis (counter-clockwise, world y up).
  static Quat fromAngleZ(float radians) {
    // Most bodies never turn: no sine or cosine for what they give at 0 (+0 or -0, and 1).
    if (radians == 0) return {0, 0, radians * 0.5f, 1};
    return {0, 0, std::sin(radians * 0.5f), std::cos(radians * 0.5f)};
  }
  /// The angle about z in radians, in (-pi, pi].
  float angleZ() const {
    if (z == 0 && w > 0) return 2.0f * z;  // what atan2 gives, its sign kept, without the call
    return 2.0f * std::atan2(z, w);
  }
  friend bool operator==(const Quat&, const Quat&) = default;
};

/// Colour with float channels; 1 is full. The renderer multiplies sprites by it and saturates above 1.
struct Color {
  float r = 1, g = 1, b = 1, a = 1;
  friend bool operator==(const Color&, const Color&) = default;
};

}  // namespace engine
