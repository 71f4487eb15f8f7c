/*
 * Picks the target's words from the compiler's predefined macros, so they describe the build and
 * not the machine: an x86_64 build run under emulation still reports "x86_64".
 */
#include "update/update_target.h"

namespace nimbra {

UpdateTarget running_update_target() {
  UpdateTarget target;
#if defined(__APPLE__)
  target.os = "darwin";
  target.bundle_type = "app";
#else
  target.os = "linux";
  target.bundle_type = kLinuxExecutableBundle;
#endif
#if defined(__x86_64__)
  target.arch = "x86_64";
#elif defined(__aarch64__)
  target.arch = "aarch64";
#elif defined(__i386__)
  target.arch = "i686";
#elif defined(__arm__)
  target.arch = "armv7";
#else
  target.arch = "unknown";
#endif
  return target;
}

}  // namespace nimbra
