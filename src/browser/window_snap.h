#pragma once
// Where a floating window dropped after a drag comes to rest: against an edge or corner
// of its monitor's work area, or against another floating window, whichever is nearest
// within reach. Pure geometry in points (platform/geometry.h), tested without a window.
#include <vector>

#include "platform/geometry.h"

namespace nimbra {

// How near an edge pulls a dropped window, in points.
inline constexpr double kSnapReach = 12;

// The window keeps its size; along each axis on its own, the nearest of these within
// `reach` of where it was dropped moves it:
//  - an edge of its work area (of `work_areas`, the one the frame overlaps most): the
//    window flush inside against it, so against two edges it sits in the corner;
//  - a window of `others` on the same work area and level with it on the other axis:
//    the two side by side, flush;
//  - a window it is then flush against on the other axis: their tops or bottoms (lefts
//    or rights) in line.
// A place that would leave the window across an edge of the work area is passed over.
// Along an axis where the window is larger than its work area only the top (left) edge
// pulls, so its toolbar stays in reach. Dropped on no work area, it stays where it is.
// `others` are the frames of the other windows shown now.
Rect snap_dropped_frame(const Rect& dropped, const std::vector<Rect>& work_areas, const std::vector<Rect>& others,
                        double reach = kSnapReach);

}  // namespace nimbra
