#pragma once
// The update endpoint may name the running version, target, architecture and bundle kind
// as "{{current_version}}", "{{target}}", "{{arch}}" and "{{bundle_type}}"; a URL parser
// turns the braces into "%7B%7B...%7D%7D", so that form is replaced too.
#include <string>
#include <string_view>

#include "update/update_target.h"

namespace nimbra {

std::string fill_endpoint_placeholders(std::string_view endpoint, std::string_view current_version,
                                       const UpdateTarget& target);

}  // namespace nimbra
