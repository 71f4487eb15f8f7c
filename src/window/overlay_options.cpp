/*
 * Maps translucency modes to their stored names and back, checks refresh periods and works out the
 * opacity to show. The two name functions must stay in step, or a written mode could not be read
 * again.
 */
#include "window/overlay_options.h"

#include <algorithm>

namespace nimbra {

std::string_view translucency_mode_name(TranslucencyMode mode) {
  switch (mode) {
    case TranslucencyMode::always:
      return "always";
    case TranslucencyMode::pointer_outside:
      return "outside";
    case TranslucencyMode::pointer_inside:
      return "inside";
  }
  // Reached only by a value outside the enumeration.
  return "always";
}

std::optional<TranslucencyMode> parse_translucency_mode(std::string_view name) {
  if (name == "always") return TranslucencyMode::always;
  if (name == "outside") return TranslucencyMode::pointer_outside;
  if (name == "inside") return TranslucencyMode::pointer_inside;
  return std::nullopt;
}

bool is_auto_refresh_choice(std::chrono::seconds period) {
  return period == std::chrono::seconds::zero() ||
         std::find(kAutoRefreshPeriods.begin(), kAutoRefreshPeriods.end(), period) != kAutoRefreshPeriods.end();
}

// With 0.4 stored, `pointer_outside` gives 1.0 while the pointer is inside and 0.4 once it leaves;
// `pointer_inside` gives the reverse.
double applied_opacity(TranslucencyMode mode, double stored, bool pointer_inside) {
  switch (mode) {
    case TranslucencyMode::always:
      return stored;
    case TranslucencyMode::pointer_outside:
      return pointer_inside ? 1.0 : stored;
    case TranslucencyMode::pointer_inside:
      return pointer_inside ? stored : 1.0;
  }
  return stored;
}

}  // namespace nimbra
