// Every case of the web-platform-tests URL data: parse the input (against the base when
// there is one) and compare with the expected failure or with every listed getter.
#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/json.h"
#include "url/url.h"

namespace nimbra::url {
namespace {

// Cases whose expectation follows a newer Unicode / IDNA version than the system ICU
// implements, keyed by input. Nothing else may fail.
const std::map<std::string, std::string>& known_differences() {
  static const std::map<std::string, std::string> differences = {
  };
  return differences;
}

// Control characters made visible in failure messages.
std::string printable(const std::string& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      out += "\\x";
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 0xF]);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::string load_test_data() {
  std::ifstream file(NIMBRA_TESTDATA "/urltestdata.json", std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// Empty when the parse matches the expectation, otherwise what differs.
std::string compare(const Json& expected) {
  const std::string input = expected["input"].get<std::string>();
  std::optional<Url> base;
  if (expected.contains("base") && !expected["base"].is_null()) {
    base = parse(expected["base"].get<std::string>());
  }
  const bool base_failed = expected.contains("base") && !expected["base"].is_null() && !base;
  std::optional<Url> url;
  if (!base_failed) url = parse(input, base ? &*base : nullptr);

  if (expected.value("failure", false) || base_failed) {
    return url ? "parsed as " + url->href() + " but must fail" : "";
  }
  if (!url) return "failed but must parse";
  const std::pair<const char*, std::string> actual[] = {
      {"href", url->href()},         {"protocol", url->protocol()},
      {"username", url->username},   {"password", url->password},
      {"host", url->host_and_port()}, {"hostname", url->hostname()},
      {"port", url->port_text()},    {"pathname", url->pathname()},
      {"search", url->search()},     {"hash", url->hash()},
      {"origin", url->origin()},
  };
  std::string differences;
  for (const auto& [key, value] : actual) {
    if (!expected.contains(key)) continue;
    const std::string want = expected[key].get<std::string>();
    if (value != want) differences += std::string(key) + ": got \"" + value + "\" want \"" + want + "\"; ";
  }
  return differences;
}

TEST(UrlConformance, EveryCaseOfTheWebPlatformTestsData) {
  auto document = parse_json_strict(load_test_data());
  ASSERT_TRUE(document) << document.error();
  ASSERT_TRUE(document->is_array());

  size_t cases = 0;
  size_t passed = 0;
  size_t known = 0;
  for (const Json& entry : *document) {
    if (!entry.is_object()) continue;  // comments
    ++cases;
    const std::string input = entry["input"].get<std::string>();
    const std::string base = entry.contains("base") && !entry["base"].is_null()
                                 ? entry["base"].get<std::string>()
                                 : "(none)";
    const std::string difference = compare(entry);
    if (difference.empty()) {
      ++passed;
      continue;
    }
    if (known_differences().contains(input)) {
      ++known;
      continue;
    }
    ADD_FAILURE() << "input \"" << printable(input) << "\" base \"" << printable(base)
                  << "\": " << printable(difference);
  }
  std::cout << cases << " cases, " << passed << " passed, " << known << " known differences"
            << std::endl;
  EXPECT_GT(cases, 800u);
}

}  // namespace
}  // namespace nimbra::url
