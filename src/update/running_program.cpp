/*
 * Finds the running executable and tests whether an update could replace it, turning each obstacle
 * into a message for the user.
 */
#include "update/running_program.h"

#include <fcntl.h>
#include <unistd.h>

#include "support/own_program.h"

namespace nimbra {
namespace {

constexpr std::string_view kPackageHint = "若 Nimbra 由系统软件包安装，请通过系统的软件包管理器更新";

}  // namespace

Result<std::filesystem::path> running_program_path() {
#if defined(__linux__)
  auto program = read_own_program();
  if (!program) return fail("找不到正在运行的程序文件");
  // Once the file has been replaced or deleted, the path no longer leads to the code that is
  // running, so no path is returned.
  if (program->replaced) return fail("正在运行的程序文件已被替换或删除，请先重新启动 Nimbra");
  return program->path;
#else
  return fail("此系统不支持自动安装更新");
#endif
}

bool process_can_write(const std::filesystem::path& path) {
  // AT_EACCESS tests the effective ids; without it the real ones would be used.
  return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

Status check_program_replaceable(const std::filesystem::path& program, const WritableProbe& can_write) {
  const std::filesystem::path directory = program.parent_path();
  if (!can_write(program)) {
    return fail("当前用户无权修改程序文件 " + program.string() + "，无法安装更新；" + std::string(kPackageHint));
  }
  if (directory.empty() || !can_write(directory)) {
    return fail("当前用户无权写入程序所在的文件夹 " + directory.string() + "，无法安装更新；" +
                std::string(kPackageHint));
  }
  return {};
}

}  // namespace nimbra
