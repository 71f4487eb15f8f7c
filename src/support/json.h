#pragma once
// JSON on nlohmann-json: a strict reader for the stored documents and the two written
// forms (compact and pretty).
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "support/result.h"

namespace nimbra {

using Json = nlohmann::ordered_json;

// Parses a whole document. Refuses what the standard refuses, a key that appears twice in
// one object, and anything after the document but white space. The error text is a short
// English description (these errors are never shown as they are).
Result<Json> parse_json_strict(std::string_view text);

// Field readers for strictly typed documents: a number must be a non-negative integer
// that fits the field (fractions, negatives and overflow are refused).
std::optional<uint32_t> json_u32(const Json& value);
std::optional<uint64_t> json_u64(const Json& value);

// Both writers refuse text that is not valid UTF-8.
// Compact form: no white space, non-ASCII written as is.
Result<std::string> to_compact_json(const Json& value);
// Pretty form: two spaces per level, `"key": value`, `[]` for an empty array,
// non-ASCII as is, no line break at the end.
Result<std::string> to_pretty_json(const Json& value);

}  // namespace nimbra
