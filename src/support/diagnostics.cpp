/*
 * Builds one-line failure reports and hands them to an installed sink, or to standard error when
 * none is set. The sink is shared by the whole process and guarded by one mutex.
 */
#include "support/diagnostics.h"

#include <cstdio>
#include <mutex>
#include <utility>

namespace nimbra {
namespace {

std::mutex& sink_mutex() {
  static std::mutex mutex;
  return mutex;
}

DiagnosticSink& current_sink() {
  static DiagnosticSink sink;
  return sink;
}

}  // namespace

void report_diagnostic(std::string_view tag, std::string_view details) {
  std::string line;
  line.reserve(tag.size() + details.size() + 1);
  line.append(tag).append(" ").append(details);
  // The sink is copied under the lock but called outside it, so it may itself report or replace
  // the sink without deadlock. Reports from several threads can therefore call it at the same
  // time.
  DiagnosticSink sink;
  {
    std::lock_guard lock(sink_mutex());
    sink = current_sink();
  }
  if (sink) {
    sink(line);
    return;
  }
  line.push_back('\n');
  // One write call so lines from different threads do not interleave.
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

std::string id_error_details(unsigned long long id, std::string_view error) {
  std::string details = "id=" + std::to_string(id) + " error=";
  details.append(error);
  return details;
}

DiagnosticSink set_diagnostic_sink(DiagnosticSink sink) {
  std::lock_guard lock(sink_mutex());
  return std::exchange(current_sink(), std::move(sink));
}

}  // namespace nimbra
