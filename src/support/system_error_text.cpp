/*
 * Turns an errno value into Chinese text for the user: common causes get a fixed phrase, and the
 * default case gives the number together with strerror's own text.
 */
#include "support/system_error_text.h"

#include <cerrno>
#include <cstring>

namespace nimbra {

std::string system_error_reason(int error_number) {
  switch (error_number) {
    case EACCES:
    case EPERM:
      return "没有权限";
    case EROFS:
      return "所在的文件系统是只读的";
    case ENOSPC:
      return "磁盘空间不足";
    case EDQUOT:
      return "超出磁盘配额";
    case EIO:
      return "磁盘读写出错";
    case ENOENT:
      return "文件不存在";
    case ETXTBSY:
      return "文件正被使用";
    case EISDIR:
      return "同名的文件夹占用了这个位置";
    case ENOTDIR:
      return "路径中有一项不是文件夹";
    default:
      return "系统错误 " + std::to_string(error_number) + "（" + std::strerror(error_number) + "）";
  }
}

}  // namespace nimbra
