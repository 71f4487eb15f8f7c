/*
 * Checks that changing a global shortcut works like a small transaction. The new combination is
 * registered, its setting stored and the old combination released, in that order, and a failure on
 * the way undoes the earlier steps. A scripted service logs calls and fails on chosen ones, while
 * the fixture supplies a store held in memory, a press counter and the status object that outlives
 * single changes. The order of the logged calls is the main evidence. The last test uses two
 * threads to show that one change ends before the next begins.
 */
#include "shortcut/set_global_shortcut.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace nimbra {
namespace {

using namespace std::chrono_literals;

// A shortcut service that logs every call and fails where told ("register X",
// "unregister X").
class ScriptedShortcuts final : public GlobalShortcutService {
 public:
  Status register_shortcut(std::string_view combination, std::function<void()> on_press) override {
    const std::string call = "register " + std::string(combination);
    // Logged before the call can block or fail, so calls() shows attempts too, and a test can tell
    // when a blocked registration has been entered.
    record(call);
    if (block_register_) wait_for_release();
    if (auto error = failure_for(call)) return fail(*error);
    // Taken only now because record() and wait_for_release() lock the same mutex, which is not
    // recursive; holding it earlier would deadlock.
    std::lock_guard lock(mutex_);
    handlers_[std::string(combination)] = std::move(on_press);
    return {};
  }
  Status unregister_shortcut(std::string_view combination) override {
    const std::string call = "unregister " + std::string(combination);
    record(call);
    // Returns before the erase, so a combination whose release fails still shows up in
    // registered().
    if (auto error = failure_for(call)) return fail(*error);
    std::lock_guard lock(mutex_);
    handlers_.erase(std::string(combination));
    return {};
  }
  Status unregister_all() override {
    record("unregister all");
    std::lock_guard lock(mutex_);
    handlers_.clear();
    return {};
  }

  // The key is the whole logged call, such as "register Ctrl+Alt+K", so registering and releasing
  // one combination can fail independently.
  void fail_on(const std::string& call, const std::string& error) { failures_[call] = error; }
  // Also drops preregistered combinations, so a test that needs the old one has to preregister it
  // again. The blocking flags are left as they are.
  void reset() {
    std::lock_guard lock(mutex_);
    calls_.clear();
    failures_.clear();
    handlers_.clear();
  }
  // The old combination as start-up left it registered.
  void preregister(const std::string& combination) { handlers_[combination] = [] {}; }
  std::vector<std::string> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  std::vector<std::string> registered() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> names;
    // The map is ordered by key, so the names come out sorted, not in the order of registration.
    for (const auto& [name, handler] : handlers_) names.push_back(name);
    return names;
  }
  void press(const std::string& combination) {
    std::function<void()> handler;
    {
      std::lock_guard lock(mutex_);
      // Copied under the lock and called after it is freed, so a handler may call this service
      // without deadlocking. at() throws for a combination that is not registered.
      handler = handlers_.at(combination);
    }
    handler();
  }
  // Holds every registration until release_register().
  void block_register() { block_register_ = true; }
  void release_register() {
    std::lock_guard lock(mutex_);
    // Set under the mutex the waiter holds while it tests the flag. Otherwise the wake-up could
    // fall between its test and its sleep and be lost.
    released_ = true;
    changed_.notify_all();
  }
  bool wait_for_calls(size_t count) {
    std::unique_lock lock(mutex_);
    // The 5 s limit turns a call that does not come into a false result instead of a test that
    // hangs.
    return changed_.wait_for(lock, 5s, [&] { return calls_.size() >= count; });
  }

 private:
  void record(const std::string& call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(call);
    changed_.notify_all();
  }
  std::optional<std::string> failure_for(const std::string& call) const {
    auto found = failures_.find(call);
    if (found == failures_.end()) return std::nullopt;
    return found->second;
  }
  void wait_for_release() {
    std::unique_lock lock(mutex_);
    // The predicate covers a release that came before the wait as well as spurious wake-ups.
    changed_.wait(lock, [&] { return released_; });
  }

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> calls_;
  std::map<std::string, std::string> failures_;
  std::map<std::string, std::function<void()>> handlers_;
  // Atomic because register_shortcut reads it without taking the mutex.
  std::atomic<bool> block_register_{false};
  bool released_ = false;
};

// Keeps service, status and store alive across several set() calls, so a later change meets the
// state that an earlier one left behind.
class SetGlobalShortcutTest : public ::testing::Test {
 protected:
  // Start-up registered the default combination.
  SetGlobalShortcutTest() { service_.preregister("Command+Option+B"); }

  // Start-up could not register `shortcut`.
  void start_unregistered(const std::string& shortcut) {
    // Removes the combination the constructor preregistered; the error stored next is what tells a
    // later change that nothing is held.
    service_.reset();
    status_.set_shortcut_status(shortcut, "快捷键已被其他程序占用：" + shortcut);
  }

