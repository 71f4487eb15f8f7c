#pragma once
#include <string>

#include "platform/gtk/gtk_toolkit.h"

namespace nimbra::gtk {

// The last button press over one of our web views: native drags need its button and time.
struct PointerPress {
  guint button = 0;
  double root_x = 0;
  double root_y = 0;
  guint32 time = 0;
  std::string view_label{};  // the web view pressed
};

}  // namespace nimbra::gtk
