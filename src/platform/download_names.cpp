/*
 * Picks the folder, the name and finally a free path for a download. The name is cleaned before it
 * is joined to the folder, and the free path is found by trying numbered variants in turn.
 */
#include "platform/download_names.h"

#include <system_error>

namespace nimbra {

std::filesystem::path download_directory(const std::optional<std::filesystem::path>& desktop_download_dir,
                                         const std::filesystem::path& home) {
  if (desktop_download_dir && !desktop_download_dir->empty() && desktop_download_dir->is_absolute()) {
    std::error_code error;
    // equivalent() recognises the home folder through links but fails when a path is missing; the
    // text comparison then decides. Appending "" makes "/home/u" and "/home/u/" equal.
    if (!std::filesystem::equivalent(*desktop_download_dir, home, error) &&
        (*desktop_download_dir / "").lexically_normal() != (home / "").lexically_normal()) {
      return *desktop_download_dir;
    }
  }
  return home / "Downloads";
}

std::string safe_download_name(std::string_view suggested) {
  // Only the last path component: a name never picks the folder.
  const size_t slash = suggested.find_last_of("/\\");
  if (slash != std::string_view::npos) suggested.remove_prefix(slash + 1);
  std::string name;
  // Unsigned, since a UTF-8 byte of 0x80 or more could be negative as a plain char and be dropped
  // as a control character.
  for (unsigned char c : suggested) {
    if (c < 0x20 || c == 0x7f) continue;
    name.push_back(static_cast<char>(c));
  }
  // No hidden files, no "." or "..".
  const size_t first = name.find_first_not_of(". ");
  name = first == std::string::npos ? std::string() : name.substr(first);
  while (!name.empty() && (name.back() == ' ' || name.back() == '.')) name.pop_back();
  constexpr size_t kMaxBytes = 200;
  if (name.size() > kMaxBytes) {
    // name[cut] is the first byte to go. If a three-byte character fills bytes 198 to 200, the cut
    // steps back to 198 and drops it whole.
    size_t cut = kMaxBytes;
    // Back to the start of a UTF-8 character.
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    name.resize(cut);
  }
  return name.empty() ? std::string("download") : name;
}

Result<std::filesystem::path> unused_download_path(const std::filesystem::path& directory,
                                                   const std::string& name) {
  // "archive.tar.gz" keeps its whole extension together: "archive (1).tar.gz".
  std::string stem = name;
  std::string extension;
  // A leading dot does not start an extension, and a name without a dot gets its number at the
  // end.
  if (const size_t dot = name.find('.'); dot != std::string::npos && dot > 0) {
    stem = name.substr(0, dot);
    extension = name.substr(dot);
  }
  for (int n = 0; n < 10000; ++n) {
    std::filesystem::path candidate =
        directory / (n == 0 ? name : stem + " (" + std::to_string(n) + ")" + extension);
    std::error_code error;
    // The link itself is looked at, not its target, so a dangling link counts as taken.
    if (!std::filesystem::exists(std::filesystem::symlink_status(candidate, error))) {
      // A status that could not be read also ends up here as not existing; only a missing file
      // makes the name free.
      if (error && error != std::errc::no_such_file_or_directory) return fail("无法检查下载位置：" + error.message());
      return candidate;
    }
  }
  return fail("下载目录中同名文件过多");
}

}  // namespace nimbra
