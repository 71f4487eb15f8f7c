#pragma once
// Where updates come from: the endpoint and public key this build was made with. A build
// without both is a development build and never contacts a server.
#include <optional>
#include <string>
#include <string_view>

#include "support/result.h"

namespace nimbra {

// The values as the build supplies them, before any checking.
struct UpdateBuildSettings {
  std::string endpoint;
  std::string public_key;
  // Installed by a system package (a .deb under /usr): the package manager owns the
  // program file and brings new versions, so the program never replaces itself.
  bool packaged = false;
};

// A usable update source: an https endpoint and the key its packages are signed with.
struct UpdateSource {
  std::string endpoint;
  std::string public_key;
};

// The endpoint, key and packaging compiled into this program.
UpdateBuildSettings built_in_update_settings();

// Nothing when no update source is configured; the source when both values are usable;
// otherwise the message that says what is wrong. Cheap, so callers compute it every time.
Result<std::optional<UpdateSource>> update_configuration(const UpdateBuildSettings& settings);

}  // namespace nimbra
