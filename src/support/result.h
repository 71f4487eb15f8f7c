#pragma once
// Results cross every module boundary instead of exceptions; the error is the message
// text the user sees.
#include <expected>
#include <string>
#include <utility>

namespace nimbra {

// [[nodiscard]]: a result dropped by mistake is a compiler warning. One dropped on
// purpose says why with a (void) cast.
template <class T>
class [[nodiscard]] Result : public std::expected<T, std::string> {
 public:
  using std::expected<T, std::string>::expected;
  Result(std::expected<T, std::string> other) : std::expected<T, std::string>(std::move(other)) {}
};

using Status = Result<void>;

inline std::unexpected<std::string> fail(std::string message) {
  return std::unexpected<std::string>(std::move(message));
}

}  // namespace nimbra

// Evaluates a Result expression; on error returns the error from the calling function,
// otherwise yields the value (GCC statement expression: std::expected has no and_then in
// GCC 12).
#define NIMBRA_TRY(expr)                                              \
  __extension__({                                                                 \
    auto nimbra_try_result_ = (expr);                                 \
    if (!nimbra_try_result_) {                                        \
      return ::nimbra::fail(std::move(nimbra_try_result_).error());   \
    }                                                                 \
    std::move(nimbra_try_result_).value();                            \
  })

// The same for Result<void> expressions.
#define NIMBRA_TRY_STATUS(expr)                                       \
  do {                                                                \
    auto nimbra_try_status_ = (expr);                                 \
    if (!nimbra_try_status_) {                                        \
      return ::nimbra::fail(std::move(nimbra_try_status_).error());   \
    }                                                                 \
  } while (false)
