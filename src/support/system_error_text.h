#pragma once
// The reason of a failed system call, in words the user understands.
#include <string>

namespace nimbra {

// "没有权限", "磁盘空间不足", ...; an uncommon error names its number and the system's text.
std::string system_error_reason(int error_number);

}  // namespace nimbra
