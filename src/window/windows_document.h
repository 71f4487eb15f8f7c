#pragma once
// The envelope both window files share: {"version": N, "windows": [...]}, read strictly.
#include <cstdint>
#include <string_view>

#include "support/json.h"
#include "support/result.h"

namespace nimbra {

// The member `key` of `object`, or null when it is missing.
const Json* json_member(const Json& object, const char* key);

// The "windows" array of a document of version `version`; any other shape fails with a
// short reason (the callers treat every failure alike).
Result<Json> parse_windows_document(std::string_view text, uint64_t version);

}  // namespace nimbra
