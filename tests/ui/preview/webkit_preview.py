#!/usr/bin/python3
"""Loads the built page in real WebKitGTK under nimbra://localhost with the security policy
and a stand-in "nimbra" message handler answered from Python, takes snapshots and runs
the storage probe. Run under a display, e.g.:
    node ui/build.mjs --out /tmp/nimbra-site
    xvfb-run -a /usr/bin/python3 tests/ui/preview/webkit_preview.py /tmp/nimbra-site /tmp/nimbra-webkit
"""
import json
import mimetypes
import os
import sys
import tempfile

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
gi.require_version("WebKit2", "4.1")
gi.require_version("Soup", "3.0")
from gi.repository import Gdk, Gio, GLib, Gtk, Soup, WebKit2  # noqa: E402

SITE, OUT = sys.argv[1], sys.argv[2]
os.makedirs(OUT, exist_ok=True)
CSP = ("default-src 'self'; img-src 'self' data: https: http:; style-src 'self'; "
       "connect-src nimbra: http://localhost")

SETTINGS = {"searchEngine": "bing", "shortcut": "Command+Option+B", "themePreference": "dark",
            "keepRunningAfterLastWindow": True}
ANSWERS = {
    "get_app_settings": lambda a: dict(SETTINGS),
    "get_runtime_info": lambda a: {"appVersion": "0.1.7", "platform": "linux", "architecture": "x86_64",
                                   "webviewHostReady": True, "shortcutReady": True,
                                   "shortcut": "Command+Option+B", "shortcutError": None},
    "list_browser_windows": lambda a: [
        {"browserId": 1, "title": "MDN Web Docs", "url": "https://developer.mozilla.org/", "visible": True,
         "alwaysOnTop": True, "hideMode": "none"}],
    "list_bookmarks": lambda a: [
        {"id": "b-1-1", "url": "https://github.com/", "title": "GitHub", "faviconUrl": None, "createdAt": 1,
         "categoryId": None, "position": 0}],
    "list_bookmark_categories": lambda a: [
        {"id": "default-bookmarks", "title": "默认收藏夹", "position": 0, "createdAt": 1}],
    "list_history": lambda a: [],
    "get_autostart_enabled": lambda a: False,
    "get_browser_window_state": lambda a: {"opacity": 0.9, "zoom": 1.0, "alwaysOnTop": True, "hideMode": "leave"},
    "current_browser_url": lambda a: "https://example.com/",
    "copy_browser_url": lambda a: "https://example.com/copied",
    "set_browser_toolbar_expanded": lambda a: a["expanded"],
    "set_browser_interaction_active": lambda a: None,
}
calls = []


def answer(view_name, message, reply):
    from gi.repository import JavaScriptCore
    request = json.loads(message.to_json(0))
    calls.append((view_name, request["command"], request.get("args")))
    handler = ANSWERS.get(request["command"])
    if handler is None:
        reply.return_error_message("浏览窗口已关闭或未注册")
    else:
        value = handler(request.get("args") or {})
        reply.return_value(JavaScriptCore.Value.new_from_json(message.get_context(), json.dumps(value)))
    return True


def serve(request):
    path = request.get_path().lstrip("/") or "index.html"
    full = os.path.join(SITE, path)
    if not os.path.isfile(full):
        request.finish_error(GLib.Error.new_literal(Gio.io_error_quark(), "not found", Gio.IOErrorEnum.NOT_FOUND))
        return
    with open(full, "rb") as handle:
        data = handle.read()
    stream = Gio.MemoryInputStream.new_from_bytes(GLib.Bytes.new(data))
    response = WebKit2.URISchemeResponse.new(stream, len(data))
    kind = mimetypes.guess_type(full)[0] or "application/octet-stream"
    response.set_content_type(kind + ("; charset=utf-8" if kind.startswith("text/") else ""))
    headers = Soup.MessageHeaders.new(Soup.MessageHeadersType.RESPONSE)
    headers.append("Content-Security-Policy", CSP)
    response.set_http_headers(headers)
    request.finish_with_response(response)


data_dir = tempfile.mkdtemp(prefix="nimbra-webkit-")
manager = WebKit2.WebsiteDataManager(base_data_directory=data_dir, base_cache_directory=data_dir)
context = WebKit2.WebContext.new_with_website_data_manager(manager)
context.register_uri_scheme("nimbra", serve)
context.get_security_manager().register_uri_scheme_as_secure("nimbra")
context.get_security_manager().register_uri_scheme_as_cors_enabled("nimbra")

