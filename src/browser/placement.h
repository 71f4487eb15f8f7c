#pragma once
// Where a new floating window opens: on the work area, clear of the launcher's address
// field and, as far as the room allows, of the windows already open, so each new window
// need not be moved before the next is opened.
#include <optional>
#include <vector>

#include "platform/geometry.h"

namespace nimbra {

struct PlacementScene {
  Rect work_area{};                  // the monitor the window opens on, minus panels
  Size size{};                       // the new window's outer size
  Size min_size{};                   // the least it may be made to keep clear of the field
  std::optional<Rect> launcher{};    // the launcher's frame, when it is on screen
  std::vector<Rect> windows{};       // the floating windows on screen
};

// The launcher's header and the card with its address field: the band across its top
// that a new window must not cover (the field sits about 270 to 330 points down).
inline constexpr double kLauncherInputBand = 360;
// Two windows whose corners are this close look like one: the one beneath is lost.
inline constexpr double kCascadeStep = 32;

// The new window's frame. The window fits the work area where it can; the launcher's
// address band is never covered when any place avoids it, the window made shorter or
// narrower (not below its least size) when only that leaves the band clear; then as
// little of the launcher and of the other windows as possible is covered, no corner
// lands on another window's, and among equals the place nearest the work area's centre
// wins.
Rect place_new_window(const PlacementScene& scene);

}  // namespace nimbra
