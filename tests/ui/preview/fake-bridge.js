// A stand-in for the native command bridge, injected before the page's own script when the
// page is previewed in a plain browser. It keeps a small in-memory world and records calls.
(() => {
  const config = window.__nimbraPreview ?? {};
  const calls = [];
  window.__nimbraCalls = calls;
  const now = Date.now();
  const settings = {
    searchEngine: 'bing',
    shortcut: 'Command+Option+B',
    themePreference: config.theme ?? 'system',
    keepRunningAfterLastWindow: true,
    ...(config.settings ?? {}),
  };
  const windows = config.windows ?? [
    { browserId: 1, title: 'MDN Web Docs', url: 'https://developer.mozilla.org/zh-CN/', visible: true, alwaysOnTop: true, hideMode: 'none' },
    { browserId: 2, title: 'Hacker News', url: 'https://news.ycombinator.com/', visible: false, alwaysOnTop: true, hideMode: 'leave' },
    { browserId: 3, title: '', url: 'https://www.bilibili.com/video/BV1xx411c7mD', visible: true, alwaysOnTop: false, hideMode: 'none' },
  ];
  const overlay = { clickThrough: false, translucency: 'always', videoFill: false, muted: false, ...(config.overlay ?? {}) };
  const categories = config.categories ?? [
    { id: 'default-bookmarks', title: '默认收藏夹', position: 0, createdAt: now },
    { id: 'c-1-1', title: '工作', position: 1, createdAt: now },
    { id: 'c-1-2', title: '阅读清单', position: 2, createdAt: now },
  ];
  const bookmark = (id, title, url, categoryId, position) => ({
    id, title, url, faviconUrl: null, createdAt: now, categoryId, position,
  });
  const bookmarks = config.bookmarks ?? [
    bookmark('b-1-3', 'GitHub', 'https://github.com/', null, 0),
    bookmark('b-1-4', '少数派', 'https://sspai.com/', null, 1),
    bookmark('b-1-5', 'MDN Web Docs', 'https://developer.mozilla.org/', 'default-bookmarks', 0),
    bookmark('b-1-6', 'Wikipedia', 'https://zh.wikipedia.org/', 'default-bookmarks', 1),
    bookmark('b-1-7', 'Linear', 'https://linear.app/', 'c-1-1', 0),
    bookmark('b-1-8', 'Figma', 'https://www.figma.com/', 'c-1-1', 1),
    bookmark('b-1-9', '阮一峰的网络日志', 'https://www.ruanyifeng.com/blog/', 'c-1-2', 0),
  ];
  const history = config.history ?? [
    { id: 'h-1-1', url: 'https://developer.mozilla.org/zh-CN/docs/Web/CSS', title: 'CSS：层叠样式表 | MDN', visitedAt: now - 60_000 },
    { id: 'h-1-2', url: 'https://news.ycombinator.com/', title: 'Hacker News', visitedAt: now - 3_600_000 },
    { id: 'h-1-3', url: 'https://www.bilibili.com/', title: '', visitedAt: now - 86_400_000 },
    { id: 'h-1-4', url: 'https://sspai.com/post/73145', title: '效率工具指南', visitedAt: now - 2 * 86_400_000 },
  ];
  const windowState = config.windowState ?? { opacity: 0.85, zoom: 1.1, alwaysOnTop: true, hideMode: 'none' };
  let nextId = 4;

  const fail = (message) => Promise.reject(new Error(message));
  const handlers = {
    get_app_settings: () => ({ ...settings }),
    get_runtime_info: () => ({
      appVersion: '0.1.7', platform: 'linux', architecture: 'x86_64', webviewHostReady: true,
      shortcutReady: config.shortcutReady ?? true, shortcut: settings.shortcut,
      shortcutError: config.shortcutReady === false ? '快捷键已被其他程序占用' : null,
    }),
    list_browser_windows: () => windows.map((w) => ({ ...w })),
    new_browser: () => {
      const id = nextId++;
      windows.push({ browserId: id, title: '', url: 'https://www.bing.com/', visible: true, alwaysOnTop: true, hideMode: 'none' });
      return { browserId: id, windowLabel: `browser-window-${id}`, toolbarLabel: `browser-toolbar-${id}`, contentLabel: `browser-content-${id}`, url: 'https://www.bing.com/' };
    },
    open_browser: ({ url }) => {
      const id = nextId++;
      windows.push({ browserId: id, title: '', url, visible: true, alwaysOnTop: true, hideMode: 'none' });
      return { browserId: id, windowLabel: `browser-window-${id}`, toolbarLabel: `browser-toolbar-${id}`, contentLabel: `browser-content-${id}`, url };
    },
    hide_browser_window: ({ browserId }) => { windows.find((w) => w.browserId === browserId).visible = false; return null; },
    show_browser_window: ({ browserId }) => { windows.find((w) => w.browserId === browserId).visible = true; return null; },
    focus_browser_window: () => null,
    close_browser_window: ({ browserId }) => { windows.splice(windows.findIndex((w) => w.browserId === browserId), 1); return null; },
    show_all_browser_windows: () => { windows.forEach((w) => { w.visible = true; }); return null; },
    hide_all_browser_windows: () => { windows.forEach((w) => { w.visible = false; }); return null; },
    close_all_browser_windows: () => { windows.length = 0; return null; },
    show_settings_window: () => null,
    list_bookmarks: () => bookmarks.map((b) => ({ ...b })),
    list_bookmark_categories: () => categories.map((c) => ({ ...c })),
    list_history: () => history.map((h) => ({ ...h })),
    clear_history: () => { history.length = 0; return null; },
    remove_history_entry: ({ id }) => {
      const at = history.findIndex((h) => h.id === id);
      if (at === -1) return fail('找不到历史记录');
      history.splice(at, 1);
      return null;
    },
    reopen_closed_browser: () => null,
    set_theme_preference: ({ preference }) => { settings.themePreference = preference; return { ...settings }; },
    set_search_engine: ({ engine }) => { settings.searchEngine = engine; return { ...settings }; },
    set_keep_running_after_last_window: ({ keepRunning }) => { settings.keepRunningAfterLastWindow = keepRunning; return { ...settings }; },
    get_autostart_enabled: () => false,
    set_autostart_enabled: ({ enabled }) => enabled,
    set_global_shortcut: ({ shortcut }) => { settings.shortcut = shortcut; return { ...settings }; },
    get_shortcut_mechanism: () => ({ mechanism: 'x11', note: null, desktopConsent: null }),
    clear_site_data: () => null,
    check_for_updates: () => ({ configured: false, available: false, currentVersion: '0.1.7', version: null, notes: null, message: '当前开发版本尚未配置正式更新源' }),
    get_browser_window_state: () => ({ ...windowState }),
    get_browser_overlay_options: () => ({ ...overlay }),
    set_browser_click_through: ({ clickThrough }) => { overlay.clickThrough = clickThrough; return clickThrough; },
    stop_browser_click_through: () => false,
    list_downloads: () => [],
    cancel_download: () => null,
    cancel_browser_download: () => null,
    set_browser_translucency: ({ translucency }) => { overlay.translucency = translucency; return translucency; },
    set_browser_video_fill: ({ videoFill }) => { overlay.videoFill = videoFill; return videoFill; },
    set_browser_muted: ({ muted }) => { overlay.muted = muted; return muted; },
    set_browser_window_muted: ({ browserId, muted }) => { windows.find((w) => w.browserId === browserId).muted = muted; return muted; },
    current_browser_url: () => config.currentUrl ?? 'https://developer.mozilla.org/zh-CN/docs/Web/CSS',
    copy_browser_url: () => config.currentUrl ?? 'https://developer.mozilla.org/zh-CN/docs/Web/CSS',
    request_browser_navigation_state: () => {
      const url = config.currentUrl ?? 'https://developer.mozilla.org/zh-CN/docs/Web/CSS';
      const detail = { browserId: Number(new URLSearchParams(location.search).get('browserId') ?? 1),
        state: 'finished', url, title: config.currentTitle ?? '', bestEffort: true };
      setTimeout(() => window.dispatchEvent(new CustomEvent('nimbra:navigation-state', { detail })), 0);
      return null;
    },
    set_browser_toolbar_expanded: ({ expanded }) => expanded,
    set_browser_interaction_active: () => null,
    set_browser_opacity: ({ opacity }) => opacity,
    set_browser_zoom: ({ zoom }) => zoom,
    set_browser_always_on_top: ({ alwaysOnTop }) => alwaysOnTop,
    set_browser_hide_mode: ({ hideMode }) => hideMode,
    navigate_browser: ({ url }) => url,
    go_back_browser: () => true,
    go_forward_browser: () => false,
    reload_browser: () => null,
    close_browser: () => null,
    open_browser_external: () => null,
    open_external_url: () => null,
    open_web_url: () => null,
    add_current_bookmark: () => bookmarks[0],
    get_current_bookmark: () => null,
    remove_current_bookmark: () => true,
    rename_bookmark: ({ id, title }) => ({ ...bookmarks.find((b) => b.id === id), title }),
    delete_bookmark: () => true,
    move_bookmark: ({ id }) => bookmarks.find((b) => b.id === id),
    create_bookmark_category: ({ title, position }) => ({ id: `c-9-${position}`, title, position, createdAt: now }),
    rename_bookmark_category: ({ id, title }) => ({ ...categories.find((c) => c.id === id), title }),
    delete_bookmark_category: () => true,
    move_bookmark_category: ({ id, position }) => ({ ...categories.find((c) => c.id === id), position }),
    start_browser_drag: () => null,
    start_browser_resize: () => null,
  };

  window.webkit = {
    messageHandlers: {
      nimbra: {
        postMessage({ command, args }) {
          calls.push({ command, args });
          const refused = config.refuse?.[command];
          if (refused) return fail(refused);
          const handler = handlers[command];
          if (!handler) return fail(`unknown command ${command}`);
          return new Promise((resolve, reject) => {
            setTimeout(() => {
              try {
                resolve(handler(args ?? {}));
              } catch (error) {
                reject(error);
              }
            }, config.latencyMs ?? 5);
          });
        },
      },
    },
  };
})();
