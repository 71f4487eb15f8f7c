/*
 * Turns stored window entries back into open windows. restore_windows walks the entries in store
 * order. For each one it fits the saved rectangle to a work area, checks the URL, reserves the
 * stored id and lets the `assemble` callback build the window. Geometry goes back to the store
 * after a successful build, so an entry whose window failed keeps its old values. fit_to_work_area
 * does the arithmetic in 64 bits and needs no shell; fitted_to_monitors feeds it the current
 * monitors.
 */
#include "visibility/restore.h"

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "registry/manager.h"
#include "url/url_rules.h"
#include "platform/shell.h"
#include "support/diagnostics.h"
#include "window/state_entry.h"
#include "window/state_store.h"

namespace nimbra {
namespace {

// Area shared by the window and a work area, in 64 bits because a 32-bit x + width could overflow.
// An 800 × 600 window at (100, 100) on a 1920 × 1080 area at (0, 0) spans 100 to 900 and 100 to
// 700, giving 480000.
uint64_t overlap_area(int64_t x, int64_t y, int64_t width, int64_t height, const PhysicalRect& area) {
  const int64_t left = std::max<int64_t>(x, area.x);
  const int64_t top = std::max<int64_t>(y, area.y);
  const int64_t right = std::min<int64_t>(x + width, int64_t{area.x} + area.width);
  const int64_t bottom = std::min<int64_t>(y + height, int64_t{area.y} + area.height);
  // Must come before the unsigned casts: a negative difference would turn into a huge area. Edges
  // that merely touch count as no overlap.
  if (right <= left || bottom <= top) return 0;
  return uint64_t(right - left) * uint64_t(bottom - top);
}

// Pins a value beyond the 32-bit range to its nearest end instead of letting the cast wrap it to
// the other side of the desktop.
int32_t to_int32(int64_t value) {
  return int32_t(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                     std::numeric_limits<int32_t>::max()));
}

}  // namespace

// An 800 × 600 window at (1800, 900) on a 1920 × 1040 area at (0, 0) overlaps it by 120 × 140 =
// 16800 px², enough to choose that area. The size fits, so the window slides back to x = 1920 -
// 800 = 1120 and y = 1040 - 600 = 440.
PhysicalRect fit_to_work_area(int32_t x, int32_t y, uint32_t width, uint32_t height,
                              std::span<const PhysicalRect> work_areas,
                              std::optional<PhysicalRect> main_work_area) {
  // Enlarged before the overlap is measured: a stored 10 × 10 window could cover 100 px² at most
  // and would never match its monitor.
  const uint32_t w0 = std::max(width, kRestoreMinWidth);
  const uint32_t h0 = std::max(height, kRestoreMinHeight);

  std::optional<PhysicalRect> chosen;
  uint64_t best = 0;
  for (const PhysicalRect& area : work_areas) {
    const uint64_t overlap = overlap_area(x, y, w0, h0, area);
    // ">=" lets the later monitor win a tie.
    if (overlap >= kRestoreMinOverlap && overlap >= best) {
      best = overlap;
      chosen = area;
    }
  }
  // Reached when the window lies off all areas or shows less than the minimum on each, as after
  // its monitor was unplugged.
  if (!chosen) {
    if (main_work_area) {
      chosen = main_work_area;
    } else if (!work_areas.empty()) {
      chosen = work_areas.front();
    }
  }
  if (!chosen) return PhysicalRect{0, 0, w0, h0};

  const int64_t ax = chosen->x;
  const int64_t ay = chosen->y;
  const int64_t aw = chosen->width;
  const int64_t ah = chosen->height;
  // The area's size beats the restore minimum, so a 400 px wide area gives a 400 px wide window.
  // The floor of 1 covers an area of zero width.
  const uint32_t fitted_width = uint32_t(std::max<int64_t>(std::min<int64_t>(w0, aw), 1));
  const uint32_t fitted_height = uint32_t(std::max<int64_t>(std::min<int64_t>(h0, ah), 1));
  // The right-hand max keeps the left edge in the area, the outer min the right edge. The inner
  // max matters when the fitted width exceeds the area's, as with zero width: the position then
  // stays at the area's origin.
  const int64_t fitted_x = std::min(std::max(ax, ax + aw - fitted_width), std::max<int64_t>(ax, x));
  const int64_t fitted_y = std::min(std::max(ay, ay + ah - fitted_height), std::max<int64_t>(ay, y));
  return PhysicalRect{to_int32(fitted_x), to_int32(fitted_y), fitted_width, fitted_height};
}

WindowStateEntry fitted_to_monitors(WindowStateEntry entry, Shell& shell) {
  std::vector<PhysicalRect> work_areas;
  for (const Monitor& monitor : shell.monitors()) work_areas.push_back(monitor.physical_work_area);
  std::optional<PhysicalRect> main_work_area;
  if (std::optional<Monitor> primary = shell.primary_monitor()) main_work_area = primary->physical_work_area;
  const PhysicalRect area =
      fit_to_work_area(entry.x, entry.y, entry.width, entry.height, work_areas, main_work_area);
  entry.x = area.x;
  entry.y = area.y;
  entry.width = area.width;
  entry.height = area.height;
  return entry;
}

namespace {

// Undoes a failed build: the reservation goes, and so does any window made for it.
void release_failed_restore(BrowserManager& browsers, Shell& shell, const BrowserLabels& labels) {
  // The labels belong to the caller, so the window can still be looked up once the id is
  // unregistered.
  browsers.unregister(labels.id);
  if (std::shared_ptr<Window> window = shell.window(labels.window_label)) (void)window->destroy();
}

}  // namespace

Result<std::vector<WindowStateEntry>> restore_windows(WindowStateStore& store, BrowserManager& browsers,
                                                      Shell& shell, const AssembleRestoredWindow& assemble) {
  std::vector<WindowStateEntry> entries = NIMBRA_TRY(store.entries());

  std::vector<WindowStateEntry> left_closed;
  size_t reopened = 0;
  for (const WindowStateEntry& stored : entries) {
    // New windows must never take a stored id, whether or not this one opens.
    browsers.raise_next_id(stored.id);
    // Counts successful builds, not attempts. With seven entries, a limit of five and the third
    // failing, the first, second, fourth, fifth and sixth open and the seventh is left closed. The
    // loop goes on past the limit so that later ids are still raised and collected.
    if (reopened == kMaxBrowserWindows) {
      left_closed.push_back(stored);
      continue;
    }
    WindowStateEntry fitted = fitted_to_monitors(stored, shell);

    Result<std::string> url = check_web_url(stored.url);
    if (!url) {
      // The load filter already refuses such entries; keep it for the next start.
      report_diagnostic(kWindowRestoreErrorTag, id_error_details(stored.id, url.error()));
      continue;
    }

    BrowserLabels labels = NIMBRA_TRY(browsers.reserve(stored.id));
    if (Status built = assemble(labels, *url, fitted); !built) {
      report_diagnostic(kWindowRestoreErrorTag, id_error_details(stored.id, built.error()));
      release_failed_restore(browsers, shell, labels);
      continue;
    }
    NIMBRA_TRY_STATUS(store.upsert_and_save(std::move(fitted)));
    ++reopened;
  }
  return left_closed;
}

}  // namespace nimbra
