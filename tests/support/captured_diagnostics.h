#pragma once
// Collects diagnostic lines for as long as it lives, instead of standard error.
#include <mutex>
#include <string>
#include <vector>

#include "support/diagnostics.h"

namespace nimbra::testing {

class CapturedDiagnostics {
 public:
  CapturedDiagnostics() {
    previous_ = set_diagnostic_sink([this](const std::string& line) {
      std::lock_guard lock(mutex_);
      lines_.push_back(line);
    });
  }
  ~CapturedDiagnostics() { set_diagnostic_sink(previous_); }
  CapturedDiagnostics(const CapturedDiagnostics&) = delete;
  CapturedDiagnostics& operator=(const CapturedDiagnostics&) = delete;

  std::vector<std::string> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
  DiagnosticSink previous_;
};

}  // namespace nimbra::testing
