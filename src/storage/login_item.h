#pragma once
// Start at login, as the platform keeps it (not in the application data).
#include "support/result.h"

namespace nimbra {

class LoginItem {
 public:
  virtual ~LoginItem() = default;

  // Whether the application is set to start at login.
  virtual Result<bool> is_enabled() const = 0;

  // Registers (true) or removes (false) the application as a login item.
  virtual Status set_enabled(bool enabled) = 0;
};

}  // namespace nimbra
