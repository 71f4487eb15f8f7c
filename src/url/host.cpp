/*
 * Sorts a host into IPv6, opaque, IPv4 or domain, in that order, and returns its serialised form.
 * Brackets are tested first, so they mean IPv6 for special and other URLs alike.
 */
#include "url/host.h"

#include "support/utf8.h"
#include "url/idna.h"
#include "url/ip_address.h"
#include "url/percent_encode.h"

namespace nimbra::url {
namespace {

bool is_forbidden_host_code_point(char32_t c) {
  switch (c) {
    case 0x00: case 0x09: case 0x0A: case 0x0D: case ' ': case '#': case '/': case ':':
    case '<': case '>': case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
      return true;
    default:
      return false;
  }
}

bool is_forbidden_domain_code_point(char32_t c) {
  // Domains also refuse "%" and control characters, which an opaque host may contain.
  return is_forbidden_host_code_point(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

std::optional<Host> parse_opaque_host(std::u32string_view input) {
  for (char32_t c : input) {
    if (is_forbidden_host_code_point(c)) return std::nullopt;
  }
  return Host{input.empty() ? HostKind::Empty : HostKind::Opaque,
              percent_encode(input, EncodeSet::C0Control)};
}

}  // namespace

std::optional<Host> parse_host(std::u32string_view input, bool is_opaque) {
  if (!input.empty() && input.front() == '[') {
    if (input.back() != ']' || input.size() < 2) return std::nullopt;
    auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return std::nullopt;
    return Host{HostKind::Ipv6, "[" + serialize_ipv6(*address) + "]"};
  }
  if (is_opaque) return parse_opaque_host(input);

  // Decoding comes first so that escaped spellings name the same host: "ex%61mple.com" becomes
  // "example.com".
  const std::u32string domain = decode_utf8(percent_decode(encode_utf8(input)));
  auto ascii_domain = domain_to_ascii(domain);
  if (!ascii_domain) return std::nullopt;
  // Must follow decoding, which can bring in forbidden characters: "%2F" has become "/" by now.
  for (char c : *ascii_domain) {
    if (is_forbidden_domain_code_point(static_cast<unsigned char>(c))) return std::nullopt;
  }
  if (ends_in_a_number(*ascii_domain)) {
    auto address = parse_ipv4(*ascii_domain);
    if (!address) return std::nullopt;
    return Host{HostKind::Ipv4, serialize_ipv4(*address)};
  }
  return Host{HostKind::Domain, std::move(*ascii_domain)};
}

}  // namespace nimbra::url
