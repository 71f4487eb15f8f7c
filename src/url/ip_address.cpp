/*
 * Parses and serialises IPv4 and IPv6 addresses as URLs write them. For IPv4, ends_in_a_number
 * decides whether a name has to be an address at all, and parse_ipv4 then accepts one to four
 * decimal, octal or hexadecimal parts. The IPv6 parser fills eight 16-bit pieces from left to
 * right and moves those after "::" to the end once the input is used up. The serialisers write one
 * canonical spelling.
 */
#include "url/ip_address.h"

#include <vector>

namespace nimbra::url {
namespace {

// Large enough to tell "too big" apart from every valid part without overflowing.
constexpr uint64_t kNumberCeiling = uint64_t{1} << 40;

// Keeps empty parts, so "1.2." gives "1", "2" and "". The result has at least one part even for
// empty text, which lets callers use back().
std::vector<std::string_view> split_on_dots(std::string_view text) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    const size_t dot = text.find('.', start);
    if (dot == text.npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, dot - start));
    start = dot + 1;
  }
}

int digit_value(char32_t c, int radix) {
  int value = -1;
  if (c >= '0' && c <= '9') value = static_cast<int>(c - '0');
  else if (c >= 'a' && c <= 'f') value = static_cast<int>(c - 'a') + 10;
  else if (c >= 'A' && c <= 'F') value = static_cast<int>(c - 'A') + 10;
  // Digits too large for the radix fail as well: "8" gives -1 in octal and "a" gives -1 in
  // decimal.
  return value < radix ? value : -1;
}

// "0x10" is 16 and "010" is 8. A lone "0" is too short for the octal branch and stays decimal,
// while "0x" with nothing after it is 0.
std::optional<uint64_t> parse_ipv4_number(std::string_view input) {
  if (input.empty()) return std::nullopt;
  int radix = 10;
  if (input.size() >= 2 && (input.starts_with("0x") || input.starts_with("0X"))) {
    input.remove_prefix(2);
    radix = 16;
  } else if (input.size() >= 2 && input.front() == '0') {
    input.remove_prefix(1);
    radix = 8;
  }
  uint64_t value = 0;
  for (char c : input) {
    const int digit = digit_value(static_cast<unsigned char>(c), radix);
    if (digit < 0) return std::nullopt;
    value = value * radix + digit;
    // Clamping prevents overflow on long input, and the clamped value still exceeds each range
    // limit in parse_ipv4.
    if (value > kNumberCeiling) value = kNumberCeiling;
  }
  return value;
}

bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }

}  // namespace

bool ends_in_a_number(std::string_view ascii_domain) {
  auto parts = split_on_dots(ascii_domain);
  // One trailing dot is ignored, as in "1.2.3.4."; an empty name is no number.
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  const std::string_view last = parts.back();
  // "09" is not valid octal, yet it counts as a number here, so parse_ipv4 goes on to refuse it
  // and the host fails.
  if (!last.empty() && last.find_first_not_of("0123456789") == last.npos) return true;
  return parse_ipv4_number(last).has_value();
}

std::optional<uint32_t> parse_ipv4(std::string_view ascii_domain) {
  auto parts = split_on_dots(ascii_domain);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return std::nullopt;
  std::vector<uint64_t> numbers;
  for (std::string_view part : parts) {
    auto number = parse_ipv4_number(part);
    if (!number) return std::nullopt;
    numbers.push_back(*number);
  }
  for (size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return std::nullopt;
  }
  // The last part fills all the bytes the others leave: below 2^24 with two parts, below 256 with
  // four. The limit of four parts above keeps the shift in range.
  const uint64_t last_limit = uint64_t{1} << (8 * (5 - numbers.size()));
  if (numbers.back() >= last_limit) return std::nullopt;
  uint64_t address = numbers.back();
  // For "127.1" this adds 127 << 24 to 1, which is 127.0.0.1.
  for (size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  return static_cast<uint32_t>(address);
}

std::string serialize_ipv4(uint32_t address) {
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    out += std::to_string((address >> shift) & 0xFF);
    if (shift != 0) out.push_back('.');
  }
  return out;
}

