#pragma once
// Start at login, as the platform keeps it (not in the application data).
#include "support/json.h"
#include "support/result.h"

namespace nimbra {

// Threads: callable from any thread; the calls do file or system I/O and may block briefly.
// A platform without one passes none (the commands then fail with their message).
class LoginItem {
 public:
  virtual ~LoginItem() = default;

  // Whether the application is set to start at login.
  virtual Result<bool> is_enabled() const = 0;

  // Registers (true) or removes (false) the application as a login item.
  virtual Status set_enabled(bool enabled) = 0;
};

// The start-at-login commands. Whether the application starts at login:
Result<Json> get_autostart_enabled(const LoginItem& login_item);
// Asks for the change, then answers the state the platform reports afterwards.
Result<Json> set_autostart_enabled(LoginItem& login_item, bool enabled);

}  // namespace nimbra
