#pragma once
// Semantic versions (semver.org 2.0.0): parsing and precedence, so the offered version
// can be compared with the running one.
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.h"

namespace nimbra {

struct SemanticVersion {
  uint64_t major = 0;
  uint64_t minor = 0;
  uint64_t patch = 0;
  std::vector<std::string> pre_release;  // dot-separated identifiers, empty for a release
  std::string build;                     // build metadata, ignored by precedence

  // Precedence: build metadata does not count, so 1.0.0+a and 1.0.0+b are equivalent.
  std::strong_ordering operator<=>(const SemanticVersion& other) const;
  bool operator==(const SemanticVersion& other) const {
    return (*this <=> other) == std::strong_ordering::equal;
  }

  std::string to_string() const;
};

// "1.2.3", "1.2.3-beta.1", "1.2.3+build.5"; one leading "v" is allowed, as release tags
// often carry it. The error says why the text is not a version.
Result<SemanticVersion> parse_semantic_version(std::string_view text);

}  // namespace nimbra
