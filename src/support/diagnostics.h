#pragma once
// Failures no caller can receive are written to standard error as one line:
// an upper-case tag, a space and the details; no level, no time stamp.
#include <functional>
#include <string>
#include <string_view>

namespace nimbra {

void report_diagnostic(std::string_view tag, std::string_view details);

// "id=<id> error=<message>", the common shape of the details.
std::string id_error_details(unsigned long long id, std::string_view error);

// Tests capture the lines instead of reading standard error. Returns the previous sink;
// an empty sink restores standard error.
using DiagnosticSink = std::function<void(const std::string& line)>;
DiagnosticSink set_diagnostic_sink(DiagnosticSink sink);

}  // namespace nimbra
