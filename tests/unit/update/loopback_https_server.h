/*
 * Construction blocks until the child process has announced its port, so a finished object can be
 * asked for its URL at once. Two pipes tie the processes together: the child's output carries the
 * port line, and its input stays open as the sign to keep running. The destructor closes that
 * input, waits for the exit and kills a child that lingers. Served files and the certificate sit
 * in separate folders of one temporary directory.
 */
#pragma once
// Runs https_test_server.py: a directory served over HTTPS on 127.0.0.1 with a
// certificate authority made for this run, trusted by nothing but the tests that ask.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>

#include "temp_dir.h"

extern char** environ;

namespace nimbra::testing {

class LoopbackHttpsServer {
 public:
  LoopbackHttpsServer() {
    std::filesystem::create_directories(root());
    std::filesystem::create_directories(work());
    int to_child[2];
    int from_child[2];
    // Close-on-exec leaves the child just the two ends duplicated onto descriptors 0 and 1. If it
    // also inherited the write end of its own input, closing stdin_ would never reach it as end of
    // file.
    if (::pipe2(to_child, O_CLOEXEC) != 0 || ::pipe2(from_child, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, to_child[0], 0);
    posix_spawn_file_actions_adddup2(&actions, from_child[1], 1);
    const std::string script = (std::filesystem::path(__FILE__).parent_path() / "https_test_server.py").string();
    const std::string root_text = root().string();
    const std::string work_text = work().string();
    char* argv[] = {const_cast<char*>("python3"), const_cast<char*>(script.c_str()),
                    const_cast<char*>(root_text.c_str()), const_cast<char*>(work_text.c_str()), nullptr};
    // The system's Python when there is one: version-manager shims can take seconds to start.
    const char* python = ::access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
    // A name with a slash is used as a path and a bare name is searched for in PATH, so one call
    // serves both choices. The result is the error number itself, not -1 with errno.
    const int spawned = ::posix_spawnp(&pid_, python, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(to_child[0]);
    ::close(from_child[1]);
    stdin_ = to_child[1];
    if (spawned != 0) {
      ::close(from_child[0]);
      pid_ = -1;
      throw std::runtime_error("cannot start python3 (scripts/install-deps.sh installs it)");
    }
    // The parent's copy of the write end is already closed, so a child that dies early shows up as
    // end of file instead of a full wait.
    port_ = read_port(from_child[0]);
    ::close(from_child[0]);
    if (port_.empty()) throw std::runtime_error("the HTTPS test server did not start (python3 with ssl, openssl)");
  }

  ~LoopbackHttpsServer() {
    if (stdin_ >= 0) ::close(stdin_);  // the server stops when its input closes
    if (pid_ <= 0) return;
    // 100 rounds of 50 ms give the child about 5 seconds to leave by itself. The waitpid that sees
    // the exit also reaps it, so no zombie remains.
    for (int i = 0; i < 100; ++i) {
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }

  // A copy would close the same descriptor and wait for the same child a second time.
  LoopbackHttpsServer(const LoopbackHttpsServer&) = delete;
  LoopbackHttpsServer& operator=(const LoopbackHttpsServer&) = delete;

  std::string base_url() const { return "https://127.0.0.1:" + port_; }
  std::filesystem::path root() const { return dir_.path() / "root"; }
  std::filesystem::path certificate_authority() const { return work() / "ca.pem"; }

 private:
  std::filesystem::path work() const { return dir_.path() / "work"; }

  // The "PORT <n>" line, or nothing after 30 seconds or an early exit.
  static std::string read_port(int fd) {
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd ready{fd, POLLIN, 0};
      // A short poll lets the loop look at the deadline again about every 200 ms while the child
      // is silent.
      if (::poll(&ready, 1, 200) <= 0) continue;
      char c;
      if (::read(fd, &c, 1) != 1) return {};
      // "PORT 8443" yields "8443". A first line of another form yields an empty string, which the
      // constructor treats as a failed start.
      if (c == '\n') return line.starts_with("PORT ") ? line.substr(5) : std::string();
      line += c;
    }
    return {};
  }

  // Members are destroyed after the destructor body, so this object outlives the child that works
  // in its directory.
  TempDir dir_;
  pid_t pid_ = -1;
  int stdin_ = -1;
  std::string port_;
};

}  // namespace nimbra::testing
