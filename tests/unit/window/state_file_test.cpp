/*
 * Checks three layers of the saved window list: turning entries into compact JSON text, parsing
 * that text back under strict rules, and judging afterwards which parsed entries are usable.
 * Parsing checks form and integer ranges and refuses the whole text on one broken rule, while the
 * load filter judges the values of a single entry. An entry can therefore parse and still be
 * dropped later, as the largest 64-bit id shows. The cases share a sample entry whose options
 * differ from the defaults.
 */
#include "window/state_file.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace nimbra {
namespace {

WindowStateEntry sample_entry(BrowserId id) {
  // The factory sets opacity 1.0, zoom 1.0, always on top and hide mode none. Overriding all four
  // makes an option lost on the way to text or back show up as a difference.
  WindowStateEntry entry = new_window_state_entry(id, "https://a.example/", -10, 20, 800, 600);
  entry.opacity = 0.35;
  entry.zoom = 1.25;
  entry.always_on_top = false;
  entry.hide_mode = HideMode::leave;
  return entry;
}

// A valid one-window document as a JSON value, for tests to spoil.
Json valid_document() {
  return window_state_document({sample_entry(3)});
}

TEST(WindowStateFile, IsCompactJsonWithTheMembersInFileOrder) {
  // The first entry keeps the factory defaults and the second overrides them, so the expected text
  // pins both, along with member order and the absence of spaces.
  auto bytes = serialize_window_state({new_window_state_entry(2, "https://b.example/", 0, 0, 1, 1),
                                       sample_entry(3)});
  ASSERT_TRUE(bytes);
  EXPECT_EQ(*bytes,
            R"({"version":1,"windows":[)"
            R"({"id":2,"url":"https://b.example/","x":0,"y":0,"width":1,"height":1,)"
            R"("opacity":1.0,"zoom":1.0,"alwaysOnTop":true,"hideMode":"none"},)"
            R"({"id":3,"url":"https://a.example/","x":-10,"y":20,"width":800,"height":600,)"
            R"("opacity":0.35,"zoom":1.25,"alwaysOnTop":false,"hideMode":"leave"}]})");
  // An empty list still produces a full document, so a table with no windows differs from an empty
  // file, which the parser refuses.
  EXPECT_EQ(serialize_window_state({}), R"({"version":1,"windows":[]})");
}

TEST(WindowStateFile, DoublesReadBackExactly) {
  std::vector<WindowStateEntry> entries;
  // Steps 0 to 18 take opacity from 0.1 to 1.0 and zoom from 0.5 to 2.3. Most of these have no
  // exact binary form, so too few printed digits would break the equality below. Zooms above 2
  // still parse, because range limits belong to the load filter.
  for (int step = 0; step <= 18; ++step) {
    WindowStateEntry entry = sample_entry(static_cast<BrowserId>(step + 1));
    entry.opacity = 0.1 + 0.05 * step;
    entry.zoom = 0.5 + 0.1 * step;
    entries.push_back(entry);
  }
  auto parsed = parse_window_state(serialize_window_state(entries).value());
  ASSERT_TRUE(parsed) << parsed.error();
  EXPECT_EQ(*parsed, entries);
}

TEST(WindowStateFile, ReadsMembersInAnyOrderAndSkipsUnknownOnes) {
  // Integers sit at the edges of their types: x and y at the two ends of 32-bit signed, height at
  // the 32-bit unsigned maximum and id at the 64-bit one. Version comes last, and unknown members
  // appear both at the top level and inside a window.
  const std::string text =
      R"({"extra":{"a":[1,2]},"windows":[{"hideMode":"none","zoom":2,"opacity":1,)"
      R"("alwaysOnTop":true,"height":4294967295,"width":1,"y":-2147483648,"x":2147483647,)"
      R"("url":"https://a.example/","id":18446744073709551615,"note":null}],"version":1})";
  auto parsed = parse_window_state(text);
  ASSERT_TRUE(parsed) << parsed.error();
  ASSERT_EQ(parsed->size(), 1u);
  const WindowStateEntry& entry = parsed->front();
  EXPECT_EQ(entry.id, UINT64_MAX);  // read; the load filter drops it later
  EXPECT_EQ(entry.x, INT32_MAX);
  EXPECT_EQ(entry.y, INT32_MIN);
  EXPECT_EQ(entry.height, UINT32_MAX);
  // Written as the integer 1 in the text, so whole numbers are accepted where a double is stored.
  EXPECT_EQ(entry.opacity, 1.0);
  EXPECT_EQ(entry.zoom, 2.0);
}

TEST(WindowStateFile, RefusesTheWholeDocumentOnAnyBrokenRule) {
  struct Case {
    const char* what;
    // Breaks one rule in an otherwise valid document, so a refusal can be traced to that rule
    // alone.
    std::function<void(Json&)> spoil;
  };
  // Type counts as well as value: version 1.0 equals 1 but is refused. The range cases lie one
  // past the limit, such as x = 2147483648 against a maximum of 2147483647. Pushing 7 leaves a
  // valid window in front of it, which shows that one bad element costs the whole list.
  const std::vector<Case> cases = {
      {"version 2", [](Json& d) { d["version"] = 2; }},
      {"version 1.0", [](Json& d) { d["version"] = 1.0; }},
      {"version as text", [](Json& d) { d["version"] = "1"; }},
      {"no version", [](Json& d) { d.erase("version"); }},
      {"no windows", [](Json& d) { d.erase("windows"); }},
      {"windows not an array", [](Json& d) { d["windows"] = Json::object(); }},
      {"window not an object", [](Json& d) { d["windows"].push_back(7); }},
      {"hideMode hover", [](Json& d) { d["windows"][0]["hideMode"] = "hover"; }},
      {"no alwaysOnTop", [](Json& d) { d["windows"][0].erase("alwaysOnTop"); }},
      {"alwaysOnTop as number", [](Json& d) { d["windows"][0]["alwaysOnTop"] = 1; }},
      {"no url", [](Json& d) { d["windows"][0].erase("url"); }},
      {"url not text", [](Json& d) { d["windows"][0]["url"] = nullptr; }},
      {"negative id", [](Json& d) { d["windows"][0]["id"] = -1; }},
      {"fractional id", [](Json& d) { d["windows"][0]["id"] = 1.5; }},
      {"x beyond 32 bits", [](Json& d) { d["windows"][0]["x"] = 2147483648LL; }},
      {"y below 32 bits", [](Json& d) { d["windows"][0]["y"] = -2147483649LL; }},
      {"fractional x", [](Json& d) { d["windows"][0]["x"] = 0.5; }},
      {"width beyond 32 bits", [](Json& d) { d["windows"][0]["width"] = 4294967296LL; }},
      {"negative height", [](Json& d) { d["windows"][0]["height"] = -1; }},
      {"opacity as text", [](Json& d) { d["windows"][0]["opacity"] = "1"; }},
      {"zoom null", [](Json& d) { d["windows"][0]["zoom"] = nullptr; }},
  };
  for (const Case& c : cases) {
    // Built anew for each case, so that damage from earlier cases doesn't add up and hide which
    // rule was tested.
    Json document = valid_document();
    c.spoil(document);
    auto parsed = parse_window_state(document.dump());
    EXPECT_FALSE(parsed) << c.what;
  }
  const std::string valid = valid_document().dump();
  // These are raw texts because a JSON object value can't hold the same key twice. Repeated keys
  // are tried at the top level and inside a window, followed by a missing last brace, a trailing
  // character, a wrong top-level type and no text.
  const std::vector<std::string> texts = {
      R"({"version":1,"version":1,"windows":[]})",
      R"({"version":1,"windows":[{"id":1,"id":2,"url":"https://a.example/","x":0,"y":0,)"
      R"("width":1,"height":1,"opacity":1,"zoom":1,"alwaysOnTop":true,"hideMode":"none"}]})",
      valid.substr(0, valid.size() - 1),
      valid + "x",
      "[]",
      "",
  };
  for (const std::string& text : texts) EXPECT_FALSE(parse_window_state(text)) << text;
}

TEST(WindowStateFile, TheLoadFilterKeepsOnlyUsableWindows) {
  struct Case {
    const char* what;
    std::function<void(WindowStateEntry&)> change;
    bool kept;
  };
  // The limits are inclusive: opacity 0.1 and zoom 0.5 and 2 pass, while 0.05, 0.49 and 3 fail.
  // The largest id kept is 2^53 - 1. Infinity and NaN have no JSON spelling, so they are set
  // directly on the entry.
  const std::vector<Case> cases = {
      {"as written", [](WindowStateEntry&) {}, true},
      {"id 0", [](WindowStateEntry& e) { e.id = 0; }, false},
      {"largest id", [](WindowStateEntry& e) { e.id = 9007199254740991ULL; }, true},
      {"id 2^53", [](WindowStateEntry& e) { e.id = 9007199254740992ULL; }, false},
      {"http", [](WindowStateEntry& e) { e.url = "http://a.example/x?y#z"; }, true},
      {"upper-case scheme", [](WindowStateEntry& e) { e.url = "HTTPS://A.example"; }, true},
      {"ftp", [](WindowStateEntry& e) { e.url = "ftp://a.example/"; }, false},
      {"file", [](WindowStateEntry& e) { e.url = "file:///etc/passwd"; }, false},
      {"javascript", [](WindowStateEntry& e) { e.url = "javascript:alert(1)"; }, false},
      {"relative", [](WindowStateEntry& e) { e.url = "/page"; }, false},
      {"empty url", [](WindowStateEntry& e) { e.url = ""; }, false},
      {"width 0", [](WindowStateEntry& e) { e.width = 0; }, false},
      {"height 0", [](WindowStateEntry& e) { e.height = 0; }, false},
      {"opacity 0.05", [](WindowStateEntry& e) { e.opacity = 0.05; }, false},
      {"opacity 0.1", [](WindowStateEntry& e) { e.opacity = 0.1; }, true},
      {"opacity 1.0000001", [](WindowStateEntry& e) { e.opacity = 1.0000001; }, false},
      {"zoom 3", [](WindowStateEntry& e) { e.zoom = 3; }, false},
      {"zoom 0.5", [](WindowStateEntry& e) { e.zoom = 0.5; }, true},
      {"zoom 2", [](WindowStateEntry& e) { e.zoom = 2; }, true},
      {"zoom 0.49", [](WindowStateEntry& e) { e.zoom = 0.49; }, false},
      {"infinite zoom", [](WindowStateEntry& e) { e.zoom = INFINITY; }, false},
      {"opacity NaN", [](WindowStateEntry& e) { e.opacity = NAN; }, false},
  };
  for (const Case& c : cases) {
    WindowStateEntry entry = sample_entry(4);
    c.change(entry);
    EXPECT_EQ(passes_load_filter(entry), c.kept) << c.what;
  }
}

}  // namespace
}  // namespace nimbra
