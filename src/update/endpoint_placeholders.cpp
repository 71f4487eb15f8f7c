/*
 * Fills an endpoint template by percent-encoding four values once and substituting each for its
 * name in every brace spelling listed in the loop. Names outside the table stay in the text as
 * they are.
 */
#include "update/endpoint_placeholders.h"

#include <array>
#include <utility>

#include "url/percent_encode.h"

namespace nimbra {
namespace {

void replace_all(std::string& text, std::string_view pattern, std::string_view value) {
  // The search resumes after the inserted value, so a value is not rescanned for its own pattern.
  // With "v={{arch}}" and "x86_64", the match is at 2 and the next search starts at 8.
  for (size_t at = text.find(pattern); at != std::string::npos; at = text.find(pattern, at + value.size())) {
    text.replace(at, pattern.size(), value);
  }
}

std::string encode_value(std::string_view value) {
  const std::u32string code_points(value.begin(), value.end());
  return url::percent_encode(code_points, url::EncodeSet::Component);
}

}  // namespace

std::string fill_endpoint_placeholders(std::string_view endpoint, std::string_view current_version,
                                       const UpdateTarget& target) {
  const std::array<std::pair<std::string_view, std::string>, 4> values{{
      {"current_version", encode_value(current_version)},
      {"target", encode_value(target.os)},
      {"arch", encode_value(target.arch)},
      {"bundle_type", encode_value(target.bundle_type)},
  }};
  std::string filled(endpoint);
  for (const auto& [name, value] : values) {
    const std::string bare(name);
    replace_all(filled, "{{" + bare + "}}", value);
    replace_all(filled, "%7B%7B" + bare + "%7D%7D", value);
    replace_all(filled, "%7b%7b" + bare + "%7d%7d", value);
  }
  return filled;
}

}  // namespace nimbra
