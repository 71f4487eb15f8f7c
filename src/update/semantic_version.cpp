/*
 * Parses version text into numbers and identifiers and orders two versions by precedence. The
 * parser works from the end: it cuts off build metadata, then the pre-release, and expects three
 * numbers in what remains. It also refuses leading zeros in numeric identifiers, and the
 * comparison relies on that to order them as text.
 */
#include "update/semantic_version.h"

#include <algorithm>
#include <charconv>

namespace nimbra {
namespace {

bool is_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_identifier(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}

// Keeps empty parts, so "1..2" gives "1", "" and "2", and empty text gives one empty part. The
// callers' checks then reject stray dots.
std::vector<std::string_view> split_dots(std::string_view text) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    const size_t dot = text.find('.', start);
    parts.push_back(text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) return parts;
    start = dot + 1;
  }
}

// A numeric part: digits without a leading zero that fit 64 bits.
bool parse_number(std::string_view text, uint64_t& out) {
  if (!is_digits(text) || (text.size() > 1 && text.front() == '0')) return false;
  // from_chars reports overflow as an error: 18446744073709551615 is accepted, and one more is
  // refused.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  return error == std::errc() && end == text.data() + text.size();
}

std::strong_ordering compare_identifiers(const std::string& a, const std::string& b) {
  const bool a_numeric = is_digits(a);
  const bool b_numeric = is_digits(b);
  if (a_numeric && b_numeric) {
    // No leading zeros, so the longer number is the larger one.
    if (a.size() != b.size()) return a.size() <=> b.size();
    // Digit strings of equal length sort as text just as they do as numbers. Comparing text also
    // handles identifiers too long for 64 bits; "9" against "10" is already settled by length.
    return a.compare(b) <=> 0;
  }
  // A numeric identifier ranks below one with letters or hyphens, so 1.0.0-1 comes before
  // 1.0.0-alpha.
  if (a_numeric != b_numeric) return a_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.compare(b) <=> 0;
}

}  // namespace

std::strong_ordering SemanticVersion::operator<=>(const SemanticVersion& other) const {
  if (auto c = major <=> other.major; c != 0) return c;
  if (auto c = minor <=> other.minor; c != 0) return c;
  if (auto c = patch <=> other.patch; c != 0) return c;
  // A pre-release comes before its release.
  if (pre_release.empty() || other.pre_release.empty()) {
    // true orders above false, so 1.0.0 against 1.0.0-rc.1 gives greater, and two releases give
    // equal.
    return pre_release.empty() <=> other.pre_release.empty();
  }
  const size_t common = std::min(pre_release.size(), other.pre_release.size());
  for (size_t i = 0; i < common; ++i) {
    if (auto c = compare_identifiers(pre_release[i], other.pre_release[i]); c != 0) return c;
  }
  // When all shared identifiers match, the longer list wins: 1.0.0-alpha comes before
  // 1.0.0-alpha.1.
  return pre_release.size() <=> other.pre_release.size();
}

std::string SemanticVersion::to_string() const {
  std::string text = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  for (size_t i = 0; i < pre_release.size(); ++i) text += (i == 0 ? "-" : ".") + pre_release[i];
  if (!build.empty()) text += "+" + build;
  return text;
}

Result<SemanticVersion> parse_semantic_version(std::string_view text) {
  const std::string quoted = "\"" + std::string(text) + "\"";
  const auto invalid = [&quoted](std::string_view why) {
    return fail(quoted + " is not a semantic version (" + std::string(why) + ")");
  };
  std::string_view rest = text;
  if (!rest.empty() && rest.front() == 'v') rest.remove_prefix(1);

  SemanticVersion version;
  // The plus sign must be handled before the hyphen, because metadata may contain hyphens: in
  // "1.2.3+a-b" the hyphen does not start a pre-release.
  if (const size_t plus = rest.find('+'); plus != std::string_view::npos) {
    const std::string_view build = rest.substr(plus + 1);
    for (std::string_view part : split_dots(build)) {
      if (!is_identifier(part)) return invalid("bad build metadata");
    }
    version.build = std::string(build);
    rest = rest.substr(0, plus);
  }
  // Only the first hyphen separates; later ones belong to the identifiers, so "1.0.0-x-y" has the
  // single identifier "x-y".
  if (const size_t hyphen = rest.find('-'); hyphen != std::string_view::npos) {
    for (std::string_view part : split_dots(rest.substr(hyphen + 1))) {
      if (!is_identifier(part)) return invalid("bad pre-release identifier");
      if (is_digits(part) && part.size() > 1 && part.front() == '0') {
        return invalid("numeric pre-release identifier with a leading zero");
      }
      version.pre_release.emplace_back(part);
    }
    rest = rest.substr(0, hyphen);
  }
  const auto core = split_dots(rest);
  if (core.size() != 3) return invalid("expected major.minor.patch");
  if (!parse_number(core[0], version.major) || !parse_number(core[1], version.minor) ||
      !parse_number(core[2], version.patch)) {
    return invalid("bad version number");
  }
  return version;
}

}  // namespace nimbra
