/*
 * Holds one string of JavaScript that gives a page script short ways to find elements, wait, poll,
 * record text changes and send keydown events.
 */
#pragma once
// Helpers the GUI tests' page scripts can use: $, $$, text, sleep, until, watchText, key.

namespace nimbra::testing {

// The helpers are top-level const declarations, so running this text twice in one scope is a
// redeclaration error. until tests its condition at least once, takes a throw as undefined, and on
// timeout returns the last falsy value instead of throwing, so the caller must check the result.
constexpr const char* kPagePrelude = R"js(
  const $ = (selector) => document.querySelector(selector);
  const $$ = (selector) => [...document.querySelectorAll(selector)];
  const text = (selector) => $(selector)?.textContent.trim();
  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  const until = async (condition, ms) => {
    const end = Date.now() + ms;
    for (;;) {
      let value;
      try { value = condition(); } catch (error) { value = undefined; }
      if (value || Date.now() > end) return value;
      await sleep(40);
    }
  };
  // Every text written into an element from now on (status lines are shared by several
  // sources, so a message may be replaced before a poll sees it).
  const watchText = (selector) => {
    const target = $(selector); const written = [];
    new MutationObserver(() => written.push(target.textContent.trim()))
      .observe(target, { childList: true, characterData: true, subtree: true });
    return written;
  };
  const key = (target, init) => target.dispatchEvent(
    new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init }));
)js";

}  // namespace nimbra::testing
