#pragma once
// A downloaded package waiting beside the program it is to replace. It lives in the same
// directory so the final rename is atomic; until then the program is untouched, and a
// package that is never installed is removed.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>

#include "support/result.h"

namespace nimbra {

class StagedPackage {
 public:
  // A new, empty file only this user can read, beside `target`.
  static Result<StagedPackage> create_beside(const std::filesystem::path& target);

  StagedPackage(StagedPackage&& other) noexcept;
  StagedPackage& operator=(StagedPackage&&) = delete;
  StagedPackage(const StagedPackage&) = delete;
  ~StagedPackage();

  Status append(std::string_view bytes);
  uint64_t size() const { return size_; }
  const std::filesystem::path& path() const { return path_; }

  // Flushes to disk, then passes the file's contents as stored, in pieces, to `read`.
  Status read_back(const std::function<void(std::string_view)>& read);

  // Gives the file the target's permissions and renames it over the target, then syncs
  // the directory. On failure the target is as it was.
  Status replace_target();

 private:
  StagedPackage(std::filesystem::path target, std::filesystem::path path, int fd);

  std::filesystem::path target_;
  std::filesystem::path path_;
  int fd_ = -1;
  uint64_t size_ = 0;
  bool installed_ = false;
};

}  // namespace nimbra
