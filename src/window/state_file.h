#pragma once
// The format of "window-state.json": one compact object {"version":1,"windows":[...]}
// with one ten-member object per window in ascending id order.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/json.h"
#include "support/result.h"
#include "window/state_entry.h"

namespace nimbra {

inline constexpr std::string_view kWindowStateFileName = "window-state.json";
inline constexpr uint64_t kWindowStateVersion = 1;

// The document for `entries`, which the caller gives in ascending id order.
Json window_state_document(const std::vector<WindowStateEntry>& entries);

// The compact bytes written to the file; fails with the writer's text (for example on
// a URL that is not valid UTF-8).
Result<std::string> serialize_window_state(const std::vector<WindowStateEntry>& entries);

// Reads a document strictly: members in any order, unknown members skipped, duplicate
// members, a missing member, a number outside its field or a version other than 1 refuse
// the whole document. Entries are returned in file order, unfiltered.
Result<std::vector<WindowStateEntry>> parse_window_state(std::string_view text);

// Whether a read entry is kept at start-up: a valid id, an http or https URL, a non-zero
// size, and opacity and zoom within their ranges.
bool passes_load_filter(const WindowStateEntry& entry);

}  // namespace nimbra
