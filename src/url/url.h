#pragma once
// URL records as the WHATWG URL Standard defines them: the basic URL parser, the
// serializer and the getters of the URL API.
//
// Input is UTF-8. Malformed UTF-8 is read the way a browser's encoder would hand it over:
// every malformed sequence becomes U+FFFD (and so "%EF%BF%BD" wherever it is encoded).
// Every part of a parsed URL is ASCII: non-ASCII is percent-encoded or, in domains,
// converted to Punycode.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "url/host.h"

namespace nimbra::url {

struct Url {
  std::string scheme;  // lower case, without ":"
  std::string username;
  std::string password;
  std::optional<Host> host;
  std::optional<uint16_t> port;  // never the scheme's default port
  // Either a list of segments (each percent-encoded, joined with "/") or an opaque path
  // ("mailto:x@y" has the opaque path "x@y").
  std::variant<std::vector<std::string>, std::string> path;
  std::optional<std::string> query;     // without "?"
  std::optional<std::string> fragment;  // without "#"

  bool is_special() const;
  bool has_opaque_path() const;
  bool has_credentials() const;

  // The URL serializer.
  std::string serialize(bool exclude_fragment = false) const;

  // The getters of the URL API.
  std::string href() const { return serialize(); }
  std::string protocol() const;  // scheme + ":"
  std::string host_and_port() const;  // the `host` getter
  std::string hostname() const;
  std::string port_text() const;  // the `port` getter
  std::string pathname() const;
  std::string search() const;  // "" or "?" + query
  std::string hash() const;    // "" or "#" + fragment
  // The serialised origin: "scheme://host[:port]" for http, https, ws, wss and ftp
  // (and blob URLs wrapping an http or https URL), otherwise "null".
  std::string origin() const;

  bool operator==(const Url&) const = default;
};

// The basic URL parser. With `base`, relative references are resolved against it;
// without, the input must be an absolute URL. Nothing when the input is not a valid URL.
std::optional<Url> parse(std::string_view input, const Url* base = nullptr);

// http, https, ws, wss, ftp and file.
bool is_special_scheme(std::string_view scheme);
std::optional<uint16_t> default_port(std::string_view scheme);

}  // namespace nimbra::url
