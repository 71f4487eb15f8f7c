#pragma once
// Hosts of URLs: parsing the text between the authority's "@" and its port, and the
// serialised form kept in a URL record.
#include <optional>
#include <string>
#include <string_view>

namespace nimbra::url {

enum class HostKind {
  Domain,  // ASCII, lower case, after domain to ASCII
  Ipv4,
  Ipv6,
  Opaque,  // the host of a non-special URL, percent-encoded as written
  Empty,   // "file:///", "non-special://"
};

struct Host {
  HostKind kind = HostKind::Empty;
  // The serialisation: the domain, dotted decimal, "[" compressed IPv6 "]", or the
  // opaque text; empty for an empty host.
  std::string text;

  bool operator==(const Host&) const = default;
};

// `is_opaque`: the URL is not special, so a name is kept as written (percent-encoded)
// instead of going through domain to ASCII. Nothing when the input is not a valid host.
// The input must not be empty unless `is_opaque`.
std::optional<Host> parse_host(std::u32string_view input, bool is_opaque);

}  // namespace nimbra::url
