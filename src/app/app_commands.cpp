// Connects the commands whose behaviour exists to the dispatcher.
#include "app/app_config.h"
#include "app/application.h"
#include "browser/site_data_view.h"
#include "platform/web_view_ops.h"
#include "shortcut/desktop_consent.h"
#include "shortcut/set_global_shortcut.h"
#include "storage/bookmarks.h"
#include "storage/history.h"
#include "storage/settings.h"
#include "platform/tray_menu.h"
#include "tray/tray_handler.h"

namespace nimbra {
namespace {

// Binds command names to closures that read a call's arguments, run a function on shared state and
// turn the outcome into JSON or an error. Commands on stored data pass through with_store, which
// refuses while the store is not loaded. Those that change bookmarks pass through a second
// wrapper, which signals the bookmark feed after a success. The others work on the shell, the
// shortcut service, the tray or the login item, which the application holds from its construction.
// Binding happens in the constructor, before set-up, so the closures look up the loaded stores at
// call time.
constexpr std::string_view kAppDataUnavailable = "应用数据不可用";

// The answer of a command that has nothing to report but its success.
Json null_answer() { return Json(nullptr); }

}  // namespace

// Called at the end of the constructor, when app_data_ and site_permissions_ are still null; a
// behaviour has to test them on each call and must not capture their value here. shortcuts_ is
// never null, because the constructor puts an unavailable service in its place, while tray_ and
// login_item_ can stay null for the whole run.
void Application::install_commands() {
  // Behaviours that need the application data, which set-up loads.
  auto with_store = [this](auto behaviour) {
    // The behaviour is copied into the closure, since the local helpers are gone when
    // install_commands returns and the dispatcher keeps the closure.
    return [this, behaviour](const CommandCall& call) -> Result<Json> {
      // This copy of the shared pointer holds the store until the behaviour returns. The behaviour
      // gets a plain reference, so it must not keep it for later work.
      std::shared_ptr<AppDataStore> store = app_data_;
      if (!store) return fail(std::string(kAppDataUnavailable));
      return behaviour(*store, call);
    };
  };
  using Call = const CommandCall&;

  dispatcher_.set_behaviour("get_runtime_info", [this](Call) -> Result<Json> {
    Json info = Json::object();
    info["appVersion"] = kAppVersion;
    info["platform"] = kBuildPlatform;
    info["architecture"] = kBuildArchitecture;
    info["webviewHostReady"] = true;
    info["shortcutReady"] = shortcut_status_.shortcut_ready();
    info["shortcut"] = shortcut_status_.current_shortcut();
    auto error = shortcut_status_.registration_error();
    // Null is written when there is no error, so the key is present either way.
    info["shortcutError"] = error ? Json(*error) : Json(nullptr);
    // How presses reach the application, and why when it is not what the session wants.
    const ShortcutMechanism mechanism = shortcuts_->mechanism();
    info["shortcutMechanism"] = mechanism.name;
    info["shortcutMechanismNote"] = mechanism.note.empty() ? Json(nullptr) : Json(mechanism.note);
    // What the desktop lets the program see and show: the pointer leaving a window, a tray.
    info["pointerReach"] = pointer_reach_name(shell_.pointer_reach());
    // Without a tray service the left side is already false and shown() is not called; false
    // therefore means either no tray or one that is not on screen.
    info["trayShown"] = tray_ && tray_->shown();
    return info;
  });
  dispatcher_.set_behaviour("get_shortcut_mechanism", [this](Call) -> Result<Json> {
    return shortcut_mechanism_json(*shortcuts_);
  });
  dispatcher_.set_behaviour("set_desktop_shortcut_consent", [this](Call call) -> Result<Json> {
    // Resolved before the consent is touched, so a failure here leaves it as it was.
    // register_startup_shortcut reads the stored consent from the same directory at the next
    // start.
    const std::filesystem::path directory = NIMBRA_TRY(shell_.data_directory());
    NIMBRA_TRY_STATUS(set_desktop_consent(*shortcuts_, directory, call.arguments.boolean("allowed")));
    // Read after the change, so the page gets the mechanism now in effect and need not ask again
    // with get_shortcut_mechanism.
    return shortcut_mechanism_json(*shortcuts_);
  });
  dispatcher_.set_behaviour("show_launcher_window", [this](Call) -> Result<Json> {
    // Closing the launcher normally just hides it, so the window is still there to be shown,
    // unminimized and focused. A missing window or a failed step becomes the command's error.
    NIMBRA_TRY_STATUS(show_launcher_window());
    return null_answer();
  });
  dispatcher_.set_behaviour("quit_application", [this](Call) -> Result<Json> {
    // The same steps as the tray's quit, for desktops without a tray.
    TrayMenuHandler(tray_actions()).on_item(kTrayQuitItem);
    return null_answer();
  });
  dispatcher_.set_behaviour("show_settings_window", [this](Call) -> Result<Json> {
    NIMBRA_TRY_STATUS(show_settings_window());
    return null_answer();
  });

  // Bookmarks and categories. A change is told to the other views.
  auto changing_bookmarks = [this, with_store](auto behaviour) {
    // The change runs inside with_store, so it too is refused while the store is missing.
    return [this, run = with_store(behaviour)](Call call) -> Result<Json> {
      Result<Json> answer = run(call);
      // A failed change is not announced. The caller's label goes along so that the feed can tell
      // the view that made the change from the others.
      if (answer) bookmark_feed_.changed(call.caller_label);
      return answer;
    };
  };
  // The calling window's page, as the registry holds it.
  auto current_page_of = [this](Call call) -> CurrentPageLookup {
    // Gives back a function, not the page itself: the address and title are read from the registry
    // when the bookmark code asks. The id is copied so that the lookup does not depend on the
    // call. The target is read without a test, so this suits only commands whose calls carry one.
    return [this, id = call.target->id] { return browsers_.url_and_title(id); };
  };
  dispatcher_.set_behaviour("list_bookmarks", with_store([](AppDataStore& store, Call) {
    return list_bookmarks(store);
  }));
  dispatcher_.set_behaviour("list_bookmark_categories", with_store([](AppDataStore& store, Call) {
    return list_bookmark_categories(store);
  }));
  dispatcher_.set_behaviour("add_current_bookmark", changing_bookmarks([current_page_of](AppDataStore& store, Call call) {
    return add_current_bookmark(store, current_page_of(call));
  }));
  // Uses with_store alone, because looking up a bookmark changes nothing the other views show.
  dispatcher_.set_behaviour("get_current_bookmark", with_store([current_page_of](AppDataStore& store, Call call) {
    return find_current_bookmark(store, current_page_of(call));
  }));
  dispatcher_.set_behaviour("remove_current_bookmark", changing_bookmarks([current_page_of](AppDataStore& store, Call call) {
    return remove_current_bookmark(store, current_page_of(call));
  }));
  dispatcher_.set_behaviour("rename_bookmark", changing_bookmarks([](AppDataStore& store, Call call) {
    return rename_bookmark(store, call.arguments.string("id"), call.arguments.string("title"));
  }));
  dispatcher_.set_behaviour("delete_bookmark", changing_bookmarks([](AppDataStore& store, Call call) {
    return delete_bookmark(store, call.arguments.string("id"));
  }));
  dispatcher_.set_behaviour("move_bookmark", changing_bookmarks([](AppDataStore& store, Call call) {
    // A null categoryId is accepted and handed on as null, whereas id and position must be present
    // values.
    return move_bookmark(store, call.arguments.string("id"),
                         call.arguments.string_or_null("categoryId"),
                         call.arguments.unsigned32("position"));
  }));
  dispatcher_.set_behaviour("create_bookmark_category", changing_bookmarks([](AppDataStore& store, Call call) {
    return create_bookmark_category(store, call.arguments.string("title"),
                                    call.arguments.unsigned32("position"));
  }));
  dispatcher_.set_behaviour("rename_bookmark_category", changing_bookmarks([](AppDataStore& store, Call call) {
    return rename_bookmark_category(store, call.arguments.string("id"),
                                    call.arguments.string("title"));
  }));
  dispatcher_.set_behaviour("delete_bookmark_category", changing_bookmarks([](AppDataStore& store, Call call) {
    return delete_bookmark_category(store, call.arguments.string("id"));
  }));
  dispatcher_.set_behaviour("move_bookmark_category", changing_bookmarks([](AppDataStore& store, Call call) {
    return move_bookmark_category(store, call.arguments.string("id"),
                                  call.arguments.unsigned32("position"));
  }));

  // History and settings.
  dispatcher_.set_behaviour("list_history", with_store([](AppDataStore& store, Call) {
    return list_history(store);
  }));
  dispatcher_.set_behaviour("clear_history", with_store([](AppDataStore& store, Call) {
    return clear_history(store);
  }));
  dispatcher_.set_behaviour("remove_history_entry", with_store([](AppDataStore& store, Call call) {
    return remove_history_entry(store, call.arguments.string("id"));
  }));
  dispatcher_.set_behaviour("get_app_settings", with_store([](AppDataStore& store, Call) {
    return get_app_settings(store);
  }));
  dispatcher_.set_behaviour("set_search_engine", with_store([](AppDataStore& store, Call call) {
    return set_search_engine(store, *search_engine_from_string(call.arguments.string("engine")));
  }));
  dispatcher_.set_behaviour("set_theme_preference", with_store([this](AppDataStore& store, Call call) {
    const ThemePreference preference = *theme_preference_from_string(call.arguments.string("preference"));
    // Saved first: if the write fails, the platform keeps its present scheme and the page gets the
    // error. After a success, Light gives the light scheme, Dark the dark one and any other
    // preference the system's, the same mapping set_up applies to the stored setting at start.
    Result<Json> saved = set_theme_preference(store, preference);
    // Dialogs and drop-down lists drawn by the platform follow the pages at once.
    if (saved) shell_.set_color_scheme(color_scheme_for(preference));
    return saved;
  }));
  dispatcher_.set_behaviour("set_keep_running_after_last_window",
                            with_store([](AppDataStore& store, Call call) {
                              return set_keep_running_after_last_window(
                                  store, call.arguments.boolean("keepRunning"));
                            }));
  dispatcher_.set_behaviour(
      "set_global_shortcut", with_store([this](AppDataStore& store, Call call) -> Result<Json> {
        // The change object lives for this call alone, so its save callback may refer to the local
        // store. The press callback is kept by the shortcut service for later presses and so
        // captures just the application; it does the same as the one registered at start-up.
        ShortcutChange change{*shortcuts_, shortcut_status_,
                              [&store](std::string_view text) { return store.set_shortcut(text); },
                              [this] { on_shortcut_pressed(); }};
        return to_json(NIMBRA_TRY(set_global_shortcut(change, call.arguments.string("shortcut"))));
      }));
  dispatcher_.set_behaviour("get_autostart_enabled", [this](Call) -> Result<Json> {
    if (!login_item_) return fail("开机启动服务不可用");
    return get_autostart_enabled(*login_item_);
  });
  dispatcher_.set_behaviour("set_autostart_enabled", [this](Call call) -> Result<Json> {
    if (!login_item_) return fail("开机启动服务不可用");
    return set_autostart_enabled(*login_item_, call.arguments.boolean("enabled"));
  });

  // Website data.
  dispatcher_.set_async_behaviour("clear_site_data", [this](Call, CallReply reply) {
    // The reply is copied into the callback because this behaviour returns before the clearing is
    // finished; the page's answer is sent from the callback.
    clear_site_data(shell_, site_data_view(shell_), runtime_, [this, reply](Status done) {
      // The rights the user answered go with the sites' data.
      if (done && site_permissions_) done = site_permissions_->forget_all();
      // done now stands for both steps. If the clearing failed, the rights were left alone and its
      // error is sent. If the clearing worked but forgetting the rights failed, the command is
      // rejected although the site data is already gone.
      if (done) {
        reply.resolve(null_answer());
      } else {
        reply.reject(done.error());
      }
    });
  });
}

}  // namespace nimbra
