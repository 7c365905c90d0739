/*
 * Turns an outline written as text into points and decides whether Box2D can take it as a polygon.
 * parsePolygon splits and converts the text, then hands the points to polygonProblem, which can
 * also be called alone on points built by code. Both return a message that is empty on success,
 * and a failed parse empties the output vector, so the caller gets either a checked outline or no
 * points.
 */
#include "engine/physics/polygon.h"

#include <box2d/b2_common.h>

#include <cctype>
#include <cmath>

#include "engine/base/numbers.h"

namespace engine::physics_detail {
namespace {

// Drops one leading plus, so "+1.5" reaches the engine's parser as "1.5". The call must stay
// qualified: a bare parseFloat would find this function and recurse.
bool parseFloat(std::string_view s, float& out) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  return engine::parseFloat(s, out);
}

float cross(Vec2 o, Vec2 a, Vec2 b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

}  // namespace

std::string polygonProblem(const Vec2* points, int count) {
  if (count < 3) return "needs at least 3 points, has " + std::to_string(count);
  if (count > kMaxPolygonPoints)
    return "has " + std::to_string(count) + " points, at most " + std::to_string(kMaxPolygonPoints) + " are allowed";
  // Box2D welds points closer than half a linear slop; a welded outline is no longer this one.
  constexpr float kWeld = 0.5f * b2_linearSlop;
  for (int i = 0; i < count; ++i)
    for (int j = i + 1; j < count; ++j) {
      const float dx = points[i].x - points[j].x, dy = points[i].y - points[j].y;
      if (dx * dx + dy * dy < kWeld * kWeld)
        return "points " + std::to_string(i + 1) + " and " + std::to_string(j + 1) + " are (nearly) the same";
    }
  // Shoelace sum, twice the signed area: the unit square gives 2 counter-clockwise and -2
  // clockwise. The sign becomes winding below, so both directions are accepted.
  float area2 = 0;
  for (int i = 0; i < count; ++i) {
    const Vec2 a = points[i], b = points[(i + 1) % count];
    area2 += a.x * b.y - b.x * a.y;
  }
  if (std::fabs(area2) <= 2 * 1.192092896e-07f) return "encloses no area";
  const float winding = area2 > 0 ? 1.0f : -1.0f;
  // Convex and simple: every other point lies strictly on the inner side of every edge.
  // (Same-signed corners alone would let a star through.)
  for (int i = 0; i < count; ++i) {
    const Vec2 a = points[i], b = points[(i + 1) % count];
    for (int k = 0; k < count; ++k) {
      if (k == i || k == (i + 1) % count) continue;
      // Zero fails too, so a point in the middle of a straight side is refused: (0,0), (1,0),
      // (2,0) give 0.
      if (winding * cross(a, b, points[k]) <= 0) return "is not convex";
    }
  }
  return {};
}

std::string parsePolygon(std::string_view text, std::vector<Vec2>& out) {
  out.clear();
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    if (i >= text.size()) break;
    std::size_t j = i;
    while (j < text.size() && !std::isspace(static_cast<unsigned char>(text[j]))) ++j;
    // White space ends a pair, so "1, 2" is refused while "1,2" is one point.
    const std::string_view pair = text.substr(i, j - i);
    const std::size_t comma = pair.find(',');
    Vec2 p;
    if (comma == std::string_view::npos || !parseFloat(pair.substr(0, comma), p.x) ||
        !parseFloat(pair.substr(comma + 1), p.y)) {
      out.clear();
      return "\"" + std::string(pair) + "\" is not a point x,y";
    }
    out.push_back(p);
    i = j;
  }
  std::string problem = polygonProblem(out.data(), static_cast<int>(out.size()));
  if (!problem.empty()) out.clear();
  return problem;
}

}  // namespace engine::physics_detail
