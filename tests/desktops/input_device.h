#pragma once
// What desktop_input drives: the compositor's own input, so that native Wayland surfaces
// get the pointer and the keys as from a person (XTest reaches only XWayland's clients).
// Codes are the kernel's (linux/input-event-codes.h), as both compositors take them.
#include <cstdint>
#include <memory>
#include <string>

namespace nimbra::desktop_input {

class InputDevice {
 public:
  virtual ~InputDevice() = default;
  // Moves the pointer to screen point x, y (logical pixels of the whole desktop).
  virtual bool move_to(double x, double y) = 0;
  virtual bool button(uint32_t code, bool pressed) = 0;
  virtual bool key(uint32_t code, bool pressed) = 0;
  // Waits until the compositor has taken everything sent so far.
  virtual bool flush() = 0;
};

// kwin: the org_kde_kwin_fake_input Wayland protocol. Null, with `why`, when the
// compositor does not offer it.
std::unique_ptr<InputDevice> connect_kwin_fake_input(std::string& why);
// mutter: a session of its org.gnome.Mutter.RemoteDesktop service on the session bus.
std::unique_ptr<InputDevice> connect_mutter_remote_desktop(std::string& why);

}  // namespace nimbra::desktop_input
