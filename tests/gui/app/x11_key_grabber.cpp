// Another X client that holds a key combination, as a program that got there first would:
//   x11_key_grabber <key symbol> [super] [alt] [control] [shift]
// Grabs the combination on the root window, writes "grabbed" (or "failed: ...") on a line
// and keeps the grab until its standard input closes.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

int grab_error = 0;

int remember_error(Display*, XErrorEvent* event) {
  grab_error = event->error_code;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <key symbol> [super] [alt] [control] [shift]\n", argv[0]);
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::puts("failed: no display");
    return 1;
  }
  const KeyCode code = XKeysymToKeycode(display, XStringToKeysym(argv[1]));
  unsigned int modifiers = 0;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "super") == 0) modifiers |= XkbKeysymToModifiers(display, XK_Super_L);
    if (std::strcmp(argv[i], "alt") == 0) modifiers |= XkbKeysymToModifiers(display, XK_Alt_L);
    if (std::strcmp(argv[i], "control") == 0) modifiers |= ControlMask;
    if (std::strcmp(argv[i], "shift") == 0) modifiers |= ShiftMask;
  }
  if (code == 0) {
    std::puts("failed: no such key");
    return 1;
  }
  XSetErrorHandler(&remember_error);
  XGrabKey(display, code, modifiers, DefaultRootWindow(display), False, GrabModeAsync,
           GrabModeAsync);
  XSync(display, False);
  if (grab_error != 0) {
    std::printf("failed: X error %d\n", grab_error);
    return 1;
  }
  std::puts("grabbed");
  std::fflush(stdout);

  char buffer[64];
  while (read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
  }
  XCloseDisplay(display);
  return 0;
}
