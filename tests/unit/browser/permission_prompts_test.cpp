// A page's requests for rights: which are answered at once, which wait for the user,
// how an answer spreads to the requests it covers, what is kept across a restart, and
// what refuses the requests still waiting.
#include "browser/permission_prompts.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "temp_dir.h"
#include "test_files.h"

namespace nimbra {
namespace {

struct Told {
  BrowserId id;
  Json prompt;
};

class PermissionPromptsTest : public ::testing::Test {
 protected:
  void SetUp() override { restart(); }

  // A new run over the same data directory.
  void restart() {
    prompts_.reset();
    answers_ = SitePermissions::load(dir_.path());
    prompts_ = std::make_unique<PermissionPrompts>(*answers_, [this](BrowserId id, const Json& prompt) {
      told_.push_back({id, prompt});
    });
  }

  // Asks and answers where the answer went: nullopt while it waits.
  std::shared_ptr<std::optional<bool>> ask(BrowserId id, PermissionKind kind, std::string site = "https://a.example",
                                           bool gesture = true) {
    auto outcome = std::make_shared<std::optional<bool>>();
    prompts_->request(id, PermissionRequest{kind, std::move(site), gesture, [outcome](bool allow) {
                                              EXPECT_FALSE(outcome->has_value()) << "answered twice";
                                              *outcome = allow;
                                            }});
    return outcome;
  }

  uint64_t shown_request(BrowserId id) {
    Json prompt = prompts_->current_prompt(id);
    return prompt.is_object() ? prompt["requestId"].get<uint64_t>() : 0;
  }

  testing::TempDir dir_;
  std::unique_ptr<SitePermissions> answers_;
  std::unique_ptr<PermissionPrompts> prompts_;
  std::vector<Told> told_;
};

TEST_F(PermissionPromptsTest, ARequestWaitsForTheUserWhoseAnswerCoversTheSameRequestsAndHoldsForTheRun) {
  auto first = ask(1, PermissionKind::camera);
  auto again = ask(1, PermissionKind::camera);
  auto location = ask(1, PermissionKind::geolocation);
  EXPECT_FALSE(first->has_value());
  ASSERT_EQ(told_.size(), 2u);  // the camera's prompt once, the location's queued behind it
  EXPECT_EQ(told_[0].prompt["site"], "https://a.example");
  EXPECT_EQ(told_[0].prompt["permission"], "camera");

  ASSERT_TRUE(prompts_->answer(1, shown_request(1), true, false));
  EXPECT_EQ(*first, true);
  EXPECT_EQ(*again, true);
  EXPECT_FALSE(location->has_value());
  EXPECT_EQ(told_.back().prompt["permission"], "geolocation");  // the next one waiting

  ASSERT_TRUE(prompts_->answer(1, shown_request(1), false, false));
  EXPECT_EQ(*location, false);
  EXPECT_TRUE(told_.back().prompt.is_null());

  // Asked again in this run, from any window: answered at once. Another site asks anew.
  EXPECT_EQ(*ask(2, PermissionKind::camera), true);
  EXPECT_EQ(*ask(2, PermissionKind::geolocation), false);
  EXPECT_FALSE(ask(2, PermissionKind::camera, "https://b.example")->has_value());

  // Not kept: the next run asks again.
  restart();
  EXPECT_FALSE(ask(1, PermissionKind::camera)->has_value());
}

TEST_F(PermissionPromptsTest, AKeptAnswerOutlivesARestartUntilSiteDataIsCleared) {
  auto asked = ask(1, PermissionKind::notifications);
  ASSERT_TRUE(prompts_->answer(1, shown_request(1), true, true));
  EXPECT_EQ(*asked, true);
  EXPECT_TRUE(std::filesystem::exists(dir_.path() / kSitePermissionsFileName));

  restart();
  EXPECT_EQ(*ask(1, PermissionKind::notifications), true);
  // As a page does at load, without a press: the kept answer still holds.
  EXPECT_EQ(*ask(1, PermissionKind::notifications, "https://a.example", false), true);
  EXPECT_FALSE(ask(1, PermissionKind::microphone)->has_value());

  ASSERT_TRUE(answers_->forget_all());
  restart();
  EXPECT_FALSE(ask(1, PermissionKind::notifications)->has_value());
}

TEST_F(PermissionPromptsTest, RequestsBrowsersRefuseAreRefusedWithoutAPrompt) {
  // A page may ask to notify only right after the user pressed something in it; the
  // other rights need no press.
  EXPECT_EQ(*ask(1, PermissionKind::notifications, "https://a.example", false), false);
  EXPECT_TRUE(told_.empty());
  EXPECT_FALSE(ask(1, PermissionKind::geolocation, "https://a.example", false)->has_value());
}

TEST_F(PermissionPromptsTest, ThePageGoingAwayRefusesWhatWaitsAndAStaleAnswerIsRefused) {
  auto camera = ask(1, PermissionKind::camera);
  auto other_window = ask(2, PermissionKind::camera);
  const uint64_t shown = shown_request(1);
  prompts_->page_gone(1);
  EXPECT_EQ(*camera, false);
  EXPECT_FALSE(other_window->has_value());
  EXPECT_TRUE(told_.back().prompt.is_null());
  EXPECT_EQ(told_.back().id, 1u);

  auto late = prompts_->answer(1, shown, true, true);
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error(), kPermissionPromptGoneMessage);
  // Nor may one window answer another's prompt.
  auto foreign = prompts_->answer(1, shown_request(2), true, false);
  ASSERT_FALSE(foreign);
  EXPECT_FALSE(other_window->has_value());
  // Nothing was remembered by the refusals.
  EXPECT_FALSE(ask(3, PermissionKind::camera)->has_value());
}

TEST_F(PermissionPromptsTest, AKeptAnswerThatCannotBeWrittenHoldsForTheRunAndSaysSo) {
  // The data directory is gone and a file has its name (the writer makes a missing folder).
  std::filesystem::remove_all(dir_.path());
  testing::write_file(dir_.path(), "not a folder");
  auto asked = ask(1, PermissionKind::geolocation);
  auto answered = prompts_->answer(1, shown_request(1), true, true);
  EXPECT_FALSE(answered);
  EXPECT_EQ(*asked, true);
  EXPECT_EQ(*ask(1, PermissionKind::geolocation), true);
}

TEST(SitePermissionsFile, AMalformedFileKeepsNoAnswerAndIsReplacedByTheNextKeptOne) {
  testing::TempDir dir;
  const char* broken[] = {"", "{", R"({"version":2,"sites":[]})",
                          R"({"version":1,"sites":[{"site":"https://a.example","allow":true}]})"};
  for (const char* text : broken) {
    SCOPED_TRACE(text);
    testing::write_file(dir.path() / kSitePermissionsFileName, text);
    auto answers = SitePermissions::load(dir.path());
    EXPECT_FALSE(answers->answer_for("https://a.example", "camera"));
    ASSERT_TRUE(answers->remember("https://b.example", "camera", false, true));
    EXPECT_EQ(SitePermissions::load(dir.path())->answer_for("https://b.example", "camera"), false);
  }
}

}  // namespace
}  // namespace nimbra
