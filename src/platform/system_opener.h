#pragma once
// Handing an address to the operating system: the user's mail program for "mailto", the
// telephone or messages application for "tel" and "sms", the default browser for web
// pages. The portable core only knows this interface; each platform supplies the launch
// (on Linux GIO's default handler for the URI).
#include <string_view>

#include "support/result.h"

namespace nimbra {

class SystemOpener {
 public:
  virtual ~SystemOpener() = default;

  // Starts the system's handler for `url` without waiting for it. Only a failure to
  // start it is an error (its text). Callable from any thread.
  virtual Status open(std::string_view url) = 0;
};

// The default while a platform supplies no opener.
class UnavailableSystemOpener final : public SystemOpener {
 public:
  Status open(std::string_view) override { return fail("无法调用系统程序打开链接"); }
};

}  // namespace nimbra