std::optional<Ipv6Address> parse_ipv6(std::u32string_view input) {
  Ipv6Address address{};
  size_t piece_index = 0;
  std::optional<size_t> compress;
  size_t pointer = 0;
  // Reading past the end yields a value above all Unicode code points, so lookahead needs no
  // bounds checks.
  auto at = [&](size_t i) -> char32_t { return i < input.size() ? input[i] : 0xFFFFFFFF; };
  constexpr char32_t kEnd = 0xFFFFFFFF;

  if (at(pointer) == ':') {
    if (at(pointer + 1) != ':') return std::nullopt;
    pointer += 2;
    // "::" takes up one piece itself, and compress holds the index of the piece after it.
    compress = ++piece_index;
  }
  while (at(pointer) != kEnd) {
    if (piece_index == 8) return std::nullopt;
    // The colon ending the previous piece is already consumed, so a colon here completes "::". A
    // second one would be ambiguous and fails.
    if (at(pointer) == ':') {
      if (compress) return std::nullopt;
      ++pointer;
      compress = ++piece_index;
      continue;
    }
    uint32_t value = 0;
    size_t length = 0;
    while (length < 4 && digit_value(at(pointer), 16) >= 0) {
      value = value * 16 + static_cast<uint32_t>(digit_value(at(pointer), 16));
      ++pointer;
      ++length;
    }
    if (at(pointer) == '.') {
      // An IPv4 address in the last two pieces.
      if (length == 0) return std::nullopt;
      // Steps back over the digits just read as hexadecimal, to read them again as decimal.
      pointer -= length;
      // The IPv4 part needs two pieces, so it can start at piece 6 at the latest.
      if (piece_index > 6) return std::nullopt;
      int numbers_seen = 0;
      while (at(pointer) != kEnd) {
        std::optional<uint32_t> ipv4_piece;
        if (numbers_seen > 0) {
          if (at(pointer) == '.' && numbers_seen < 4) ++pointer;
          else return std::nullopt;
        }
        if (!is_ascii_digit(at(pointer))) return std::nullopt;
        while (is_ascii_digit(at(pointer))) {
          const uint32_t number = at(pointer) - '0';
          if (!ipv4_piece) ipv4_piece = number;
          else if (*ipv4_piece == 0) return std::nullopt;  // no leading zeros
          else ipv4_piece = *ipv4_piece * 10 + number;
          // Checked after each digit, so the number cannot overflow however long the input is.
          if (*ipv4_piece > 255) return std::nullopt;
          ++pointer;
        }
        // Two numbers share one piece: "1.2" gives 0x0102. That is why the index advances only
        // after the second and fourth.
        address[piece_index] = static_cast<uint16_t>(address[piece_index] * 0x100 + *ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
      }
      if (numbers_seen != 4) return std::nullopt;
      break;
    }
    if (at(pointer) == ':') {
      ++pointer;
      // Rejects a single colon at the end, as in "1:"; "1::" passes because another colon follows.
      if (at(pointer) == kEnd) return std::nullopt;
    } else if (at(pointer) != kEnd) {
      return std::nullopt;
    }
    address[piece_index] = static_cast<uint16_t>(value);
    ++piece_index;
  }
  // Moves the pieces after "::" to the end and leaves zeros in the gap. For "::1", compress is 1
  // and piece_index 2, so one swap takes the 1 from piece 1 to piece 7.
  if (compress) {
    size_t swaps = piece_index - *compress;
    piece_index = 7;
    while (piece_index != 0 && swaps > 0) {
      std::swap(address[piece_index], address[*compress + swaps - 1]);
      --piece_index;
      --swaps;
    }
  } else if (piece_index != 8) {
    return std::nullopt;
  }
  return address;
}

std::string serialize_ipv6(const Ipv6Address& address) {
  // The first longest run of zero pieces longer than one.
  std::optional<size_t> compress;
  // Starting at 1 leaves a single zero piece uncompressed, and the strict comparison below keeps
  // the first of equally long runs.
  size_t best_length = 1;
  for (size_t i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < 8 && address[end] == 0) ++end;
    if (end - i > best_length) {
      best_length = end - i;
      compress = i;
    }
    i = end;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  bool ignore_zero = false;
  for (size_t i = 0; i < 8; ++i) {
    if (ignore_zero && address[i] == 0) continue;
    ignore_zero = false;
    if (compress == i) {
      // After an earlier piece its own colon is already written, so one more makes "::"; at the
      // start both are needed.
      out += i == 0 ? "::" : ":";
      ignore_zero = true;
      continue;
    }
    const uint16_t piece = address[i];
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
      const int nibble = (piece >> shift) & 0xF;
      // Skips leading zeros, but the last digit is written regardless, so a zero piece prints as
      // "0".
      if (nibble != 0 || started || shift == 0) {
        out.push_back(kHex[nibble]);
        started = true;
      }
    }
    if (i != 7) out.push_back(':');
  }
  return out;
}

}  // namespace nimbra::url
