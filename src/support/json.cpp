#include "support/json.h"

#include <set>
#include <vector>

namespace nimbra {

Result<Json> parse_json_strict(std::string_view text) {
  // One set of seen keys per open object; a repeated key stops the parse.
  std::vector<std::set<std::string>> open_objects;
  bool duplicate = false;
  auto callback = [&](int /*depth*/, Json::parse_event_t event, Json& parsed) {
    switch (event) {
      case Json::parse_event_t::object_start:
        open_objects.emplace_back();
        break;
      case Json::parse_event_t::object_end:
        if (!open_objects.empty()) open_objects.pop_back();
        break;
      case Json::parse_event_t::key:
        if (!open_objects.empty() &&
            !open_objects.back().insert(parsed.get<std::string>()).second) {
          duplicate = true;
          throw std::runtime_error("duplicate key");
        }
        break;
      default:
        break;
    }
    return true;
  };
  try {
    Json value = Json::parse(text.begin(), text.end(), callback, /*allow_exceptions=*/true,
                             /*ignore_comments=*/false);
    return value;
  } catch (const std::exception& error) {
    if (duplicate) return fail("duplicate key");
    return fail(error.what());
  }
}

std::optional<uint32_t> json_u32(const Json& value) {
  auto wide = json_u64(value);
  if (!wide || *wide > UINT32_MAX) return std::nullopt;
  return static_cast<uint32_t>(*wide);
}

std::optional<uint64_t> json_u64(const Json& value) {
  if (value.is_number_unsigned()) return value.get<uint64_t>();
  if (value.is_number_integer()) {
    // Unsigned values are parsed as unsigned; a signed integer here is negative.
    int64_t signed_value = value.get<int64_t>();
    if (signed_value < 0) return std::nullopt;
    return static_cast<uint64_t>(signed_value);
  }
  return std::nullopt;  // fractions, exponents and numbers too large for 64 bits
}

namespace {
Result<std::string> dump(const Json& value, int indent) {
  try {
    return value.dump(indent, ' ', /*ensure_ascii=*/false, Json::error_handler_t::strict);
  } catch (const std::exception& error) {
    return fail(error.what());
  }
}
}  // namespace

Result<std::string> to_compact_json(const Json& value) { return dump(value, -1); }

Result<std::string> to_pretty_json(const Json& value) { return dump(value, 2); }

}  // namespace nimbra
