/*
 * Checks the outer object of a window file and hands back its array, leaving the elements to the
 * caller.
 */
#include "window/windows_document.h"

#include <utility>

namespace nimbra {

const Json* json_member(const Json& object, const char* key) {
  auto found = object.find(key);
  // Points into the object itself, so it is valid only while that object lives unchanged.
  return found == object.end() ? nullptr : &*found;
}

Result<Json> parse_windows_document(std::string_view text, uint64_t version) {
  auto document = parse_json_strict(text);
  if (!document) return fail(std::move(document).error());
  if (!document->is_object()) return fail("not an object");
  const Json* found_version = json_member(*document, "version");
  Json* windows = nullptr;
  // Looked up without json_member, whose const result could not be moved from below.
  if (auto found = document->find("windows"); found != document->end()) windows = &*found;
  if (!found_version || !windows) return fail("missing member");
  // An unreadable version gives an empty optional, which equals no number.
  if (json_u64(*found_version) != version) return fail("unsupported version");
  if (!windows->is_array()) return fail("windows is not an array");
  return std::move(*windows);
}

}  // namespace nimbra
