/*
 * Checks the strict reader, the conversions to unsigned fields and the two writers. Bad input is
 * reported through empty or failed results, so callers need not catch exceptions.
 */
#include "support/json.h"

#include <gtest/gtest.h>

namespace nimbra {
namespace {

TEST(StrictJson, RefusesWhatTheStoredDocumentsMustNotContain) {
  struct Case {
    const char* text;
    bool accepted;
  };
  const Case cases[] = {
      {R"({"a": 1, "b": {"c": [1, 2]}})", true},
      {" {\"a\": 1} \n\t", true},
      {R"({"a": 1, "a": 2})", false},                // duplicate key
      {R"({"a": {"b": 1, "b": 1}})", false},         // duplicate key in a nested object
      {R"([{"k": 1}, {"k": 2}])", true},             // same key in sibling objects
      {R"({"a": {"k": 1}, "k": 2})", true},          // same key at another level
      {R"({"a": 1} x)", false},                      // trailing garbage
      {R"({"a": 1}{})", false},
      {R"({"a": 1)", false},                         // truncated
      {"", false},
      {R"({"a": 1} // comment)", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_json_strict(c.text).has_value(), c.accepted) << c.text;
  }
}

TEST(StrictJson, NumbersMustFitTheirField) {
  // value() throws when the text does not parse, so each nullopt below comes from the conversion
  // and not from the parser.
  auto field = [](const char* text) { return parse_json_strict(text).value(); };
  EXPECT_EQ(json_u32(field("4294967295")), 4294967295u);
  // One more than 2^32 - 1. It must be refused, not wrapped to 0.
  EXPECT_EQ(json_u32(field("4294967296")), std::nullopt);
  EXPECT_EQ(json_u32(field("-1")), std::nullopt);
  EXPECT_EQ(json_u32(field("1.5")), std::nullopt);
  // A whole value written with a fraction still counts as a floating-point number and is refused.
  EXPECT_EQ(json_u32(field("1.0")), std::nullopt);
  EXPECT_EQ(json_u32(field("\"1\"")), std::nullopt);
  EXPECT_EQ(json_u64(field("18446744073709551615")), UINT64_MAX);
  EXPECT_EQ(json_u64(field("18446744073709551616")), std::nullopt);
  EXPECT_EQ(json_u64(field("0")), 0u);
  // The minus sign alone does not disqualify a number; its value is zero and fits.
  EXPECT_EQ(json_u64(field("-0")), 0u);
}

TEST(JsonWriters, PrettyAndCompactForms) {
  // The keys are deliberately not in alphabetical order: the expected texts show that members are
  // written in the order they were added.
  Json doc = Json::object();
  doc["version"] = 2;
  doc["title"] = "默认收藏夹";
  doc["list"] = Json::array();
  doc["nested"] = Json::object({{"a", nullptr}});
  EXPECT_EQ(*to_pretty_json(doc),
            "{\n  \"version\": 2,\n  \"title\": \"默认收藏夹\",\n  \"list\": [],\n"
            "  \"nested\": {\n    \"a\": null\n  }\n}");
  EXPECT_EQ(*to_compact_json(doc),
            R"({"version":2,"title":"默认收藏夹","list":[],"nested":{"a":null}})");
}

TEST(JsonWriters, InvalidUtf8IsAnErrorNotAnException) {
  // Neither byte can occur anywhere in UTF-8, so both writers must fail on this string.
  Json doc = std::string("\xff\xfe");
  EXPECT_FALSE(to_compact_json(doc));
  EXPECT_FALSE(to_pretty_json(doc));
}

}  // namespace
}  // namespace nimbra
