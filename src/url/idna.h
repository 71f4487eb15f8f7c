#pragma once
// Domain to ASCII (UTS 46 through ICU) with the options the URL Standard uses for
// hosts of URLs: non-transitional, bidi and joiner checks, no STD3 rules, no DNS length
// check, hyphens anywhere.
#include <optional>
#include <string>
#include <string_view>

namespace nimbra::url {

// The ASCII form in lower case, or nothing when the name is not a valid domain (an
// empty result counts as invalid).
std::optional<std::string> domain_to_ascii(std::u32string_view domain);

}  // namespace nimbra::url