  Result<AppSettings> set(std::string_view text) {
    return set_global_shortcut(
        ShortcutChange{service_, status_,
                       [this](std::string_view shortcut) -> Result<AppSettings> {
                         const std::string text(shortcut);
                         // Noted before the failure lookup, so stored_ lists failed attempts as
                         // well, while settings_ changes only on success.
                         stored_.push_back(text);
                         if (auto found = store_failures_.find(text); found != store_failures_.end()) {
                           return fail(found->second);
                         }
                         settings_.shortcut = text;
                         return settings_;
                       },
                       [this] { ++presses_; }},
        text);
  }

  void expect_status(const std::string& shortcut, std::optional<std::string> error) {
    EXPECT_EQ(status_.current_shortcut(), shortcut);
    EXPECT_EQ(status_.registration_error(), error);
  }

  ScriptedShortcuts service_;
  ShortcutStatus status_;
  AppSettings settings_;
  std::vector<std::string> stored_;
  std::map<std::string, std::string> store_failures_;
  int presses_ = 0;
};

using Calls = std::vector<std::string>;

TEST_F(SetGlobalShortcutTest, RegistersTheNewCombinationBeforeReleasingTheOld) {
  // The text is wrapped in a space, an ideographic space (U+3000) and a tab; they must be gone
  // before the text is registered or stored.
  Result<AppSettings> settings = set(" \u3000Ctrl+Alt+K\t");
  ASSERT_TRUE(settings) << settings.error();
  EXPECT_EQ(settings->shortcut, "Ctrl+Alt+K");
  // Registering first means that a combination already in use elsewhere costs nothing, as the old
  // one still works. The reverse order could leave the user with none.
  EXPECT_EQ(service_.calls(), (Calls{"register Ctrl+Alt+K", "unregister Command+Option+B"}));
  EXPECT_EQ(stored_, Calls{"Ctrl+Alt+K"});
  EXPECT_EQ(service_.registered(), Calls{"Ctrl+Alt+K"});
  expect_status("Ctrl+Alt+K", std::nullopt);
  // The new registration carries the press handler.
  service_.press("Ctrl+Alt+K");
  EXPECT_EQ(presses_, 1);
}

TEST_F(SetGlobalShortcutTest, TheCombinationInEffectOnlyHasItsSettingRewritten) {
  Result<AppSettings> settings = set("  Command+Option+B ");
  ASSERT_TRUE(settings) << settings.error();
  EXPECT_EQ(settings->shortcut, "Command+Option+B");
  // Surrounding spaces are dropped before the comparison, so this counts as the same combination
  // and the service is not touched.
  EXPECT_TRUE(service_.calls().empty());
  EXPECT_EQ(stored_, Calls{"Command+Option+B"});

  // ... and answers the store's message when that fails, still without registering.
  store_failures_["Command+Option+B"] = "应用数据不可用";
  EXPECT_EQ(set("Command+Option+B").error(), "应用数据不可用");
  EXPECT_TRUE(service_.calls().empty());
  expect_status("Command+Option+B", std::nullopt);
}

TEST_F(SetGlobalShortcutTest, AfterAFailedStartUpTheOldCombinationIsNotReleased) {
  // The same text is registered again; a different one is registered alone.
  for (const std::string next : {"Command+Option+B", "Ctrl+Alt+K"}) {
    SCOPED_TRACE(next);
    start_unregistered("Command+Option+B");
    Result<AppSettings> settings = set(next);
    ASSERT_TRUE(settings) << settings.error();
    // No release is logged: the recorded start-up error means the old combination is not held, so
    // there is nothing to give back.
    EXPECT_EQ(service_.calls(), Calls{"register " + next});
    EXPECT_EQ(service_.registered(), Calls{next});
    expect_status(next, std::nullopt);
  }
}

TEST_F(SetGlobalShortcutTest, ACombinationThatCannotBeRegisteredChangesNothing) {
  service_.fail_on("register Ctrl+Alt+K", "快捷键已被其他程序占用：Ctrl+Alt+K");
  EXPECT_EQ(set("Ctrl+Alt+K").error(), "快捷键已被其他程序占用：Ctrl+Alt+K");
  EXPECT_EQ(service_.calls(), Calls{"register Ctrl+Alt+K"});
  // Registration is the first step, so its failure leaves nothing to undo and the store is not
  // reached.
  EXPECT_TRUE(stored_.empty());
  EXPECT_EQ(service_.registered(), Calls{"Command+Option+B"});
  expect_status("Command+Option+B", std::nullopt);
}

