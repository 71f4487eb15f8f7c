/*
 * A request is logged, its scripted answer is copied, and then it either fails or hands the body
 * to the sink in pieces and returns the status. One mutex guards both the table and the log.
 */
#pragma once
// An HttpClient that answers from a table of URLs and records every request.
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "update/http_client.h"

namespace nimbra::testing {

class ScriptedHttpClient final : public HttpClient {
 public:
  struct Answer {
    int status = 200;
    std::string body;
    std::optional<HttpError> error;  // set: the request fails so
  };

  // Scripting a URL again replaces its earlier answer, while the request log keeps growing.
  void answer(const std::string& url, Answer answer) {
    std::lock_guard lock(mutex_);
    answers_[url] = std::move(answer);
  }

  std::vector<std::string> requested() const {
    std::lock_guard lock(mutex_);
    return requested_;
  }

  std::expected<int, HttpError> get(const HttpRequest& request, const BodySink& on_body) override {
    Answer answer;
    {
      std::lock_guard lock(mutex_);
      // Logged before the lookup, so requests for URLs without an answer are seen as well.
      requested_.push_back(request.url);
      auto found = answers_.find(request.url);
      if (found == answers_.end()) {
        return std::unexpected(HttpError{HttpFailure::CannotConnect, "Could not resolve host"});
      }
      // Working on a copy lets the lock go before the sink runs. A sink that called back into this
      // object would otherwise deadlock.
      answer = found->second;
    }
    if (answer.error) return std::unexpected(*answer.error);
    // In pieces, as a real transfer would deliver it.
    constexpr size_t kPiece = 1000;
    // A body of 5015 bytes arrives in six calls, the last with 15 bytes. An empty body makes no
    // call.
    for (size_t at = 0; at < answer.body.size(); at += kPiece) {
      if (!on_body(std::string_view(answer.body).substr(at, kPiece))) {
        return std::unexpected(HttpError{HttpFailure::Stopped, "the transfer was stopped"});
      }
    }
    return answer.status;
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::string, Answer> answers_;
  std::vector<std::string> requested_;
};

}  // namespace nimbra::testing
