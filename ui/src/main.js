// Entry point of the embedded page: picks the view from the query and starts it.

import { invoke } from './core/bridge.js';
import { keyboardOf, pageKeyHint } from './core/key-names.js';
import { errorText } from './core/messages.js';
import { routeFromQuery } from './core/route.js';
import { pageShortcutKey, selectsInterfaceText } from './core/shortcut-keys.js';
import { requireElement } from './page/dom.js';
import { installIcons } from './page/icons.js';
import { startLauncher } from './page/launcher.js';
import { runProfileProbe } from './page/probe-page.js';
import { startResizeView } from './page/resize-view.js';
import { listenForSettingsChanges } from './page/settings-broadcast.js';
import { SettingsView } from './page/settings-view.js';
import { StatusLine } from './page/status-line.js';
import { ThemeControl } from './page/theme-control.js';
import { Toast } from './page/toast.js';
import { installTooltips } from './page/tooltips.js';
import { startToolbar } from './page/toolbar.js';

// Drawn as soon as the script runs, before the load event: the first frame that shows has
// the saved colours whenever they are known already.
const theme = new ThemeControl();
theme.applyInitial();

function markView(view) {
  document.documentElement.dataset.view = view;
  document.body.dataset.view = view;
}

/** Launcher and settings share the header, the status line and the keyboard shortcuts. */
function startApplicationView(view) {
  const status = new StatusLine(requireElement('#form-message'), {
    toast: new Toast(requireElement('#app-toast')),
    scroller: requireElement('#app-main'),
  });
  theme.report = (text, isError) => (isError ? status.fail(text) : status.show(text));
  installTooltips(requireElement('#page-tooltip'));
  requireElement('#address-key-hint').textContent = pageKeyHint('K', keyboardOf(navigator.userAgent));
  theme.bindToggle(requireElement('#theme-toggle-button'));
  theme.bindSegments([...document.querySelectorAll('[data-theme-choice]')]);
  theme.load();
  // The page stays hidden until a theme is drawn; never longer than a moment.
  setTimeout(() => {
    if (!document.documentElement.dataset.theme) theme.apply(theme.preference);
  }, 300);
  // Another window may have changed the theme meanwhile.
  window.addEventListener('focus', () => theme.refresh());
  listenForSettingsChanges((what) => {
    if (what === 'theme' || what === '') theme.refresh();
    if (what === 'shortcut' || what === '') launcher?.refreshRuntimeStatus();
  });

  const openSettingsWindow = async () => {
    try {
      await invoke('show_settings_window');
    } catch (error) {
      status.fail(`打开设置失败：${errorText(error)}`);
    }
  };
  requireElement('#header-settings-button').addEventListener('click', openSettingsWindow);
  // The tray's quit, here too: some desktops show no tray.
  requireElement('#header-quit-button').addEventListener('click', async () => {
    try {
      await invoke('quit_application');
    } catch (error) {
      status.fail(`退出失败：${errorText(error)}`);
    }
  });

  let launcher = null;
  let settings = null;
  if (view === 'settings') {
    // The line's first text speaks of the launcher's windows; here it starts empty.
    const line = requireElement('#form-message');
    line.textContent = '';
    requireElement('#settings-status-slot').append(line);
    settings = new SettingsView({ status, theme });
    settings.load();
  }
  requireElement('#settings-tab').addEventListener('click', () => {
    if (view !== 'settings') {
      openSettingsWindow();
      return;
    }
    selectSettingsTab();
    settings.load();
  });
  if (view === 'launcher') {
    launcher = startLauncher({ status });
    // What a tray item came to, told by the native side.
    window.addEventListener('nimbra:launcher-message', (event) => {
      const text = String(event.detail?.text ?? '');
      if (text === '') return;
      if (event.detail?.error === true) status.fail(text);
      else status.show(text);
    });
  }

  document.addEventListener('keydown', async (event) => {
    if (selectsInterfaceText(event)) {
      event.preventDefault();
      return;
    }
    const key = pageShortcutKey(event);
    if (key === 'new-window') {
      event.preventDefault();
      status.show('正在创建新浏览窗口…');
      try {
        const opened = await invoke('new_browser', { url: null });
        status.show(`已创建浏览窗口 #${opened?.browserId}。`);
        launcher?.refreshWindows();
      } catch (error) {
        status.fail(`新建窗口失败：${errorText(error)}`);
      }
    } else if (key === 'reopen-closed-window') {
      event.preventDefault();
      try {
        const reopened = await invoke('reopen_closed_browser');
        if (reopened === null) {
          status.show('没有可重新打开的窗口');
          return;
        }
        status.show(reopened.title ? `已重新打开“${reopened.title}”` : `已重新打开浏览窗口 #${reopened.browserId}。`);
        launcher?.refreshWindows();
      } catch (error) {
        // Worded as any window the launcher could not open (at the window limit, say).
        status.fail(`打开失败：${errorText(error)}`);
      }
    } else if (key === 'focus-address') {
      event.preventDefault();
      if (launcher) launcher.focusAddress();
      else document.querySelector('#address-input')?.focus();
    }
  });
}

function selectSettingsTab() {
  for (const tab of document.querySelectorAll('[role="tab"]')) {
    tab.setAttribute('aria-selected', String(tab.id === 'settings-tab'));
  }
  for (const panel of document.querySelectorAll('[role="tabpanel"]')) {
    panel.hidden = panel.id !== 'settings-panel';
  }
}

function start() {
  if (document.documentElement.dataset.page === 'profile-probe') {
    runProfileProbe();
    return;
  }
  const route = routeFromQuery(location.search);
  installIcons();
  markView(route.view);
  if (route.view === 'browser' || route.view === 'resize') {
    document.body.dataset.browserId = String(route.browserId);
  }
  if (route.view === 'browser') {
    startToolbar({ browserId: route.browserId, theme });
  } else if (route.view === 'resize') {
    startResizeView({ direction: route.direction });
  } else {
    startApplicationView(route.view);
  }
}

if (document.readyState === 'complete') start();
else window.addEventListener('load', start, { once: true });
