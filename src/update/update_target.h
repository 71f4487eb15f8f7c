#pragma once
// What this program is, in the words of the update source: operating system, processor
// and bundle kind. They fill the endpoint's placeholders and pick the manifest's package.
#include <string>

namespace nimbra {

struct UpdateTarget {
  std::string os;           // "linux" or "darwin"
  std::string arch;         // "x86_64", "aarch64", ...
  std::string bundle_type;  // how the package is shipped, see kLinuxExecutableBundle

  // The key of this target's entry in a manifest's "platforms": "linux-x86_64".
  std::string platform_key() const { return os + "-" + arch; }
};

// On Linux a package is the single `nimbra` executable, replaced as a whole: nothing is
// unpacked, so nothing can land outside the program's own file.
inline constexpr const char* kLinuxExecutableBundle = "executable";

// The target of the running build.
UpdateTarget running_update_target();

}  // namespace nimbra