TEST_F(SetGlobalShortcutTest, ACombinationThatCannotBeStoredIsReleasedAgain) {
  store_failures_["Ctrl+Alt+K"] = "应用数据写入失败";
  EXPECT_EQ(set("Ctrl+Alt+K").error(), "应用数据写入失败");
  // The old combination is missing from the log because storing comes before its release; undoing
  // the new registration is enough.
  EXPECT_EQ(service_.calls(), (Calls{"register Ctrl+Alt+K", "unregister Ctrl+Alt+K"}));
  EXPECT_EQ(service_.registered(), Calls{"Command+Option+B"});
  expect_status("Command+Option+B", std::nullopt);

  // Now the undo step fails too. Its message is appended to the store's, so the first cause stays
  // in front, and the status still names the old combination.
  service_.fail_on("unregister Ctrl+Alt+K", "X");
  EXPECT_EQ(set("Ctrl+Alt+K").error(), "应用数据写入失败；新快捷键注销失败：X");
  expect_status("Command+Option+B", std::nullopt);
}

TEST_F(SetGlobalShortcutTest, AnOldCombinationThatCannotBeReleasedRollsBackAndReportsEachStep) {
  struct Case {
    bool reclaim_fails;
    bool restore_fails;
    std::string message;
  };
  // E1 is the failed release of the old combination, E2 the failed release of the new one, E3 the
  // failed return to the old setting. Messages join in that order, and steps that worked add
  // nothing.
  const Case cases[] = {
      {false, false, "旧快捷键注销失败：E1"},
      {true, false, "旧快捷键注销失败：E1；新快捷键回收失败：E2"},
      {false, true, "旧快捷键注销失败：E1；设置回滚失败：E3"},
      {true, true, "旧快捷键注销失败：E1；新快捷键回收失败：E2；设置回滚失败：E3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    service_.reset();
    service_.preregister("Command+Option+B");
    stored_.clear();
    store_failures_.clear();
    service_.fail_on("unregister Command+Option+B", "E1");
    if (c.reclaim_fails) service_.fail_on("unregister Ctrl+Alt+K", "E2");
    // The store's failure is keyed by the old text, so it hits the second write, the rollback, and
    // lets the first one through.
    if (c.restore_fails) store_failures_["Command+Option+B"] = "E3";

    EXPECT_EQ(set("Ctrl+Alt+K").error(), c.message);
    // The same three calls are expected in all four cases, and the same two writes below: a failed
    // undo step must not keep the other from being tried.
    EXPECT_EQ(service_.calls(), (Calls{"register Ctrl+Alt+K", "unregister Command+Option+B",
                                       "unregister Ctrl+Alt+K"}));
    // The new text was stored, then the old one put back.
    EXPECT_EQ(stored_, (Calls{"Ctrl+Alt+K", "Command+Option+B"}));
    expect_status("Command+Option+B", std::nullopt);
  }
}

TEST_F(SetGlobalShortcutTest, ABrokenOperationLockRefusesEveryChange) {
  status_.operation_lock().break_for_test();
  // The lock is taken before anything else happens, so a broken one is answered with an error
  // while service and store are still untouched.
  EXPECT_EQ(set("Ctrl+Alt+K").error(), "快捷键设置正在被其他操作占用");
  EXPECT_TRUE(service_.calls().empty());
  EXPECT_TRUE(stored_.empty());
}

TEST_F(SetGlobalShortcutTest, AnUnreadableStatusStillLetsANewCombinationBeRegistered) {
  status_.break_for_test();
  ASSERT_TRUE(set("Ctrl+Alt+K"));
  // The old combination is not known to be registered, so it is left alone.
  EXPECT_EQ(service_.calls(), Calls{"register Ctrl+Alt+K"});
}

TEST_F(SetGlobalShortcutTest, TwoChangesRunOneAfterTheOther) {
  service_.block_register();
  std::thread first([&] { EXPECT_TRUE(set("Ctrl+Alt+1")); });
  // Makes sure the first change is inside its registration, and so in the middle of its operation,
  // before the second one starts.
  ASSERT_TRUE(service_.wait_for_calls(1));
  std::thread second([&] { EXPECT_TRUE(set("Ctrl+Alt+2")); });
  // Give the second change every chance to overtake the first.
  std::this_thread::sleep_for(100ms);
  // Without the operation lock the second change would have logged its registration by now, since
  // calls are logged before they block.
  EXPECT_EQ(service_.calls().size(), 1u);
  // The released flag stays set, so the second registration passes through without another
  // release.
  service_.release_register();
  first.join();
  second.join();
  // The second change saw the first one's combination as the old one.
  EXPECT_EQ(service_.calls(), (Calls{"register Ctrl+Alt+1", "unregister Command+Option+B",
                                     "register Ctrl+Alt+2", "unregister Ctrl+Alt+1"}));
  expect_status("Ctrl+Alt+2", std::nullopt);
}

}  // namespace
}  // namespace nimbra