jobs = []
console = []


def make_view(name, width, height, transparent=False):
    content = WebKit2.UserContentManager()
    content.register_script_message_handler_with_reply("nimbra", None)
    content.connect("script-message-with-reply-received::nimbra", lambda _m, msg, reply: answer(name, msg, reply))
    settings = WebKit2.Settings(enable_developer_extras=True, enable_write_console_messages_to_stdout=True,
                                javascript_can_access_clipboard=True)
    view = WebKit2.WebView(web_context=context, user_content_manager=content, settings=settings)
    if transparent:
        rgba = Gdk.RGBA()
        rgba.parse("rgba(0,0,0,0)")
        view.set_background_color(rgba)
    view.connect("load-failed", lambda v, e, uri, err: print("failed", name, uri, err.message) or False)
    window = Gtk.OffscreenWindow()
    window.set_default_size(width, height)
    window.add(view)
    window.show_all()
    return view


def snapshot(view, name, then):
    def done(source, result):
        surface = source.get_snapshot_finish(result)
        surface.write_to_png(os.path.join(OUT, f"{name}.png"))
        print("wrote", name)
        then()
    view.get_snapshot(WebKit2.SnapshotRegion.VISIBLE, WebKit2.SnapshotOptions.NONE, None, done)


def run_js(view, script, then):
    def done(source, result):
        value = source.evaluate_javascript_finish(result)
        then(value.to_string() if value is not None else None)
    view.evaluate_javascript(script, -1, None, None, None, done)


def step_chain(steps):
    def next_step(*_):
        if not steps:
            Gtk.main_quit()
            return False
        steps.pop(0)(next_step)
        return False
    GLib.idle_add(next_step)


def load_and_wait(view, uri, wait_ms, then):
    """Calls then() wait_ms after the page has finished loading."""
    def changed(_view, event):
        if event == WebKit2.LoadEvent.FINISHED:
            view.disconnect(handler)
            GLib.timeout_add(wait_ms, lambda: (then(), False)[1])
    handler = view.connect("load-changed", changed)
    view.load_uri(uri)


views = {}


def page_step(name, uri, width, height, transparent=False, script=None):
    def step(then):
        view = make_view(name, width, height, transparent)
        views[name] = view

        def after_load():
            def shot(_=None):
                snapshot(view, name, then)
            if script:
                run_js(view, script, lambda value: GLib.timeout_add(400, lambda: (shot(), False)[1]))
            else:
                shot()
        load_and_wait(view, uri, 700, after_load)
    return step


copy_results = []


def copy_step():
    """Copies the address from the toolbar and reads the system clipboard back."""
    def step(then):
        view = views["toolbar-menu"]

        def read_status(_value):
            def after():
                run_js(view, "document.querySelector('#toolbar-status').textContent", lambda status: (
                    copy_results.append((status, Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD).wait_for_text())), then()))
                return False
            GLib.timeout_add(400, after)
        run_js(view, "document.querySelector('#menu-copy-button').click(); true", read_status)
    return step


probe_titles = []


def probe_step(phase):
    def step(then):
        view = views.get("probe") or make_view("probe", 400, 200)
        views["probe"] = view
        query = f"?phase={phase}" if phase else ""

        def read():
            probe_titles.append((phase, view.get_title()))
            then()
        load_and_wait(view, f"nimbra://localhost/profile-probe.html{query}", 500, read)
    return step


step_chain([
    page_step("launcher", "nimbra://localhost/index.html", 960, 680),
    page_step("settings", "nimbra://localhost/index.html?view=settings", 560, 520),
    page_step("toolbar", "nimbra://localhost/index.html?view=browser&browserId=3", 720, 54, transparent=True),
    page_step("toolbar-menu", "nimbra://localhost/index.html?view=browser&browserId=3", 720, 420, transparent=True,
              script="document.querySelector('#more-button').click(); true"),
    copy_step(),
    probe_step("set"),
    probe_step("check"),
    probe_step(None),
])
GLib.timeout_add(60000, lambda: (Gtk.main_quit(), False)[1])
Gtk.main()
print("copy:", copy_results)
print("probe titles:", probe_titles)
print("commands:", sorted({(view, command) for view, command, _ in calls}))
