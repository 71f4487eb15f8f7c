// The file's bytes straight from the records (their field lists in app_data_fields.h): the
// pretty form to_pretty_json gives to_json(snapshot), byte for byte, without building that
// JSON tree first (building and walking the tree cost several times the write itself on
// every change).
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "storage/app_data_fields.h"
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

using app_data_fields::for_each_field;
using app_data_fields::StoredRecord;

template <StoredRecord Record>
void write_record(PrettyWriter& w, const Record& record);

template <class Value>
void write_value(PrettyWriter& w, const Value& value) {
  if constexpr (StoredRecord<Value>) {
    write_record(w, value);
  } else if constexpr (app_data_fields::is_record_list<Value>::value) {
    w.open('[');
    for (const auto& record : value) {
      w.element();
      write_record(w, record);
    }
    w.close(']');
  } else if constexpr (std::is_same_v<Value, std::optional<std::string>>) {
    w.optional_string(value);
  } else if constexpr (std::is_same_v<Value, std::string>) {
    w.string(value);
  } else if constexpr (std::is_same_v<Value, SearchEngine> || std::is_same_v<Value, ThemePreference>) {
    w.string(to_string(value));
  } else if constexpr (std::is_same_v<Value, bool>) {
    w.boolean(value);
  } else {
    static_assert(std::is_unsigned_v<Value>, "a stored field of a type the writer does not know");
    w.number(value);
  }
}

template <StoredRecord Record>
void write_record(PrettyWriter& w, const Record& record) {
  w.open('{');
  for_each_field<Record>([&](const auto& field) {
    w.key(field.key);
    write_value(w, record.*(field.member));
  });
  w.close('}');
}

// Whether every text in the value is UTF-8.
template <class Value>
bool text_valid(const Value& value) {
  if constexpr (StoredRecord<Value>) {
    bool valid = true;
    for_each_field<Value>([&](const auto& field) { valid = valid && text_valid(value.*(field.member)); });
    return valid;
  } else if constexpr (app_data_fields::is_record_list<Value>::value) {
    for (const auto& record : value) {
      if (!text_valid(record)) return false;
    }
    return true;
  } else if constexpr (std::is_same_v<Value, std::optional<std::string>>) {
    return !value || is_valid_utf8(*value);
  } else if constexpr (std::is_same_v<Value, std::string>) {
    return is_valid_utf8(value);
  } else {
    return true;
  }
}

}  // namespace

Result<std::string> serialize_app_data_document(const AppDataSnapshot& snapshot) {
  // The JSON writer refuses text that is not UTF-8; so does this one, with the same words.
  if (!text_valid(snapshot)) return to_pretty_json(to_json(snapshot));  // its error text
  std::string out;
  out.reserve(256 * (snapshot.bookmarks.size() + snapshot.history.size()) + 512);
  PrettyWriter w(out);
  write_record(w, snapshot);
  return out;
}

}  // namespace nimbra
