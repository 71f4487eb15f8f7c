// The basic URL parser's state machine (without the state overrides of the URL setters).
#include <cstdint>

#include "support/utf8.h"
#include "url/percent_encode.h"
#include "url/url.h"

namespace nimbra::url {
namespace {

// Lies above every Unicode code point, so decoded input cannot hold it and the states can test for
// the end like any other character.
constexpr char32_t kEof = 0xFFFFFFFF;

// Each state handles one code point per step. A state that moves the pointer back by one hands the
// same code point to the state it has just chosen.
enum class State {
  SchemeStart,
  Scheme,
  NoScheme,
  SpecialRelativeOrAuthority,
  PathOrAuthority,
  Relative,
  RelativeSlash,
  SpecialAuthoritySlashes,
  SpecialAuthorityIgnoreSlashes,
  Authority,
  Host,
  Port,
  File,
  FileSlash,
  FileHost,
  PathStart,
  Path,
  OpaquePath,
  Query,
  Fragment,
};

bool is_ascii_alpha(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }
char32_t ascii_lower(char32_t c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

bool is_c0_control_or_space(char32_t c) { return c <= 0x20; }
bool is_tab_or_newline(char32_t c) { return c == 0x09 || c == 0x0A || c == 0x0D; }

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(static_cast<unsigned char>(a[i])) != ascii_lower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// Segments arrive already percent-encoded, but the Path set leaves "%" alone, so a typed "%2E" is
// still intact here and counts as a dot.
bool is_single_dot_segment(std::string_view segment) {
  return segment == "." || equals_ignoring_ascii_case(segment, "%2e");
}

bool is_double_dot_segment(std::string_view segment) {
  return segment == ".." || equals_ignoring_ascii_case(segment, ".%2e") ||
         equals_ignoring_ascii_case(segment, "%2e.") ||
         equals_ignoring_ascii_case(segment, "%2e%2e");
}

// "C:" or "C|"; normalised only with ":".
bool is_windows_drive_letter(std::string_view text, bool normalized_only = false) {
  return text.size() == 2 && is_ascii_alpha(static_cast<unsigned char>(text[0])) &&
         (text[1] == ':' || (!normalized_only && text[1] == '|'));
}

// The letter pair must be the whole text or be followed by a delimiter: "C|/x" and "C:" match,
// "C:x" does not.
bool starts_with_windows_drive_letter(std::u32string_view text) {
  if (text.size() < 2 || !is_ascii_alpha(text[0]) || (text[1] != ':' && text[1] != '|')) {
    return false;
  }
  if (text.size() == 2) return true;
  const char32_t third = text[2];
  return third == '/' || third == '\\' || third == '?' || third == '#';
}

// std::get throws when the path is opaque, so callers must hold a segment list. A fresh Url does,
// because the list is the variant's first alternative.
std::vector<std::string>& segments_of(Url& url) {
  return std::get<std::vector<std::string>>(url.path);
}

// Drops the last segment for ".." and for relative references. A file URL whose only segment is a
// drive letter keeps it, so ".." cannot climb out of "/C:". An empty list stays empty.
void shorten_path(Url& url) {
  auto& segments = segments_of(url);
  if (url.scheme == "file" && segments.size() == 1 &&
      is_windows_drive_letter(segments.front(), /*normalized_only=*/true)) {
    return;
  }
  if (!segments.empty()) segments.pop_back();
}

// Strips leading and trailing C0 controls and spaces, then every tab and newline.
std::u32string preprocess(std::string_view input) {
  const std::u32string decoded = decode_utf8(input);
  size_t begin = 0;
  size_t end = decoded.size();
  while (begin < end && is_c0_control_or_space(decoded[begin])) ++begin;
  while (end > begin && is_c0_control_or_space(decoded[end - 1])) --end;
  std::u32string out;
  out.reserve(end - begin);
  for (size_t i = begin; i < end; ++i) {
    // Tabs and newlines vanish even in the middle of a word, so "ht", a newline and "tp:" read as
    // "http:".
    if (!is_tab_or_newline(decoded[i])) out.push_back(decoded[i]);
  }
  return out;
}

// Expects digits only, since each is converted by subtracting '0'. The range test sits inside the
// loop, so value is at most 65535 before each multiplication and cannot overflow on long input.
// "00080" gives 80 and "65536" fails; empty input would give 0, so the port state tests for that
// first.
std::optional<uint32_t> parse_port_number(std::u32string_view digits) {
  uint32_t value = 0;
  for (char32_t c : digits) {
    value = value * 10 + (c - '0');
    if (value > 65535) return std::nullopt;
  }
  return value;
}

// Holds the state of a single parse: run() moves the result out, so an instance serves one call.
// The base is borrowed and must outlive the parser; it may be null.
class Parser {
 public:
  Parser(std::u32string input, const Url* base) : input_(std::move(input)), base_(base) {}

  std::optional<Url> run() {
    const auto size = static_cast<ptrdiff_t>(input_.size());
    for (pointer_ = 0;; ++pointer_) {
      if (!step(at(pointer_))) return std::nullopt;
      if (pointer_ >= size) break;
    }
    return std::move(url_);
  }

 private:
  // Both sides of the input read as kEof, so lookahead near the end needs no bounds test of its
  // own.
  char32_t at(ptrdiff_t index) const {
    return index >= 0 && index < static_cast<ptrdiff_t>(input_.size()) ? input_[index] : kEof;
  }
  // The code point `offset` places after the current one.
  char32_t ahead(ptrdiff_t offset) const { return at(pointer_ + offset); }
  std::u32string_view rest_from_pointer() const {
    if (pointer_ >= static_cast<ptrdiff_t>(input_.size())) return {};
    return std::u32string_view(input_).substr(static_cast<size_t>(pointer_));
  }

  bool special() const { return url_.is_special(); }
  // The backslash counts only for special schemes, so url_.scheme must be set before this is
  // asked.
  bool is_path_end(char32_t c) const {
    return c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\');
  }

  // Runs the current state on `c`; false when the input is not a valid URL.
  bool step(char32_t c) {
    switch (state_) {
      case State::SchemeStart:
        if (is_ascii_alpha(c)) {
          buffer_.push_back(ascii_lower(c));
          state_ = State::Scheme;
        } else {
          state_ = State::NoScheme;
          // Cancels the loop's increment, so the next state reads this same code point. The other
          // single decrements in this function work the same way.
          --pointer_;
        }
        return true;

      case State::Scheme:
        if (is_ascii_alpha(c) || is_ascii_digit(c) || c == '+' || c == '-' || c == '.') {
          buffer_.push_back(ascii_lower(c));
        } else if (c == ':') {
          // Must be stored before the branches below, because special() looks at url_.scheme.
          url_.scheme = encode_utf8(buffer_);
          buffer_.clear();
          if (url_.scheme == "file") {
            state_ = State::File;
          } else if (special() && base_ != nullptr && base_->scheme == url_.scheme) {
            state_ = State::SpecialRelativeOrAuthority;
          } else if (special()) {
            state_ = State::SpecialAuthoritySlashes;
          } else if (ahead(1) == '/') {
            state_ = State::PathOrAuthority;
            ++pointer_;
          } else {
            // Switches the variant to its string alternative, which the opaque path state fetches
            // with std::get.
            url_.path = std::string();
            state_ = State::OpaquePath;
          }
        } else {
          // Not a scheme after all: start over as a relative reference.
          buffer_.clear();
          state_ = State::NoScheme;
          // The loop's increment turns this into 0, so the whole input is read again from its
          // first code point.
          pointer_ = -1;
        }
        return true;

      case State::NoScheme:
        // A relative reference needs a base, and a base with an opaque path has no segments to
        // resolve against, so it accepts nothing but a fragment.
        if (base_ == nullptr || (base_->has_opaque_path() && c != '#')) return false;
        if (base_->has_opaque_path()) {
          url_.scheme = base_->scheme;
          url_.path = base_->path;
          url_.query = base_->query;
          url_.fragment = std::string();
          state_ = State::Fragment;
        } else {
          state_ = base_->scheme != "file" ? State::Relative : State::File;
          --pointer_;
        }
        return true;

      case State::SpecialRelativeOrAuthority:
        if (c == '/' && ahead(1) == '/') {
          state_ = State::SpecialAuthorityIgnoreSlashes;
          ++pointer_;
        } else {
          state_ = State::Relative;
          --pointer_;
        }
        return true;

      case State::PathOrAuthority:
        if (c == '/') {
          state_ = State::Authority;
        } else {
          state_ = State::Path;
          --pointer_;
        }
        return true;

      case State::Relative:
        // Set first because the backslash test on the next line depends on the scheme.
        url_.scheme = base_->scheme;
        if (c == '/' || (special() && c == '\\')) {
          state_ = State::RelativeSlash;
          return true;
        }
        // Start from a copy of the base, then let the code point decide what is replaced. The
        // fragment is not copied, so an empty reference gives the base without its fragment.
        url_.username = base_->username;
        url_.password = base_->password;
        url_.host = base_->host;
        url_.port = base_->port;
        url_.path = base_->path;
        url_.query = base_->query;
        if (c == '?') {
          url_.query = std::string();
          state_ = State::Query;
        } else if (c == '#') {
          url_.fragment = std::string();
          state_ = State::Fragment;
        } else if (c != kEof) {
          url_.query.reset();
          // The new text replaces the base's last segment: "c" against "/a/b?q" becomes "/a/c",
          // with the old query dropped just above.
          shorten_path(url_);
          state_ = State::Path;
          --pointer_;
        }
        return true;

      case State::RelativeSlash:
        if (special() && (c == '/' || c == '\\')) {
          state_ = State::SpecialAuthorityIgnoreSlashes;
        } else if (c == '/') {
          state_ = State::Authority;
        } else {
          // One slash keeps the base's authority but not its path, so "/x" replaces the path from
          // the root. Two slashes go to the branches above and take only the scheme from the base.
          url_.username = base_->username;
          url_.password = base_->password;
          url_.host = base_->host;
          url_.port = base_->port;
          state_ = State::Path;
          --pointer_;
        }
        return true;

      case State::SpecialAuthoritySlashes:
        if (c == '/' && ahead(1) == '/') {
          ++pointer_;
        } else {
          --pointer_;
        }
        state_ = State::SpecialAuthorityIgnoreSlashes;
        return true;

      case State::SpecialAuthorityIgnoreSlashes:
        if (c != '/' && c != '\\') {
          state_ = State::Authority;
          --pointer_;
        }
        return true;

      // Collects text up to the end of the authority, because only a later "@" shows whether it
      // was credentials or a host. Text before an "@" goes to the username and password; the rest
      // is read a second time by the host state.
      case State::Authority:
        if (c == '@') {
          if (at_sign_seen_) buffer_.insert(0, U"%40");
          at_sign_seen_ = true;
          for (char32_t code_point : buffer_) {
            // Only the first ":" separates username from password; later ones are data, so
            // "u:p:q@" gives the password "p%3Aq".
            if (code_point == ':' && !password_token_seen_) {
              password_token_seen_ = true;
              continue;
            }
            append_percent_encoded(password_token_seen_ ? url_.password : url_.username,
                                   code_point, EncodeSet::Userinfo);
          }
          buffer_.clear();
        } else if (is_path_end(c)) {
          if (at_sign_seen_ && buffer_.empty()) return false;  // "http://user@/"
          pointer_ -= static_cast<ptrdiff_t>(buffer_.size()) + 1;
          buffer_.clear();
          state_ = State::Host;
        } else {
          buffer_.push_back(c);
        }
        return true;

      case State::Host:
        // A colon inside brackets is part of an IPv6 address; in "[::1]:80" only the one after "]"
        // starts the port.
        if (c == ':' && !inside_brackets_) {
          if (buffer_.empty()) return false;
          auto host = parse_host(buffer_, !special());
          if (!host) return false;
          url_.host = std::move(*host);
          buffer_.clear();
          state_ = State::Port;
        } else if (is_path_end(c)) {
          --pointer_;
          // Special schemes need a host here. For other schemes an empty buffer goes on to
          // parse_host.
          if (special() && buffer_.empty()) return false;
          auto host = parse_host(buffer_, !special());
          if (!host) return false;
          url_.host = std::move(*host);
          buffer_.clear();
          state_ = State::PathStart;
        } else {
          if (c == '[') inside_brackets_ = true;
          if (c == ']') inside_brackets_ = false;
          buffer_.push_back(c);
        }
        return true;

      case State::Port:
        if (is_ascii_digit(c)) {
          buffer_.push_back(c);
        } else if (is_path_end(c)) {
          if (!buffer_.empty()) {
            auto port = parse_port_number(buffer_);
            if (!port) return false;
            if (*port == default_port(url_.scheme)) {
              url_.port.reset();
            } else {
              url_.port = static_cast<uint16_t>(*port);
            }
            buffer_.clear();
          }
          state_ = State::PathStart;
          --pointer_;
        } else {
          return false;
        }
        return true;

      case State::File:
        url_.scheme = "file";
        // Present rather than absent: the serializer writes "//" whenever a host is set, so file
        // URLs keep their slashes.
        url_.host = Host{};
        if (c == '/' || c == '\\') {
          state_ = State::FileSlash;
        } else if (base_ != nullptr && base_->scheme == "file") {
          url_.host = base_->host;
          url_.path = base_->path;
          url_.query = base_->query;
          if (c == '?') {
            url_.query = std::string();
            state_ = State::Query;
          } else if (c == '#') {
            url_.fragment = std::string();
            state_ = State::Fragment;
          } else if (c != kEof) {
            url_.query.reset();
            if (!starts_with_windows_drive_letter(rest_from_pointer())) {
              shorten_path(url_);
            } else {
              segments_of(url_).clear();
            }
            state_ = State::Path;
            --pointer_;
          }
        } else {
          state_ = State::Path;
          --pointer_;
        }
        return true;

      case State::FileSlash:
        if (c == '/' || c == '\\') {
          state_ = State::FileHost;
        } else {
          if (base_ != nullptr && base_->scheme == "file") {
            url_.host = base_->host;
            if (!starts_with_windows_drive_letter(rest_from_pointer()) &&
                !base_->has_opaque_path()) {
              const auto& base_segments = std::get<std::vector<std::string>>(base_->path);
              if (!base_segments.empty() &&
                  is_windows_drive_letter(base_segments.front(), /*normalized_only=*/true)) {
                segments_of(url_).push_back(base_segments.front());
              }
            }
          }
          state_ = State::Path;
          --pointer_;
        }
        return true;

      case State::FileHost:
        if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
          --pointer_;
          if (buffer_.size() == 2 && is_ascii_alpha(buffer_[0]) &&
              (buffer_[1] == ':' || buffer_[1] == '|')) {
            // "file://C:/": the drive letter is the path's first segment, not a host;
            // the buffer goes on into the path state.
            state_ = State::Path;
          } else if (buffer_.empty()) {
            url_.host = Host{};
            state_ = State::PathStart;
          } else {
            auto host = parse_host(buffer_, !special());
            if (!host) return false;
            if (host->text == "localhost") host = Host{};
            url_.host = std::move(*host);
            buffer_.clear();
            state_ = State::PathStart;
          }
        } else {
          buffer_.push_back(c);
        }
        return true;

      case State::PathStart:
        if (special()) {
          state_ = State::Path;
          if (c != '/' && c != '\\') --pointer_;
        } else if (c == '?') {
          url_.query = std::string();
          state_ = State::Query;
        } else if (c == '#') {
          url_.fragment = std::string();
          state_ = State::Fragment;
        } else if (c != kEof) {
          state_ = State::Path;
          if (c != '/') --pointer_;
        }
        return true;

      case State::Path:
        // Has to run before the segment is examined, since a drive letter left by the file host
        // state is still in the other buffer.
        flush_quirk_buffer();
        if (is_path_end(c)) {
          const bool slash = c == '/' || (special() && c == '\\');
          auto& segments = segments_of(url_);
          if (is_double_dot_segment(path_buffer_)) {
            shorten_path(url_);
            // With no slash after the dots, an empty segment keeps the trailing slash: "/a/b/.."
            // becomes "/a/". When a slash follows, the next segment supplies it.
            if (!slash) segments.emplace_back();
          } else if (is_single_dot_segment(path_buffer_)) {
            if (!slash) segments.emplace_back();
          } else {
            if (url_.scheme == "file" && segments.empty() &&
                is_windows_drive_letter(path_buffer_)) {
              // Only the first segment of a file URL is normalised, so "C|" is stored as "C:" and
              // shorten_path can recognise it later.
              path_buffer_[1] = ':';
            }
            // Empty segments are kept too, so "/a//b" retains its double slash.
            segments.push_back(path_buffer_);
          }
          path_buffer_.clear();
          if (c == '?') {
            url_.query = std::string();
            state_ = State::Query;
          } else if (c == '#') {
            url_.fragment = std::string();
            state_ = State::Fragment;
          }
        } else {
          append_percent_encoded(path_buffer_, c, EncodeSet::Path);
        }
        return true;

      case State::OpaquePath: {
        auto& opaque = std::get<std::string>(url_.path);
        if (c == '?') {
          url_.query = std::string();
          state_ = State::Query;
        } else if (c == '#') {
          url_.fragment = std::string();
          state_ = State::Fragment;
        } else if (c == ' ' && (ahead(1) == '?' || ahead(1) == '#')) {
          // A space right before the query or fragment would be lost if they were removed.
          opaque += "%20";
        } else if (c != kEof) {
          append_percent_encoded(opaque, c, EncodeSet::C0Control);
        }
        return true;
      }

      case State::Query:
        if (c == '#' || c == kEof) {
          // The whole query is encoded at once when it ends. Each transition into this state
          // assigns an empty string first, so the optional can be dereferenced; the fragment state
          // relies on the same rule.
          url_.query->append(
              percent_encode(buffer_, special() ? EncodeSet::SpecialQuery : EncodeSet::Query));
          buffer_.clear();
          if (c == '#') {
            url_.fragment = std::string();
            state_ = State::Fragment;
          }
        } else {
          buffer_.push_back(c);
        }
        return true;

      case State::Fragment:
        if (c != kEof) append_percent_encoded(*url_.fragment, c, EncodeSet::Fragment);
        return true;
    }
    return false;
  }

  // The drive letter that the file host state leaves in the buffer ("file://C|/") starts
  // the first path segment.
  void flush_quirk_buffer() {
    if (buffer_.empty()) return;
    // The path buffer is still empty at this point, so nothing is lost by overwriting it. Clearing
    // the other buffer makes later calls do nothing.
    path_buffer_ = encode_utf8(buffer_);
    buffer_.clear();
  }

  std::u32string input_;
  // May be null. The relative states dereference it unchecked because they are entered only after
  // a null test.
  const Url* base_;
  Url url_;
  State state_ = State::SchemeStart;
  // Signed, because restarting as a relative reference sets it to -1.
  ptrdiff_t pointer_ = 0;
  std::u32string buffer_;    // code points of the scheme, authority, host, port or query
  std::string path_buffer_;  // the path segment being read, already percent-encoded
  // Stays set for the rest of the authority: it marks later "@" signs as data and makes an empty
  // host after credentials an error.
  bool at_sign_seen_ = false;
  bool inside_brackets_ = false;
  bool password_token_seen_ = false;
};

}  // namespace

std::optional<Url> parse(std::string_view input, const Url* base) {
  return Parser(preprocess(input), base).run();
}

}  // namespace nimbra::url
