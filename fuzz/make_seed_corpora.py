#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into fuzz/corpus/<target>/.

Seeds come from the shared conformance data (../shared/testdata: the URL suite and the
JSON suite) and from documents shaped like the unit tests' fixtures. Run once when a
target is added; the fuzzers add what they find to the same folders. Files already
there (inputs kept from past crashes among them) are left alone.
"""
import base64
import hashlib
import json
import os
import pathlib
import random

ROOT = pathlib.Path(__file__).resolve().parent
TESTDATA = ROOT.parent.parent / "shared" / "testdata"
random.seed(17)


def write(target, name, data):
    folder = ROOT / "corpus" / target
    folder.mkdir(parents=True, exist_ok=True)
    if isinstance(data, str):
        data = data.encode("utf-8")
    path = folder / name
    if not path.exists():
        path.write_bytes(data)


def json_suite(names):
    suite = TESTDATA / "json-test-suite"
    return [(n, (suite / n).read_bytes()) for n in names if (suite / n).exists()]


JSON_SUITE_SEEDS = [
    "y_object_duplicated_key.json", "n_structure_unclosed_array.json",
    "i_number_huge_exp.json", "y_string_utf8.json", "n_string_invalid_utf-8.json",
    "i_string_UTF-16LE_with_BOM.json", "y_number_negative_zero.json",
    "n_object_trailing_comment.json",
]

# app-data.json
bookmark = {"id": "b-1700000000000-1", "url": "https://a.example/", "title": "A",
            "faviconUrl": "https://a.example/favicon.ico", "createdAt": 1700000000000,
            "categoryId": "c-1700000000000-2", "position": 0}
category = {"id": "c-1700000000000-2", "title": "工作", "position": 0,
            "createdAt": 1700000000000}
history = {"id": "h-1700000000000-3", "url": "https://b.example/path?q=1",
           "title": "B 页面", "visitedAt": 1700000000001}
settings = {"searchEngine": "duckduckgo", "shortcut": "Ctrl+B", "themePreference": "dark",
            "keepRunningAfterLastWindow": False}
full = {"version": 2, "defaultBookmarksSeedVersion": 1, "bookmarks": [bookmark],
        "bookmarkCategories": [category], "history": [history], "settings": settings}
write("app_data_loader", "full.json", json.dumps(full, ensure_ascii=False, indent=2))
write("app_data_loader", "unseeded.json", json.dumps(
    {"version": 2, "history": [], "bookmarks": [dict(bookmark, categoryId=None)],
     "settings": {"searchEngine": "google", "shortcut": "Alt+B"}}))
write("app_data_loader", "version1.json", json.dumps(
    {"version": 1, "bookmarks": [bookmark, dict(bookmark, id="b-2", url="ftp://x/")],
     "bookmarkCategories": [category], "history": [history, history], "settings": settings}))
write("app_data_loader", "duplicates.json", json.dumps(
    {"version": 2, "defaultBookmarksSeedVersion": 1,
     "bookmarks": [bookmark, dict(bookmark, id="b-9"), dict(bookmark, faviconUrl="ftp://a/")],
     "bookmarkCategories": [category, category], "history": [history] * 3,
     "settings": dict(settings, shortcut="x" * 129)}))
write("app_data_loader", "version3.json", json.dumps(dict(full, version=3)))
for name, data in json_suite(JSON_SUITE_SEEDS):
    write("app_data_loader", name, data)

# window-state.json
entry = {"id": 3, "url": "https://a.example/", "x": -10, "y": 20, "width": 800,
         "height": 600, "opacity": 0.35, "zoom": 1.25, "alwaysOnTop": False,
         "hideMode": "leave"}
write("window_state_loader", "two.json", json.dumps(
    {"version": 1, "windows": [dict(entry, id=2, hideMode="none"), entry]},
    separators=(",", ":")))
write("window_state_loader", "limits.json",
      '{"extra":{"a":[1,2]},"windows":[{"hideMode":"none","zoom":2,"opacity":1,'
      '"alwaysOnTop":true,"height":4294967295,"width":1,"y":-2147483648,"x":2147483647,'
      '"url":"https://a.example/","id":18446744073709551615,"note":null}],"version":1}')
write("window_state_loader", "duplicate-ids.json", json.dumps(
    {"version": 1, "windows": [entry, dict(entry, url="http://b.example/x"),
                               dict(entry, id=0), dict(entry, url="file:///etc")]}))
write("window_state_loader", "empty.json", '{"version":1,"windows":[]}')
for name, data in json_suite(JSON_SUITE_SEEDS):
    write("window_state_loader", name, data)

# URLs: a spread of the URL suite, "base\ninput" where the case has a base.
cases = [c for c in json.loads((TESTDATA / "urltestdata.json").read_text()) if isinstance(c, dict)]
for index, case in enumerate(random.sample(cases, 40)):
    text = case["input"] if not case.get("base") else case["base"] + "\n" + case["input"]
    write("url_parser", "wpt-%03d" % index, text)

# Bridge calls: command index, label choice, URL choice, label text, URL text, args.
def call(command, label, url, args, any_label="", any_url=""):
    return (bytes([command, label, url]) + any_label.encode() + b"\\" + any_url.encode()
            + b"\\" + json.dumps(args).encode())

write("command_arguments", "launcher-open", call(2, 0, 0, {"url": "https://a.example/"}))
write("command_arguments", "launcher-close", call(5, 0, 0, {"browserId": 1}))
write("command_arguments", "toolbar-zoom", call(12, 2, 1, {"zoom": 1.5}))
write("command_arguments", "border-hide-mode", call(21, 3, 0, {"hideMode": "leave"}))
write("command_arguments", "move-bookmark", call(37, 0, 0,
      {"id": "b-1", "categoryId": None, "position": 4294967295}))
write("command_arguments", "settings-engine", call(45, 1, 0, {"engine": "duckduckgo"}))
write("command_arguments", "content-view", call(22, 6, 6, {"source": "x", "active": True}))
write("command_arguments", "any-label", call(3, 15, 7, {"url": None}, "browser-toolbar-2",
                                             "nimbra://localhost/x"))
write("command_arguments", "big-id", call(7, 0, 0, {"browserId": 1.8446744073709552e19}))

# Update manifests, shaped like the manifest tests' fixtures.
single = {"version": "0.2.0", "notes": "更快的窗口", "pub_date": "2025-01-31T12:00:00Z",
          "url": "https://updates.invalid/nimbra", "signature": "s"}
write("update_manifest", "single.json", json.dumps(single, ensure_ascii=False))
write("update_manifest", "platforms.json", json.dumps(
    {"version": "v1.0.0-rc.1+build.5", "notes": None, "platforms": {
        "linux-x86_64": {"url": "https://u.invalid/a", "signature": "s"},
        "darwin-aarch64": {"url": "https://u.invalid/b", "signature": "t"}}}))
write("update_manifest", "http.json", json.dumps(dict(single, url="http://u.invalid/a")))
write("update_manifest", "bad-date.json", json.dumps(dict(single, pub_date="2025-02-30T25:00:00Z")))
for name, data in json_suite(JSON_SUITE_SEEDS[:4]):
    write("update_manifest", name, data)

# minisign texts: the shapes the minisign tool writes, with random bytes for key and
# signature (the readers are what is fuzzed; no private key is kept).
def b64(data):
    return base64.b64encode(data).decode()

key_id = bytes(random.randrange(256) for _ in range(8))
key = bytes(random.randrange(256) for _ in range(32))
key_line = b64(b"Ed" + key_id + key)
write("minisign", "public-key-line", key_line)
write("minisign", "public-key-file", "untrusted comment: minisign public key\n" + key_line + "\n")
for algorithm in (b"Ed", b"ED"):
    sig = bytes(random.randrange(256) for _ in range(64))
    glob = bytes(random.randrange(256) for _ in range(64))
    text = ("untrusted comment: signature from minisign secret key\n" + b64(algorithm + key_id + sig)
            + "\ntrusted comment: timestamp:1700000000\tfile:nimbra\n" + b64(glob) + "\n")
    name = "signature-" + algorithm.decode()
    write("minisign", name, text)
    write("minisign", name + "-base64", b64(text.encode()))
write("minisign", "signature-crlf", text.replace("\n", "\r\n"))

# Shortcut combinations, as settings records them and as the tests list them.
for index, combination in enumerate([
        "Command+Option+B", "Ctrl+Shift+F5", "Alt+Space", "F12", "cmd+alt+arrowup",
        " Super+Meta+7 ", "Control+Option+Shift+Command+Z", "\u3000Ctrl+B\u3000", "Ctrl++",
        "Shift+F24", "Ctrl+Alt+Delete", "Option+Enter"]):
    write("shortcut_combination", "combination-%02d" % index, combination)
