/*
 * Converts the per-window overlay options to compact JSON text and back. Writing leaves out the
 * later options when they are off, and reading fills such gaps from the defaults of
 * `OverlayOptions`, so the two directions must change together. Reading checks each window object
 * in full before its record is kept, and one bad object fails the whole text.
 */
#include "window/overlay_file.h"

#include "window/windows_document.h"

namespace nimbra {
namespace {

// Turns one window object into a record. The four original members are required; the three later
// ones are checked only when present.
Result<OverlayOptionsRecord> read_record(const Json& object) {
  if (!object.is_object()) return fail("window is not an object");
  const Json* id = json_member(object, "id");
  const Json* click_through = json_member(object, "clickThrough");
  const Json* translucency = json_member(object, "translucency");
  const Json* video_fill = json_member(object, "videoFill");
  if (!id || !click_through || !translucency || !video_fill) return fail("missing member");
  auto id_value = json_u64(*id);
  if (!id_value || !is_valid_browser_id(*id_value)) return fail("invalid id");
  // These checks must precede the typed reads below, which expect the value to hold that type
  // already.
  if (!click_through->is_boolean() || !video_fill->is_boolean() || !translucency->is_string()) {
    return fail("wrong type");
  }
  auto mode = parse_translucency_mode(translucency->get_ref<const std::string&>());
  if (!mode) return fail("unknown translucency");
  OverlayOptions options;
  options.click_through = click_through->get<bool>();
  options.translucency = *mode;
  options.video_fill = video_fill->get<bool>();
  if (const Json* mobile_mode = json_member(object, "mobileMode")) {
    if (!mobile_mode->is_boolean()) return fail("wrong type");
    options.mobile_mode = mobile_mode->get<bool>();
  }
  if (const Json* auto_refresh = json_member(object, "autoRefresh")) {
    auto seconds = json_u32(*auto_refresh);
    // Zero passes as off although the writer never emits it; 60 is accepted as one minute, while
    // 45 refuses the document.
    if (!seconds || !is_auto_refresh_choice(std::chrono::seconds(*seconds))) return fail("unknown refresh period");
    options.auto_refresh = std::chrono::seconds(*seconds);
  }
  if (const Json* muted = json_member(object, "muted")) {
    if (!muted->is_boolean()) return fail("wrong type");
    options.muted = muted->get<bool>();
  }
  return OverlayOptionsRecord{*id_value, options};
}

}  // namespace

Result<std::string> serialize_overlay_options(const std::vector<OverlayOptionsRecord>& records) {
  Json windows = Json::array();
  // Records are written in the order given, without sorting or filtering, so the caller supplies
  // ascending ids and leaves out windows with nothing set.
  for (const auto& [id, options] : records) {
    Json object = Json::object();
    object["id"] = id;
    object["clickThrough"] = options.click_through;
    object["translucency"] = translucency_mode_name(options.translucency);
    object["videoFill"] = options.video_fill;
    if (options.mobile_mode) object["mobileMode"] = true;
    // The count is in whole seconds, the unit the reader expects: five minutes is written as 300.
    if (options.auto_refresh.count() > 0) object["autoRefresh"] = options.auto_refresh.count();
    if (options.muted) object["muted"] = true;
    windows.push_back(std::move(object));
  }
  Json document = Json::object();
  document["version"] = kOverlayOptionsVersion;
  document["windows"] = std::move(windows);
  return to_compact_json(document);
}

Result<std::vector<OverlayOptionsRecord>> parse_overlay_options(std::string_view text) {
  const Json windows = NIMBRA_TRY(parse_windows_document(text, kOverlayOptionsVersion));
  std::vector<OverlayOptionsRecord> records;
  records.reserve(windows.size());
  for (const Json& object : windows) {
    auto record = read_record(object);
    // The records read so far are dropped with the error, so a caller never gets a partial list.
    if (!record) return fail(std::move(record).error());
    records.push_back(*record);
  }
  return records;
}

}  // namespace nimbra
