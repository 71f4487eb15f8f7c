#pragma once
// What a desktop test needs around Nimbra: the desktop's own input (desktop_input), other
// programs' windows (probe_window), and which desktop this is.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

extern char** environ;

namespace nimbra::testing {

using namespace std::chrono_literals;

// Runs desktop_input with `steps` (see desktop_input.cpp); true when the desktop took them.
inline bool desktop_input(const std::string& steps) {
  return std::system((std::string(NIMBRA_DESKTOP_INPUT) + " " + steps).c_str()) == 0;
}

inline std::string pointer_to(double x, double y) {
  return "move " + std::to_string(static_cast<int>(x)) + " " + std::to_string(static_cast<int>(y));
}

// Presses at `from`, moves by (dx, dy) in small steps as a hand does, and releases: one
// run of desktop_input, so the press lasts the whole drag.
inline bool desktop_drag(double x, double y, int dx, int dy) {
  std::string steps = pointer_to(x, y) + " sleep 150 press sleep 150";
  for (int step = 1; step <= 5; ++step) {
    steps += " " + pointer_to(x + dx * step / 5.0, y + dy * step / 5.0) + " sleep 40";
  }
  return desktop_input(steps + " sleep 100 release sleep 300");
}

// Runs `arguments` with standard input and output on pipes, in `environment`; ends it (the end
// of its input first, then a kill) when this object goes.
class ChildProcess {
 public:
  ChildProcess(std::vector<std::string> arguments, std::vector<std::string> environment) {
    int input[2];
    int output[2];
    if (pipe2(input, O_CLOEXEC) != 0) return;
    if (pipe2(output, O_CLOEXEC) != 0) {
      ::close(input[0]);
      ::close(input[1]);
      return;
    }
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    ::close(output[1]);
    stdin_ = input[1];
    stdout_ = output[0];
  }
  ~ChildProcess() {
    if (stdin_ >= 0) ::close(stdin_);
    if (pid_ > 0) {
      for (int i = 0; i < 50 && waitpid(pid_, nullptr, WNOHANG) == 0; ++i) std::this_thread::sleep_for(20ms);
      if (::kill(pid_, 0) == 0) {
        ::kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
      }
    }
    if (stdout_ >= 0) ::close(stdout_);
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  void say(const std::string& line) {
    const std::string text = line + "\n";
    if (stdin_ >= 0) (void)!::write(stdin_, text.data(), text.size());
  }
  int output() const { return stdout_; }

 private:
  pid_t pid_ = -1;
  int stdin_ = -1;
  int stdout_ = -1;
};

// This process's environment, with `name` set to `value` when a name is given.
inline std::vector<std::string> environment_with(const std::string& name = {}, const std::string& value = {}) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry; ++entry) {
    if (!name.empty() && std::string_view(*entry).starts_with(name + "=")) continue;
    environment.emplace_back(*entry);
  }
  if (!name.empty()) environment.push_back(name + "=" + value);
  return environment;
}

// The desktop's keyboard and pointer, present for as long as this object lives, as on a
// machine with both plugged in (desktop_input hold).
class InputDevicesPresent {
 public:
  InputDevicesPresent() : child_({NIMBRA_DESKTOP_INPUT, "hold"}, environment_with()) {
    // Until the compositor has added them to its seat and its clients have seen them.
    std::this_thread::sleep_for(500ms);
  }

 private:
  ChildProcess child_;
};

// Another program's window: native Wayland ("wayland") or an X window through XWayland
// ("x11"), with the arguments of probe_window. Ends when this object goes.
class ProbeWindow {
 public:
  ProbeWindow(const std::string& backend, std::vector<std::string> arguments)
      : child_(with_program(std::move(arguments)), environment_with("GDK_BACKEND", backend)) {}

  // Waits for a line that starts with `word` ("mapped", "focus-in", "enter"...).
  bool wait_for(std::string_view word, std::chrono::milliseconds limit = 10s) {
    return next_line_starting(word, limit).has_value();
  }

  // Whether the pointer is over this window now, as its own events tell.
  bool pointer_over() {
    say("where");
    auto answer = next_line_starting("", 5s, [](std::string_view line) {
      return line.starts_with("at ") || line == "away";
    });
    return answer && answer->starts_with("at ");
  }

 private:
  static std::vector<std::string> with_program(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), NIMBRA_PROBE_WINDOW);
    return arguments;
  }
  void say(const std::string& line) { child_.say(line); }

  template <typename Match = std::nullptr_t>
  std::optional<std::string> next_line_starting(std::string_view word, std::chrono::milliseconds limit,
                                                Match match = nullptr) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
      size_t end;
      while ((end = buffer_.find('\n')) != std::string::npos) {
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        bool wanted;
        if constexpr (std::is_same_v<Match, std::nullptr_t>) wanted = line.starts_with(word);
        else wanted = match(line);
        if (wanted) return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0 || child_.output() < 0) return std::nullopt;
      pollfd ready{child_.output(), POLLIN, 0};
      if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
      char chunk[256];
      const ssize_t count = ::read(child_.output(), chunk, sizeof chunk);
      if (count <= 0) return std::nullopt;
      buffer_.append(chunk, static_cast<size_t>(count));
    }
  }

  ChildProcess child_;
  std::string buffer_;
};

// The desktop the test session runs (XDG_CURRENT_DESKTOP), empty outside one.
inline std::string current_desktop() {
  const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
  return desktop ? desktop : "";
}

}  // namespace nimbra::testing
