// The file's bytes straight from the records: the pretty form to_pretty_json gives
// to_json(snapshot), byte for byte, without building that JSON tree first (building and
// walking the tree cost several times the write itself on every change).
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "storage/app_data_model.h"
#include "support/utf8.h"

namespace nimbra {
namespace {

class PrettyWriter {
 public:
  explicit PrettyWriter(std::string& out) : out_(out) {}

  void open(char bracket) {
    out_ += bracket;
    ++depth_;
    first_ = true;
  }
  void close(char bracket) {
    --depth_;
    // An empty array or object stays on one line: "[]".
    if (!first_) {
      out_ += '\n';
      indent();
    }
    out_ += bracket;
    first_ = false;
  }
  // The next element of an array.
  void element() { next_line(); }
  void key(std::string_view name) {
    next_line();
    out_ += '"';
    out_ += name;  // the document's own keys need no escaping
    out_ += "\": ";
  }

  void string(std::string_view text) {
    out_ += '"';
    // Runs of characters that need no escape go out in one append; eight bytes of which
    // none needs one are passed at a time.
    size_t run = 0;
    for (size_t i = 0; i < text.size(); ++i) {
      while (text.size() - i >= 8 && !any_needs_escape(text.data() + i)) i += 8;
      if (i == text.size()) break;
      const char c = text[i];
      if (c != '"' && c != '\\' && static_cast<unsigned char>(c) >= 0x20) continue;
      out_.append(text.substr(run, i - run));
      run = i + 1;
      switch (c) {
        case '"': out_ += "\\\""; break;
        case '\\': out_ += "\\\\"; break;
        case '\b': out_ += "\\b"; break;
        case '\f': out_ += "\\f"; break;
        case '\n': out_ += "\\n"; break;
        case '\r': out_ += "\\r"; break;
        case '\t': out_ += "\\t"; break;
        default: {
          static constexpr char kHex[] = "0123456789abcdef";
          out_ += "\\u00";
          out_ += kHex[(c >> 4) & 0xF];
          out_ += kHex[c & 0xF];
        }
      }
    }
    out_.append(text.substr(run));
    out_ += '"';
  }
  void optional_string(const std::optional<std::string>& text) {
    if (text) {
      string(*text);
    } else {
      out_ += "null";
    }
  }
  void number(uint64_t value) { out_ += std::to_string(value); }
  void boolean(bool value) { out_ += value ? "true" : "false"; }

 private:
  // Whether any of the eight bytes at `bytes` is a quote, a backslash or below 0x20. A
  // zero byte of x ^ pattern marks a match; the test may report one where there is none
  // (the byte is then looked at alone), never miss one.
  static bool any_needs_escape(const char* bytes) {
    constexpr uint64_t kOnes = 0x0101010101010101ULL;
    constexpr uint64_t kHighs = 0x8080808080808080ULL;
    uint64_t word;
    std::memcpy(&word, bytes, 8);
    auto has_zero_byte = [](uint64_t x) { return ((x - kOnes) & ~x & kHighs) != 0; };
    const bool control = ((word - 0x20 * kOnes) & ~word & kHighs) != 0;
    return control || has_zero_byte(word ^ ('"' * kOnes)) || has_zero_byte(word ^ ('\\' * kOnes));
  }

  void next_line() {
    if (!first_) out_ += ',';
    out_ += '\n';
    indent();
    first_ = false;
  }
  void indent() { out_.append(2 * depth_, ' '); }

  std::string& out_;
  size_t depth_ = 0;
  bool first_ = true;
};

void write(PrettyWriter& w, const Bookmark& bookmark) {
  w.open('{');
  w.key("id"); w.string(bookmark.id);
  w.key("url"); w.string(bookmark.url);
  w.key("title"); w.string(bookmark.title);
  w.key("faviconUrl"); w.optional_string(bookmark.favicon_url);
  w.key("createdAt"); w.number(bookmark.created_at);
  w.key("categoryId"); w.optional_string(bookmark.category_id);
  w.key("position"); w.number(bookmark.position);
  w.close('}');
}

void write(PrettyWriter& w, const BookmarkCategory& category) {
  w.open('{');
  w.key("id"); w.string(category.id);
  w.key("title"); w.string(category.title);
  w.key("position"); w.number(category.position);
  w.key("createdAt"); w.number(category.created_at);
  w.close('}');
}

void write(PrettyWriter& w, const HistoryEntry& entry) {
  w.open('{');
  w.key("id"); w.string(entry.id);
  w.key("url"); w.string(entry.url);
  w.key("title"); w.string(entry.title);
  w.key("visitedAt"); w.number(entry.visited_at);
  w.close('}');
}

void write(PrettyWriter& w, const AppSettings& settings) {
  w.open('{');
  w.key("searchEngine"); w.string(to_string(settings.search_engine));
  w.key("shortcut"); w.string(settings.shortcut);
  w.key("themePreference"); w.string(to_string(settings.theme_preference));
  w.key("keepRunningAfterLastWindow"); w.boolean(settings.keep_running_after_last_window);
  w.close('}');
}

template <class Record>
void write(PrettyWriter& w, const std::vector<Record>& records) {
  w.open('[');
  for (const Record& record : records) {
    w.element();
    write(w, record);
  }
  w.close(']');
}

bool valid(const std::string& text) { return is_valid_utf8(text); }
bool valid(const std::optional<std::string>& text) { return !text || is_valid_utf8(*text); }

// The JSON writer refuses text that is not UTF-8; so does this one, with the same words.
bool all_text_valid(const AppDataSnapshot& snapshot) {
  for (const Bookmark& b : snapshot.bookmarks) {
    if (!valid(b.id) || !valid(b.url) || !valid(b.title) || !valid(b.favicon_url) || !valid(b.category_id)) {
      return false;
    }
  }
  for (const BookmarkCategory& c : snapshot.bookmark_categories) {
    if (!valid(c.id) || !valid(c.title)) return false;
  }
  for (const HistoryEntry& h : snapshot.history) {
    if (!valid(h.id) || !valid(h.url) || !valid(h.title)) return false;
  }
  return valid(snapshot.settings.shortcut);
}

}  // namespace

Result<std::string> serialize_app_data_document(const AppDataSnapshot& snapshot) {
  if (!all_text_valid(snapshot)) return to_pretty_json(to_json(snapshot));  // its error text
  std::string out;
  out.reserve(256 * (snapshot.bookmarks.size() + snapshot.history.size()) + 512);
  PrettyWriter w(out);
  w.open('{');
  w.key("version"); w.number(snapshot.version);
  w.key("defaultBookmarksSeedVersion"); w.number(snapshot.default_bookmarks_seed_version);
  w.key("bookmarks"); write(w, snapshot.bookmarks);
  w.key("bookmarkCategories"); write(w, snapshot.bookmark_categories);
  w.key("history"); write(w, snapshot.history);
  w.key("settings"); write(w, snapshot.settings);
  w.close('}');
  return out;
}

}  // namespace nimbra
