#pragma once
// The display cut-out (notch, punch hole, rounded corners) as the platform reports it, in
// physical pixels from each edge. On Android BoneyardActivity passes the window's insets in
// through JNI whenever they change, from the UI thread (SDL 2.26 has no safe-area call); no
// other platform reports any. The runner widens the layout's safe margins to clear it.
namespace engine {

struct CutoutInsets {
  int left = 0, top = 0, right = 0, bottom = 0;
  /// How many reports came so far: a reader compares it with the count it last saw.
  unsigned reports = 0;
};

/// Stores a report; any thread.
void setCutoutInsets(int left, int top, int right, int bottom);
/// The latest report; any thread.
CutoutInsets cutoutInsets();

}  // namespace engine
