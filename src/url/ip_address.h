#pragma once
// IPv4 and IPv6 addresses as the URL Standard reads and writes them.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nimbra::url {

using Ipv6Address = std::array<uint16_t, 8>;

// True when the last dot-separated label (ignoring one trailing dot) is all decimal
// digits or a valid IPv4 number such as "0x1f": such a host must parse as IPv4.
bool ends_in_a_number(std::string_view ascii_domain);

// Up to four parts, each decimal, octal ("0" prefix) or hex ("0x" prefix); the last part
// fills the remaining bytes ("1.65535" is 1.0.255.255).
std::optional<uint32_t> parse_ipv4(std::string_view ascii_domain);
std::string serialize_ipv4(uint32_t address);

// The text between the brackets, with "::" compression and a trailing dotted quad.
std::optional<Ipv6Address> parse_ipv6(std::u32string_view input);
// Lower-case hex pieces; the first longest run of two or more zero pieces becomes "::".
std::string serialize_ipv6(const Ipv6Address& address);

}  // namespace nimbra::url
