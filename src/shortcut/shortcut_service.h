#pragma once
// The platform's global-shortcut service: system-wide key combinations, written as the
// settings view writes them ("Command+Option+B"), delivered as presses.
#include <functional>
#include <string_view>

#include "support/result.h"

namespace nimbra {

class GlobalShortcutService {
 public:
  virtual ~GlobalShortcutService() = default;
  // Registers `combination`; `on_press` runs on the main thread at each press. Releases
  // and the repeats of a held key are not presses: a hold is one call, however long.
  virtual Status register_shortcut(std::string_view combination,
                                    std::function<void()> on_press) = 0;
  virtual Status unregister_shortcut(std::string_view combination) = 0;
  // Removes every registration of the application.
  virtual Status unregister_all() = 0;
};

}  // namespace nimbra
