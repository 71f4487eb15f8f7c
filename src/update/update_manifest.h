#pragma once
// The JSON manifest an update source answers:
//   {"version": "0.2.0", "notes": "...", "pub_date": "2025-01-31T12:00:00Z",
//    "url": "https://.../nimbra", "signature": "<minisign signature>"}
// or, for several targets, the package fields inside "platforms":
//   {"version": ..., "platforms": {"linux-x86_64": {"url": ..., "signature": ...}}}
#include <optional>
#include <string>
#include <string_view>

#include "support/result.h"
#include "update/semantic_version.h"
#include "update/update_target.h"

namespace nimbra {

struct UpdateManifest {
  SemanticVersion version;
  std::string version_text;  // as the manifest wrote it
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  std::string package_url;  // always https
  std::string signature;    // checked only when the package is installed
};

// The manifest's offer for `target`. The error says what is wrong with the document.
Result<UpdateManifest> parse_update_manifest(std::string_view text, const UpdateTarget& target);

}  // namespace nimbra
