#pragma once
// Convex outlines for PolygonCollider2D: parsing the content string and the checks Box2D needs.
// Engine-internal: the game never includes this.
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"

namespace engine::physics_detail {

/// Most points a Box2D polygon takes (b2_maxPolygonVertices).
inline constexpr int kMaxPolygonPoints = 8;

/// Parses "x,y x,y ..." (pairs separated by white space) into `out` and checks the outline.
/// Returns an empty string when the outline is usable, otherwise what is wrong with it.
std::string parsePolygon(std::string_view text, std::vector<Vec2>& out);

/// What makes `points` unusable as a Box2D polygon (empty when it is fine): fewer than 3 or more
/// than 8 points, points closer than Box2D welds together, or an outline that is not convex.
std::string polygonProblem(const Vec2* points, int count);

}  // namespace engine::physics_detail
