#pragma once
// A long, deterministic series of window-state changes, each ending in exactly one file
// write. The crash-safety test runs it in a child process and kills the child at random
// moments; it replays the same series on a plain table to know every state that was
// ever committed. Window 1 always carries the number of the last step in its URL, so a
// file tells which step it holds.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "window/state_entry.h"
#include "window/state_store.h"

namespace nimbra::crash_series {

using WindowTable = std::map<BrowserId, WindowStateEntry>;

inline constexpr std::string_view kStepUrlPrefix = "https://example.com/step/";

inline std::string step_url(uint64_t step) { return std::string(kStepUrlPrefix) + std::to_string(step); }

// The step a table was committed at: the number in window 1's URL (0 without window 1).
inline std::optional<uint64_t> committed_step(const WindowTable& table) {
  auto marker = table.find(1);
  if (marker == table.end()) return 0;
  std::string_view url = marker->second.url;
  if (!url.starts_with(kStepUrlPrefix)) return std::nullopt;
  try {
    return std::stoull(std::string(url.substr(kStepUrlPrefix.size())));
  } catch (...) {
    return std::nullopt;
  }
}

inline WindowStateEntry first_window(uint64_t step) {
  return new_window_state_entry(1, step_url(step), 0, 0, 800, 600);
}

inline BrowserId opened_id(uint64_t step) { return 2 + (step / 6) % 4; }
inline BrowserId closed_id(uint64_t step) { return 2 + (step / 6 + 2) % 4; }

inline WindowStateEntry opened_window(uint64_t step) {
  const BrowserId id = opened_id(step);
  WindowStateEntry entry = new_window_state_entry(
      id, "https://example.org/w" + std::to_string(id) + "?step=" + std::to_string(step),
      static_cast<int32_t>(step % 1000) - 500, static_cast<int32_t>(step % 700),
      300 + static_cast<uint32_t>(step % 900), 200 + static_cast<uint32_t>(step % 500));
  entry.opacity = 0.5;
  return entry;
}

inline WindowOptionsChange first_window_options(uint64_t step) {
  return {0.1 + 0.05 * static_cast<double>(step % 19), 0.5 + 0.25 * static_cast<double>(step % 7),
          step % 2 == 0};
}

inline HideMode hide_mode_at(uint64_t step) {
  return (step / 6) % 2 == 1 ? HideMode::leave : HideMode::none;
}

struct Geometry {
  int32_t x, y;
  uint32_t width, height;
};

inline Geometry geometry_at(uint64_t step) {
  return {-static_cast<int32_t>(step % 3000), static_cast<int32_t>(step % 2000),
          480 + static_cast<uint32_t>(step % 1000), 320 + static_cast<uint32_t>(step % 800)};
}

// The window whose zoom alone changes: the lowest other window, else window 1.
inline BrowserId zoomed_id(const WindowTable& table) {
  for (const auto& [id, entry] : table) {
    if (id != 1) return id;
  }
  return 1;
}

inline double zoom_at(uint64_t step) { return 0.5 + 0.1 * static_cast<double>(step % 16); }

// Step `step` on the plain table.
inline void apply(WindowTable& table, uint64_t step) {
  if (!table.contains(1)) {
    table[1] = first_window(step);
    return;
  }
  table[1].url = step_url(step);
  switch (step % 6) {
    case 0: {
      WindowStateEntry opened = opened_window(step);
      table[opened.id] = opened;
      break;
    }
    case 1: {
      const WindowOptionsChange change = first_window_options(step);
      table[1].opacity = *change.opacity;
      table[1].zoom = *change.zoom;
      table[1].always_on_top = *change.always_on_top;
      break;
    }
    case 2:
      table[1].hide_mode = hide_mode_at(step);
      break;
    case 3: {
      const Geometry g = geometry_at(step);
      table[1].x = g.x;
      table[1].y = g.y;
      table[1].width = g.width;
      table[1].height = g.height;
      break;
    }
    case 4:
      table.erase(closed_id(step));
      break;
    case 5:
      table[zoomed_id(table)].zoom = zoom_at(step);
      break;
  }
}

// The same step through the store's own operations; every step writes the file once.
// The store's delayed saves must never run (the child's clock drops them), so that only
// these writes reach the file.
inline Status apply(WindowStateStore& store, uint64_t step) {
  auto current = store.get(1);
  if (!current) return store.upsert_and_save(first_window(step));
  NIMBRA_TRY_STATUS(store.set_url(1, step_url(step)));
  switch (step % 6) {
    case 0:
      return store.upsert_and_save(opened_window(step));
    case 1:
      return store.update_options(1, first_window_options(step));
    case 2:
      return store.set_hide_mode(1, hide_mode_at(step));
    case 3: {
      const Geometry g = geometry_at(step);
      NIMBRA_TRY_STATUS(store.set_geometry(1, g.x, g.y, g.width, g.height));
      return store.save();
    }
    case 4:
      return store.forget_closed_window(closed_id(step));
    default: {
      auto entries = store.entries();
      if (!entries) return fail(entries.error());
      WindowTable table;
      for (const WindowStateEntry& entry : *entries) table[entry.id] = entry;
      WindowOptionsChange change;
      change.zoom = zoom_at(step);
      return store.update_options(zoomed_id(table), change);
    }
  }
}

}  // namespace nimbra::crash_series
