#include "url/url_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nimbra {
namespace {

std::string outcome(const Result<std::string>& result) {
  return result ? *result : "error:" + result.error();
}

std::string error(std::string_view message) { return "error:" + std::string(message); }

TEST(ClassifyScheme, WebExternalAndEverythingElse) {
  EXPECT_EQ(classify_scheme("http"), SchemeClass::Web);
  EXPECT_EQ(classify_scheme("https"), SchemeClass::Web);
  for (auto scheme : {"mailto", "tel", "sms"}) {
    EXPECT_EQ(classify_scheme(scheme), SchemeClass::External) << scheme;
  }
  for (auto scheme : {"file", "javascript", "about", "data", "ws", "HTTP", "https:"}) {
    EXPECT_EQ(classify_scheme(scheme), SchemeClass::Other) << scheme;
  }
}

TEST(CheckWebUrl, AnswersTheSerialisationOrAMessage) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"HTTPS://Example.COM", "https://example.com/"},
      {"  http://example.com/a/../b?q#f  ", "http://example.com/b?q#f"},
      {"http://bücher.example/", "http://xn--bcher-kva.example/"},
      {"http://", error(kInvalidWebUrlMessage)},
      {"example.com", error(kInvalidWebUrlMessage)},
      {"", error(kInvalidWebUrlMessage)},
      {"file:///etc/passwd", error(kWebSchemeOnlyMessage)},
      {"javascript:alert(1)", error(kWebSchemeOnlyMessage)},
      {"mailto:someone@example.com", error(kWebSchemeOnlyMessage)},
      {"about:blank", error(kWebSchemeOnlyMessage)},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(outcome(check_web_url(input)), expected) << input;
}

TEST(CheckExternalUrl, OnlyMailTelephoneAndTextMessages) {
  EXPECT_EQ(outcome(check_external_url("sms:+15551234567")), "sms:+15551234567");
  EXPECT_EQ(outcome(check_external_url("MAILTO:a@example.com?subject=hi there")),
            "mailto:a@example.com?subject=hi%20there");
  EXPECT_EQ(outcome(check_external_url("https://example.com/")),
            error(kExternalSchemeOnlyMessage));
  EXPECT_EQ(outcome(check_external_url("not a url")), error(kInvalidExternalUrlMessage));
}

}  // namespace
}  // namespace nimbra
