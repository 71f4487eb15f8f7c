/*
 * Translates window entries to JSON text and back. Reading has two stages: parse_window_state
 * checks the shape and number types of every entry through read_entry and refuses the whole
 * document on one bad entry, while passes_load_filter judges a single well-formed entry by its
 * values, leaving the caller to drop just that one. Writing goes from window_state_document to
 * compact text and applies no such filter.
 */
#include "window/state_file.h"

#include <cmath>
#include <limits>
#include <optional>

#include "url/url_rules.h"
#include "window/windows_document.h"

namespace nimbra {
namespace {

// Both ends of each range are accepted by passes_load_filter: opacity 0.1 and zoom 2.0 pass,
// opacity 0.05 does not.
constexpr double kMinOpacity = 0.1;
constexpr double kMaxOpacity = 1.0;
constexpr double kMinZoom = 0.5;
constexpr double kMaxZoom = 2.0;

std::optional<int32_t> json_i32(const Json& value) {
  // Unsigned comes first because is_number_integer is true for unsigned numbers too. 3000000000 is
  // refused here as above 2147483647, -5 goes to the signed branch, and a fraction such as 1.5
  // matches neither and gives nullopt.
  if (value.is_number_unsigned()) {
    const auto number = value.get<uint64_t>();
    // Compared as 64-bit unsigned before narrowing; a cast made first could turn a huge number
    // into a valid-looking small or negative one.
    if (number > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return std::nullopt;
    return static_cast<int32_t>(number);
  }
  if (value.is_number_integer()) {
    const auto number = value.get<int64_t>();
    if (number < std::numeric_limits<int32_t>::min() ||
        number > std::numeric_limits<int32_t>::max()) {
      return std::nullopt;
    }
    return static_cast<int32_t>(number);
  }
  return std::nullopt;
}

std::optional<double> json_double(const Json& value) {
  // Whole numbers count as well, so an opacity stored as 1 reads as 1.0.
  if (!value.is_number()) return std::nullopt;
  return value.get<double>();
}

std::optional<WindowStateEntry> read_entry(const Json& object) {
  if (!object.is_object()) return std::nullopt;
  const Json* id = json_member(object, "id");
  const Json* url = json_member(object, "url");
  const Json* x = json_member(object, "x");
  const Json* y = json_member(object, "y");
  const Json* width = json_member(object, "width");
  const Json* height = json_member(object, "height");
  const Json* opacity = json_member(object, "opacity");
  const Json* zoom = json_member(object, "zoom");
  const Json* always_on_top = json_member(object, "alwaysOnTop");
  const Json* hide_mode = json_member(object, "hideMode");
  // Every pointer is checked before the conversions below dereference them.
  if (!id || !url || !x || !y || !width || !height || !opacity || !zoom || !always_on_top ||
      !hide_mode) {
    return std::nullopt;
  }

  WindowStateEntry entry;
  auto id_value = json_u64(*id);
  auto x_value = json_i32(*x);
  auto y_value = json_i32(*y);
  auto width_value = json_u32(*width);
  auto height_value = json_u32(*height);
  auto opacity_value = json_double(*opacity);
  auto zoom_value = json_double(*zoom);
  // The type checks must come before get_ref and get, which throw on a value of the wrong type.
  if (!id_value || !url->is_string() || !x_value || !y_value || !width_value ||
      !height_value || !opacity_value || !zoom_value || !always_on_top->is_boolean() ||
      !hide_mode->is_string()) {
    return std::nullopt;
  }
  auto mode = parse_hide_mode(hide_mode->get_ref<const std::string&>());
  if (!mode) return std::nullopt;

  entry.id = *id_value;
  entry.url = url->get<std::string>();
  entry.x = *x_value;
  entry.y = *y_value;
  entry.width = *width_value;
  entry.height = *height_value;
  entry.opacity = *opacity_value;
  entry.zoom = *zoom_value;
  entry.always_on_top = always_on_top->get<bool>();
  entry.hide_mode = *mode;
  return entry;
}

}  // namespace

Json window_state_document(const std::vector<WindowStateEntry>& entries) {
  Json windows = Json::array();
  for (const WindowStateEntry& entry : entries) {
    Json object = Json::object();
    // These member names must match the ones read_entry looks up. A name changed on one side only
    // makes each file with a window in it unreadable at the next start.
    object["id"] = entry.id;
    object["url"] = entry.url;
    object["x"] = entry.x;
    object["y"] = entry.y;
    object["width"] = entry.width;
    object["height"] = entry.height;
    object["opacity"] = entry.opacity;
    object["zoom"] = entry.zoom;
    object["alwaysOnTop"] = entry.always_on_top;
    object["hideMode"] = hide_mode_name(entry.hide_mode);
    windows.push_back(std::move(object));
  }
  Json document = Json::object();
  document["version"] = kWindowStateVersion;
  document["windows"] = std::move(windows);
  return document;
}

Result<std::string> serialize_window_state(const std::vector<WindowStateEntry>& entries) {
  return to_compact_json(window_state_document(entries));
}

Result<std::vector<WindowStateEntry>> parse_window_state(std::string_view text) {
  const Json windows = NIMBRA_TRY(parse_windows_document(text, kWindowStateVersion));

  std::vector<WindowStateEntry> entries;
  entries.reserve(windows.size());
  for (const Json& object : windows) {
    auto entry = read_entry(object);
    // An opacity of "1" in quotes ends the whole read here, while the number 5 gets through and is
    // left for passes_load_filter to reject.
    if (!entry) return fail("invalid window entry");
    entries.push_back(std::move(*entry));
  }
  return entries;
}

bool passes_load_filter(const WindowStateEntry& entry) {
  return is_valid_browser_id(entry.id) && entry.width != 0 && entry.height != 0 &&
         std::isfinite(entry.opacity) && entry.opacity >= kMinOpacity &&
         entry.opacity <= kMaxOpacity && std::isfinite(entry.zoom) && entry.zoom >= kMinZoom &&
         entry.zoom <= kMaxZoom && check_web_url(entry.url).has_value();
}

}  // namespace nimbra
