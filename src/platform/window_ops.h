#pragma once
// Native operations on a shell window that the window shell's plain requests do not
// cover: desktop behaviour and level, ordering to the front, workspace and occlusion
// state, pointer tests, the cross-screen move and the title-bar height.
#include <memory>

#include "platform/shell.h"
#include "support/result.h"

namespace nimbra {

inline constexpr const char* kWindowLevelOffMainThreadMessage =
    "NSWindow 桌面行为只能在 macOS 主线程设置";
inline constexpr const char* kBringToFrontOffMainThreadMessage = "NSWindow 只能在 macOS 主线程前置";
inline constexpr const char* kSpaceStateOffMainThreadMessage =
    "NSWindow 活动桌面状态只能在 macOS 主线程读取";
inline constexpr const char* kTitleBarOffMainThreadMessage = "NSWindow 标题栏只能在 macOS 主线程读取";

// Main thread only: puts the window on every workspace (sticky) and keeps it above when
// `keep_on_top`, else at the normal level.
Status apply_window_level(Shell& shell, Window& window, bool keep_on_top);

// Main thread only: apply_window_level, then raise without focusing.
Status bring_window_to_front(Shell& shell, Window& window, bool keep_on_top);

// Main thread only.
Result<WindowSpaceState> read_window_space_state(Shell& shell, Window& window);

// Any thread (through the main thread, 2-second limit).
Result<bool> pointer_in_window(Shell& shell, std::shared_ptr<Window> window);
Result<bool> pointer_on_window_screen(Shell& shell, std::shared_ptr<Window> window);
Status move_window_to_pointer_screen(Shell& shell, std::shared_ptr<Window> window);

// Main thread only: points reserved above the content (0 for a frameless window).
Result<double> read_title_bar_height(Shell& shell, Window& window);

}  // namespace nimbra
