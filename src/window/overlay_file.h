#pragma once
// The format of "overlay-options.json", kept beside "window-state.json" (which stays as
// it is): one compact object {"version":1,"windows":[...]} with an object per window
// that has an option on, {"id","clickThrough","translucency","videoFill"}, in ascending
// id order. "mobileMode" (true), "autoRefresh" (the period in seconds) and "muted" (true)
// follow only for a window that has them on; a window without them reads as having them
// off, so files of the versions before them read as they were meant.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "window/labels.h"
#include "support/result.h"
#include "window/overlay_options.h"

namespace nimbra {

inline constexpr std::string_view kOverlayOptionsFileName = "overlay-options.json";
inline constexpr uint64_t kOverlayOptionsVersion = 1;

using OverlayOptionsRecord = std::pair<BrowserId, OverlayOptions>;

// The compact bytes for `records` (ascending id order).
Result<std::string> serialize_overlay_options(const std::vector<OverlayOptionsRecord>& records);

// Reads a document strictly, as the window state is read: members in any order, unknown
// members skipped; a duplicate or missing member, a value of the wrong type, an unknown
// translucency or refresh period, an invalid id or a version other than 1 refuse the
// whole document.
// Records come in file order.
Result<std::vector<OverlayOptionsRecord>> parse_overlay_options(std::string_view text);

}  // namespace nimbra
