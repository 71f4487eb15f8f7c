#pragma once
// Reopening the browser windows of the last run at start-up, each with its saved
// identifier, options and geometry fitted to the monitors that exist now.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "window/labels.h"
#include "platform/geometry.h"
#include "support/result.h"
#include "window/state_entry.h"

namespace nimbra {

class BrowserManager;
class Shell;
class WindowStateStore;

inline constexpr std::string_view kWindowRestoreErrorTag = "WINDOW_RESTORE_ERROR";

// A stored window is never restored smaller than this (unless the work area is).
inline constexpr uint32_t kRestoreMinWidth = 480;
inline constexpr uint32_t kRestoreMinHeight = 320;
// Overlap (px²) a work area needs with the stored window to count as its monitor.
inline constexpr uint64_t kRestoreMinOverlap = 4096;

// Fits a stored window (outer position, inner size; physical pixels) to the monitors'
// work areas: on the one it overlaps most (later one on a tie, at least 4096 px²), else
// the main display's, else the first; at least 480 × 320 and never larger than the
// area. Without any area, (0, 0) at the enlarged size.
PhysicalRect fit_to_work_area(int32_t x, int32_t y, uint32_t width, uint32_t height,
                              std::span<const PhysicalRect> work_areas,
                              std::optional<PhysicalRect> main_work_area);

// `entry` with its place and size fitted to the work areas of the shell's monitors now.
WindowStateEntry fitted_to_monitors(WindowStateEntry entry, Shell& shell);

// Builds one browser window from a saved entry: `labels` are reserved, `url` has passed
// the web-URL rule, `entry` carries the fitted geometry and the stored options. Runs on
// the main thread; on failure the caller cleans up.
using AssembleRestoredWindow = std::function<Status(
    const BrowserLabels& labels, const std::string& url, const WindowStateEntry& entry)>;

// Main thread, once in set-up: reopens the stored windows in ascending id order, up to
// the limit of five open at a time, and answers the entries left closed beyond it (still
// in the store: nothing is dropped before the user has been told). A stored file never
// stops the start. A window that cannot be built is logged (WINDOW_RESTORE_ERROR), its
// reservation and any native window released, its entry kept for the next start, and
// the next entry takes its place. Reading the table, a refused identifier and a failed
// write end set-up with their message.
Result<std::vector<WindowStateEntry>> restore_windows(WindowStateStore& store, BrowserManager& browsers,
                                                      Shell& shell, const AssembleRestoredWindow& assemble);

}  // namespace nimbra
