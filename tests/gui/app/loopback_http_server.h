#pragma once
// A tiny HTTP server on 127.0.0.1 for GUI tests: answers a GET with the page or redirect
// set for its path, and with the fixed page otherwise; counts the requests by path.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <optional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace nimbra::testing {

class LoopbackHttpServer {
 public:
  explicit LoopbackHttpServer(std::string page) : page_(std::move(page)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 16) != 0) {
      throw std::runtime_error("loopback server: bind/listen failed");
    }
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }

  ~LoopbackHttpServer() {
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
    thread_.join();
    for (std::thread& client : clients_) client.join();
  }

  // Answers `path` with `html` instead of the fixed page.
  void set_page(const std::string& path, std::string html) {
    std::lock_guard lock(mutex_);
    routes_[path] = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"
                    "Connection: close\r\nContent-Length: " + std::to_string(html.size()) +
                    "\r\n\r\n" + html;
  }
  // Answers `path` with `body` of `content_type`.
  void set_file(const std::string& path, const std::string& content_type, std::string body) {
    std::lock_guard lock(mutex_);
    routes_[path] = "HTTP/1.1 200 OK\r\nContent-Type: " + content_type +
                    "\r\nConnection: close\r\nContent-Length: " + std::to_string(body.size()) +
                    "\r\n\r\n" + body;
  }
  // Answers `path` with `body` as a file to save under `filename`.
  void set_download(const std::string& path, const std::string& filename, std::string body) {
    std::lock_guard lock(mutex_);
    routes_[path] = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                    "Content-Disposition: attachment; filename=\"" + filename + "\"\r\n"
                    "Connection: close\r\nContent-Length: " + std::to_string(body.size()) +
                    "\r\n\r\n" + body;
  }
  // Answers `path` with a file to save under `filename` that never ends: 32 KiB every
  // 10 ms until the client goes away. `announced` is the length the headers claim, if
  // any.
  void set_endless_download(const std::string& path, const std::string& filename,
                            std::optional<uint64_t> announced = std::nullopt) {
    std::lock_guard lock(mutex_);
    std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                       "Content-Disposition: attachment; filename=\"" + filename + "\"\r\nConnection: close\r\n";
    if (announced) head += "Content-Length: " + std::to_string(*announced) + "\r\n";
    endless_[path] = head + "\r\n";
  }
  // Holds the answer to `path` back for `delay` (a slow page or subresource).
  void set_delay(const std::string& path, std::chrono::milliseconds delay) {
    std::lock_guard lock(mutex_);
    delays_[path] = delay;
  }
  // Answers `path` with a 302 to `location`.
  void set_redirect(const std::string& path, const std::string& location) {
    std::lock_guard lock(mutex_);
    routes_[path] = "HTTP/1.1 302 Found\r\nLocation: " + location +
                    "\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";
  }

  uint16_t port() const { return port_; }
  std::string url(const std::string& path = "/") const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  // The same server under another site's name.
  std::string other_site_url(const std::string& path = "/") const {
    return "http://localhost:" + std::to_string(port_) + path;
  }
  // The User-Agent header of the last request for exactly `path` (empty: none came).
  std::string last_user_agent(const std::string& path) {
    std::lock_guard lock(mutex_);
    auto found = user_agents_.find(path);
    return found == user_agents_.end() ? std::string() : found->second;
  }
  // How many requests so far asked for a path that starts with `prefix`.
  size_t requests_for(const std::string& prefix) {
    std::lock_guard lock(mutex_);
    size_t count = 0;
    for (const std::string& path : seen_) count += path.rfind(prefix, 0) == 0 ? 1 : 0;
    return count;
  }

 private:
  void serve() {
    while (!stopping_) {
      int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      // Each connection on its own thread: the engine may open one and send nothing on it
      // for a while (a preconnect), which must not hold up the next.
      std::lock_guard lock(mutex_);
      clients_.emplace_back([this, client] { answer(client); });
    }
  }

  void answer(int client) {
    timeval limit{2, 0};
    ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    char request[4096];
    ssize_t received = ::recv(client, request, sizeof request, 0);
    if (received > 0) {
      const std::string text(request, static_cast<size_t>(received));
      const std::string path = request_path(text);
      note_user_agent(path, text);
      if (std::optional<std::string> head = endless_head(path)) {
        stream(client, *head);
      } else {
        if (auto delay = delay_for(path)) std::this_thread::sleep_for(*delay);
        std::string response = response_for(path);
        (void)::send(client, response.data(), response.size(), MSG_NOSIGNAL);
      }
    }
    ::close(client);
  }

  // "GET /path?query HTTP/1.1" -> "/path?query".
  static std::string request_path(const std::string& request) {
    size_t start = request.find(' ');
    if (start == std::string::npos) return "/";
    size_t end = request.find(' ', start + 1);
    return request.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
  }

  void note_user_agent(const std::string& path, const std::string& request) {
    std::string lower = request;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    const size_t name = lower.find("\r\nuser-agent:");
    if (name == std::string::npos) return;
    size_t start = name + std::string_view("\r\nuser-agent:").size();
    while (start < request.size() && request[start] == ' ') ++start;
    const size_t end = request.find("\r\n", start);
    std::lock_guard lock(mutex_);
    user_agents_[path] = request.substr(start, end == std::string::npos ? std::string::npos : end - start);
  }

  std::optional<std::string> endless_head(const std::string& path) {
    std::lock_guard lock(mutex_);
    auto found = endless_.find(path);
    if (found == endless_.end()) return std::nullopt;
    return found->second;
  }

  std::optional<std::chrono::milliseconds> delay_for(const std::string& path) {
    std::lock_guard lock(mutex_);
    auto found = delays_.find(path);
    if (found == delays_.end()) return std::nullopt;
    return found->second;
  }

  void stream(int client, const std::string& head) {
    // A client that stops reading ends the stream rather than the server's shutdown.
    timeval limit{2, 0};
    ::setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    if (::send(client, head.data(), head.size(), MSG_NOSIGNAL) < 0) return;
    const std::string chunk(32 * 1024, 'x');
    while (!stopping_) {
      if (::send(client, chunk.data(), chunk.size(), MSG_NOSIGNAL) < 0) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  std::string response_for(const std::string& path) {
    std::lock_guard lock(mutex_);
    seen_.push_back(path);
    if (auto route = routes_.find(path); route != routes_.end()) return route->second;
    return "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nConnection: close\r\n"
           "Content-Length: " + std::to_string(page_.size()) + "\r\n\r\n" + page_;
  }

  std::string page_;
  std::mutex mutex_;
  std::map<std::string, std::string> routes_;
  std::vector<std::string> seen_;
  std::map<std::string, std::string> user_agents_;
  std::map<std::string, std::string> endless_;
  std::map<std::string, std::chrono::milliseconds> delays_;
  std::vector<std::thread> clients_;
  int listener_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace nimbra::testing
