#pragma once
// The rules every text passes before it reaches the application data: the same rule when
// a command changes data and when the document is cleaned at start-up.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "support/result.h"

namespace nimbra {

inline constexpr std::string_view kTitleLengthMessage = "标题长度必须为 1 到 512 个字符";
inline constexpr std::string_view kCategoryNameLengthMessage = "分类名长度必须为 1 到 64 个字符";
inline constexpr size_t kTitleMaxLength = 512;
inline constexpr size_t kCategoryNameMaxLength = 64;
inline constexpr std::string_view kBookmarkNoun = "收藏";
inline constexpr std::string_view kCategoryNoun = "收藏分类";

inline constexpr std::string_view kTextControlMessage = "文本不能包含控制字符";
inline constexpr std::string_view kShortcutLengthMessage = "快捷键长度必须为 1 到 128 个字符";
inline constexpr std::string_view kShortcutControlMessage = "快捷键不能包含控制字符";
inline constexpr size_t kShortcutMaxLength = 128;
inline constexpr std::string_view kUrlLengthMessage = "网址长度无效";
inline constexpr std::string_view kUrlFormatMessage = "网址格式无效";
inline constexpr std::string_view kUrlSchemeMessage = "仅支持 HTTP 或 HTTPS 网址";
inline constexpr size_t kUrlMaxBytes = 4096;
inline constexpr std::string_view kRecordIdMessage = "记录 ID 无效";
inline constexpr size_t kRecordIdMaxLength = 64;

// Texts are UTF-8; a malformed sequence counts as one U+FFFD and is returned as such.

// Trims Unicode white space; fails with `length_message` when empty or longer than
// `max_length` code points, or with the control-character message.
Result<std::string> validate_text(std::string_view text, size_t max_length,
                                  std::string_view length_message);
Result<std::string> validate_title(std::string_view text);          // 512
Result<std::string> validate_category_name(std::string_view text);  // 64

Result<std::string> validate_shortcut(std::string_view text);

// The serialised form of an absolute http or https URL with a host.
Result<std::string> validate_url(std::string_view text);

// The id unchanged: 1 to 64 of [0-9A-Za-z_-].
Result<std::string> validate_record_id(std::string_view id);

// `position` when it is at most `count` ("at the end" when equal).
Result<uint32_t> check_position(uint32_t position, uint32_t count, std::string_view noun);

// The page's scheme, user information, host and port with the path "/favicon.ico";
// nothing when the page URL is not an http or https URL with a host.
std::optional<std::string> derive_favicon_url(std::string_view page_url);

}  // namespace nimbra
