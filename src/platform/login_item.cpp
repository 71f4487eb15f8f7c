#include "platform/login_item.h"

namespace nimbra {

Result<Json> get_autostart_enabled(const LoginItem& login_item) {
  return Json(NIMBRA_TRY(login_item.is_enabled()));
}

Result<Json> set_autostart_enabled(LoginItem& login_item, bool enabled) {
  NIMBRA_TRY_STATUS(login_item.set_enabled(enabled));
  // The page shows what the platform reports, not what was asked for.
  return Json(NIMBRA_TRY(login_item.is_enabled()));
}

}  // namespace nimbra
