// The update manifest from the network: any text is refused with a message or gives an
// offer whose version reads back and whose package comes over https.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "update/update_manifest.h"
#include "url/url.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  static const nimbra::UpdateTarget target{"linux", "x86_64", nimbra::kLinuxExecutableBundle};
  auto manifest = nimbra::parse_update_manifest(text, target);
  if (!manifest) {
    FUZZ_CHECK(!manifest.error().empty(), "a refused manifest says why");
    return 0;
  }
  auto version = nimbra::parse_semantic_version(manifest->version_text);
  FUZZ_CHECK(version.has_value(), "the offered version text reads back");
  auto package = nimbra::url::parse(manifest->package_url);
  FUZZ_CHECK(package && package->scheme == "https", "a package comes over https");
  return 0;
}
