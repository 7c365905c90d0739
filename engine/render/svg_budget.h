#pragma once
// What rasterising an SVG may cost, and a rasteriser the game can walk away from.
//
// SDL_image's rasteriser (nanosvg) takes time that grows with the square of a shape's segments
// (one stroked path of 10,000 cubic curves: 20 s to 45 s) and cuts a dashed stroke into one
// piece a dash (a 168-byte file stroked with stroke-dasharray="0.0001" never finishes). A
// sprite is therefore measured when it is read, from its text alone:
//
//   segments   the curves and lines of each shape (a path's commands, a polygon's points,
//              four for a rect or an ellipse), at most kMaxShapeSegments in one shape and
//              kMaxSegments in the file
//   dashes     the outline length of every shape (a path's control polygon, which no curve of
//              it is longer than) over the shortest dash pattern of the file, at most kMaxDashes
//
// and refused, drawn as a magenta box with a message, past any of them. The game's sprites
// hold at most some 700 segments in a file. What the estimate does not see (a stroke of a
// billion pixels' width, say) is bounded by rasterising on a thread of its own: the game waits
// for it, sees a request to quit (SIGTERM, a closed window) meanwhile, and walks away from a
// raster that takes longer than kMaxRasterSeconds. The thread is kept between rasters (handing
// a raster to it costs some 9 µs on a desktop; starting a thread for each cost 170 µs).
#include <cstddef>
#include <string>
#include <string_view>

struct SDL_Surface;

namespace engine {

struct SvgCost {
  std::size_t segments = 0;      ///< in the whole file
  std::size_t largestShape = 0;  ///< segments of its largest shape
  double dashes = 0;             ///< pieces its dashed strokes make, at most; 0 when it has none
};

/// One shape of 1,000 random cubic curves, stroked, takes 330 ms at 2048 px on a desktop.
inline constexpr std::size_t kMaxShapeSegments = 1000;
inline constexpr std::size_t kMaxSegments = 10000;
inline constexpr double kMaxDashes = 10000;
/// A raster still not made after this is left to its thread, and the sprite is not drawn.
inline constexpr int kMaxRasterSeconds = 10;

/// The cost of rasterising `svg`, read from its text.
SvgCost svgCost(std::string_view svg);
/// Whether `svg` is within the limits above; false, with `problem` saying which and by how much.
bool svgWithinBudget(std::string_view svg, std::string& problem);

/// IMG_LoadSizedSVG_RW of `bytes` at `w` x `h`, on a thread of its own while the caller (the
/// thread that runs SDL's events: the main thread) waits.
/// Null when the rasteriser fails, when the program is asked to quit meanwhile (the quit is
/// left in SDL's queue for the game loop), or after kMaxRasterSeconds; SDL_GetError says which.
SDL_Surface* rasteriseSvgAbandonably(std::string_view bytes, int w, int h);

}  // namespace engine
