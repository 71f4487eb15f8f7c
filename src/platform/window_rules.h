#pragma once
// Pure rules behind the native window operations, in the shell's coordinates (points,
// y growing downwards). Unit tested without a window.
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/geometry.h"

namespace nimbra {

// The screen, its work area, in the order the shell lists them.
struct ScreenArea {
  Rect frame;
  Rect work_area;
};

// Where the cross-screen move puts a window: nullopt when the pointer is on no screen or
// the window already has that frame (no call to make).
// `window_screen` is the frame of the screen the window is on now (nullopt: none).
std::optional<Rect> plan_move_to_pointer_screen(const Point& pointer,
                                                const std::vector<ScreenArea>& screens,
                                                const Rect& window_frame,
                                                const std::optional<Rect>& window_screen);

// The area two rectangles share; 0 when they only touch or do not meet.
double overlap_area(const Rect& a, const Rect& b);

// The screen a window is on: of `screens`, the one its frame overlaps most (the first
// on a tie); nullopt when it overlaps none.
std::optional<Rect> screen_overlapped_most(const Rect& window_frame, const std::vector<Rect>& screens);

// Height the system reserves above the content: the gap between the top of the outer
// frame and the top of the content area, never negative.
double title_bar_height(const Rect& frame, const Rect& content);

// Content opacity is kept within [0.1, 1.0] (NaN gives 1.0).
double clamp_content_alpha(double opacity);

}  // namespace nimbra
