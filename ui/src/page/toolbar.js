// The toolbar strip of a browser window: title lines, drag and resize, the page's sound,
// opacity, hide mode, keep-on-top, close, and the menu with navigation, zoom and window
// tools.

import { isSearchEngine, normalizeAddress } from '../core/address.js';
import { invoke } from '../core/bridge.js';
import { titleLines } from '../core/display.js';
import { downloadsOf, stripDownload } from '../core/downloads.js';
import { LatestValueSender } from '../core/latest-value-sender.js';
import { keyboardOf, textWithShownKeys } from '../core/key-names.js';
import { actionFailed, actionSucceeded, errorText } from '../core/messages.js';
import { OverlayExpansion } from '../core/overlay-expansion.js';
import { promptFor } from '../core/permission-text.js';
import { isPageSoundFor, soundMark, soundMessage } from '../core/page-sound.js';
import {
  autoRefreshMessage, checkedOverlayOptions, checkedWindowState, isWindowKeyFor, clickThroughMessage,
  failurePanelText, hideModeLabels, hideModeMessage, httpFallbackAddress, mobileModeMessage, pointerReachOf,
  isNavigationDetailFor, isOverlayDetailFor, isPageNoticeFor, percentText, timeoutPanelText, translucencyMessage,
  videoFillMessage,
} from '../core/toolbar-state.js';
import { BookmarkStar } from './bookmark-star.js';
import { FindBar } from './find-bar.js';
import { writeClipboardText } from './clipboard.js';
import { requireElement } from './dom.js';
import { PermissionPrompt } from './permission-prompt.js';
import { listenForSettingsChanges } from './settings-broadcast.js';
import { ThemeControl } from './theme-control.js';
import { Toast } from './toast.js';

const HINT_KEY = 'nimbra:leave-hide-hint-seen';
const OPACITY_TOOLTIP = '拖动调整当前网页透明度，最低 10%';
const OPACITY_SLIDER_TITLE = '拖动调整当前网页透明度，最低百分之十';
// The view's height while a tooltip hangs below the strip: three lines of text and its shadow.
const TOOLTIP_ROOM = 140;
// The menu's own limit, and the room below it for its shadow.
const MENU_MOST = 520;
const MENU_SHADOW_ROOM = 32;
// The zoom slider's value Ctrl+0 puts back (100 %).
const ZOOM_RESET = '100';

/**
 * Settles once the view's collapsed size has reached the page and a frame of it has been
 * painted: only then does WebKit draw the view afresh when it grows again.
 */
function collapsedFramePainted(strip) {
  const frame = () => new Promise((resolve) => requestAnimationFrame(() => resolve()));
  return new Promise((resolve) => {
    const painted = () => {
      window.removeEventListener('resize', painted);
      clearTimeout(timer);
      frame().then(frame).then(resolve);
    };
    const timer = setTimeout(painted, 300);
    if (window.innerHeight <= strip.offsetHeight + 1) painted();
    else window.addEventListener('resize', painted);
  });
}

export function startToolbar({ browserId, theme = new ThemeControl() }) {
  const toolbar = new Toolbar(browserId);
  theme.report = (text, isError) => toolbar.write(text, isError, false);
  document.body.dataset.toolbarExpanded = 'true';
  theme.load();
  window.addEventListener('focus', () => theme.refresh());
  listenForSettingsChanges(() => {
    theme.refresh();
    toolbar.readSearchEngine();
  });
  toolbar.start();
  return toolbar;
}

class Toolbar {
  constructor(browserId) {
    this.browserId = browserId;
    this.keyboard = keyboardOf(navigator.userAgent);
    this.engine = 'bing';
    this.alwaysOnTop = true;
    this.hideMode = 'none';
    this.pointerReach = 'everywhere';
    this.overlay = { clickThrough: false, translucency: 'always', videoFill: false, mobileMode: false, autoRefresh: 0 };
    this.sound = { playingAudio: false, muted: false };
    this.touched = { opacity: false, zoom: false, alwaysOnTop: false, hideMode: false, overlay: false };
    this.menuOpen = false;
    this.hovered = new Set();
    this.pointerPressed = false;
    this.focusInside = false;
    this.addressEdited = false;

    const $ = (selector) => requireElement(selector);
    this.root = $('#browser-toolbar');
    this.dragHandle = $('#window-drag-handle');
    this.favicon = $('#toolbar-favicon');
    this.strip = $('#toolbar-strip');
    this.titleLine = $('#toolbar-title');
    this.hostLine = $('#toolbar-host');
    this.status = $('#toolbar-status');
    this.toast = new Toast($('#toolbar-toast'));
    this.opacityControl = $('#toolbar-opacity-control');
    this.opacityInput = $('#opacity-input');
    this.opacityOutput = $('#opacity-output');
    this.soundButton = $('#sound-button');
    this.hideModeButton = $('#hide-mode-button');
    this.alwaysOnTopButton = $('#always-on-top-button');
    this.moreButton = $('#more-button');
    this.closeButton = $('#close-window-button');
    this.menu = $('#more-menu');
    this.loadErrorPanel = $('#load-error-panel');
    this.loadErrorText = $('#load-error-text');
    this.httpFallbackButton = $('#load-error-http-button');
    this.httpFallback = null;  // the address the http button opens, while it is offered
    this.addressForm = $('#toolbar-address-form');
    this.address = $('#toolbar-address');
    this.star = new BookmarkStar($('#toolbar-bookmark-button'), {
      runAction: (word, command) => this.runAction(word, command),
      report: (text) => this.write(text, true, false, { seen: false }),
    });
    this.findBar = new FindBar({
      bar: $('#find-bar'),
      input: $('#find-input'),
      count: $('#find-count'),
      previousButton: $('#find-previous-button'),
      nextButton: $('#find-next-button'),
      closeButton: $('#find-close-button'),
    }, {
      onOpenChanged: () => this.updateExpansion(),
      report: (text) => this.fail(text),
    });
    this.permissionPrompt = new PermissionPrompt({
      panel: $('#permission-prompt'),
      text: $('#permission-text'),
      keep: $('#permission-keep'),
      allowButton: $('#permission-allow-button'),
      denyButton: $('#permission-deny-button'),
    }, {
      // The question comes first: an open menu (the address typed into it, a failure
      // panel) closes, so the first click answers instead of closing the menu.
      onOpenChanged: (open) => {
        if (open) this.setMenuOpen(false);
        this.updateExpansion();
      },
      report: (text) => this.fail(text),
    });
    this.zoomInput = $('#zoom-input');
    this.zoomOutput = $('#zoom-output');
    this.firstMenuEntry = $('#toolbar-back-button');
    this.resizeHandles = [$('#resize-north-west'), $('#resize-north'), $('#resize-north-east')];
    this.clickThroughBadge = $('#click-through-badge');
    this.autoRefreshBadge = $('#auto-refresh-badge');
    this.download = $('#toolbar-download');
    this.downloadText = $('#toolbar-download-text');
    this.downloadFill = $('#toolbar-download-fill');
    this.downloadCancel = $('#toolbar-download-cancel');
    this.shownDownload = null;
    this.clickThroughButton = $('#menu-click-through-button');
    this.videoFillButton = $('#menu-video-fill-button');
    this.mobileModeButton = $('#menu-mobile-mode-button');
    this.translucencyButtons = [...document.querySelectorAll('[data-translucency]')];
    this.autoRefreshButtons = [...document.querySelectorAll('[data-auto-refresh]')];
    this.menuButtons = {
      back: $('#toolbar-back-button'),
      forward: $('#toolbar-forward-button'),
      reload: $('#toolbar-reload-button'),
      retry: $('#load-error-retry-button'),
      errorCopy: $('#load-error-copy-button'),
      errorExternal: $('#load-error-external-button'),
      copy: $('#menu-copy-button'),
      newWindow: $('#menu-new-window-button'),
      launcher: $('#menu-launcher-button'),
      external: $('#menu-external-button'),
    };

    this.expansion = new OverlayExpansion(
      async (expanded, height) => {
        await invoke('set_browser_toolbar_expanded', { expanded, height: height ?? this.strip.offsetHeight });
        if (!expanded) await collapsedFramePainted(this.strip);
      },
      (error) => this.fail(`工具栏浮层布局失败：${errorText(error)}`),
    );
    this.opacity = new LatestValueSender(
      (opacity) => invoke('set_browser_opacity', { opacity }),
      (outcome) => this.opacitySettled(outcome),
    );
    this.opacity.confirmed = 1;
    this.zoom = new LatestValueSender(
      (zoom) => invoke('set_browser_zoom', { zoom }),
      (outcome) => this.zoomSettled(outcome),
    );
    this.zoom.confirmed = 1;
  }

  async start() {
    window.addEventListener('nimbra:navigation-state', (event) => this.navigationState(event.detail));
    window.addEventListener('nimbra:page-notice', (event) => this.pageNotice(event.detail));
    window.addEventListener('nimbra:window-key', (event) => {
      if (isWindowKeyFor(event.detail, this.browserId)) this.windowKey(event.detail.action);
    });
    window.addEventListener('nimbra:downloads', (event) => {
      const downloads = downloadsOf(event.detail, this.browserId);
      if (downloads) this.showDownloads(downloads);
    });
    window.addEventListener('nimbra:permission-prompt', (event) => {
      const prompt = promptFor(event.detail, this.browserId);
      if (prompt !== undefined) this.permissionPrompt.show(prompt);
    });
    window.addEventListener('nimbra:page-sound', (event) => {
      if (isPageSoundFor(event.detail, this.browserId)) this.showSound(event.detail);
    });
    window.addEventListener('nimbra:overlay-options', (event) => {
      if (isOverlayDetailFor(event.detail, this.browserId)) this.showOverlay(checkedOverlayOptions(event.detail));
    });
    this.trackInteraction();
    this.findBar.wire();
    this.permissionPrompt.wire();
    this.wireMenu();
    this.wireControls();
    // Now that someone listens: what the page did while this toolbar still loaded was told
    // to no one, so have it told again.
    this.requestNavigationState();
    await this.readWindowState();
    await this.readOverlayOptions();
    await this.readSearchEngine();
  }

  // ----- status -----

  say(text) {
    this.write(text, false, false);
  }

  fail(text, fromMenu = false) {
    this.write(text, true, fromMenu);
  }

  /**
   * Every text goes to the status element (the record screen readers hear). Outcomes of what
   * the user did also show in the strip, the one part of the toolbar always on screen.
   */
  write(text, isError, fromMenu, { seen = true } = {}) {
    const shown = textWithShownKeys(text, this.keyboard);
    this.status.textContent = shown;
    this.status.title = shown;
    this.status.dataset.error = String(isError);
    if (isError && fromMenu && !this.loadErrorPanel.hidden) this.loadErrorText.textContent = shown;
    if (seen) this.toast.show(shown, isError);
  }

  /** Load progress: the title lines already show it, so it stays out of the strip. */
  sayQuietly(text) {
    this.write(text, false, false, { seen: false });
  }

  /** Runs a command named by its action word: "刷新完成" or "刷新失败：…". */
  async runAction(word, command, args = {}) {
    try {
      const answer = await invoke(command, args);
      this.say(actionSucceeded(word));
      return { ok: true, answer };
    } catch (error) {
      this.fail(actionFailed(word, errorText(error)), true);
      return { ok: false };
    }
  }

  // ----- page state -----

  showPage(url, title) {
    const lines = titleLines(url, title);
    this.favicon.textContent = lines.letter;
    this.titleLine.textContent = lines.title;
    this.titleLine.title = lines.title;
    this.hostLine.textContent = lines.host;
  }

  showAddress(url) {
    // Keep what the user is typing; the next page event after they leave brings it up to date.
    if (this.addressEdited && document.activeElement === this.address) return;
    this.addressEdited = false;
    this.address.value = url;
  }

  navigationState(detail) {
    if (!isNavigationDetailFor(detail, this.browserId)) return;
    this.showAddress(detail.url);
    this.showPage(detail.url, detail.title);
    this.star.pageShown(detail.url);
    document.body.dataset.browserLoadState = detail.state;
    if (detail.title !== '') document.title = `${detail.title} — Nimbra`;
    if (detail.state === 'started') {
      this.loadErrorPanel.hidden = true;
      this.sayQuietly('正在加载…');
    } else if (detail.state === 'finished') {
      this.loadErrorPanel.hidden = true;
      this.sayQuietly('加载完成');
      this.findBar.pageChanged();
    } else if (detail.state === 'timeout' || detail.state === 'failed') {
      this.showLoadFailure(detail);
      // The panel opening in the menu says it; the strip keeps the title.
      this.write(detail.state === 'timeout' ? '加载超时，打开更多工具可重试' : '网页加载失败，打开更多工具可重试',
        true, false, { seen: false });
      this.setMenuOpen(true, { moveFocus: false });
    }
  }

  /** The failure panel for a load that timed out or failed: why, and what can be done. */
  showLoadFailure(detail) {
    const failed = detail.state === 'failed';
    this.httpFallback = failed ? httpFallbackAddress(detail.url, detail.cause) : null;
    this.loadErrorText.textContent = failed
      ? failurePanelText(detail.cause, this.httpFallback !== null)
      : timeoutPanelText(detail.bestEffort);
    this.httpFallbackButton.hidden = this.httpFallback === null;
    this.loadErrorPanel.hidden = false;
  }

  /** Opens the failed https address over http, when the user asks for it. */
  async openOverHttp() {
    const url = this.httpFallback;
    if (url === null) return;
    try {
      const answered = await invoke('navigate_browser', { url });
      this.showAddress(typeof answered === 'string' ? answered : url);
    } catch (error) {
      this.fail(`地址跳转失败：${errorText(error)}`, true);
    }
  }

  /** What the browser did about the page on its own: a download, a refused print. */
  pageNotice(detail) {
    if (!isPageNoticeFor(detail, this.browserId)) return;
    this.write(detail.text, detail.error, false);
    if (detail.panel) {
      // Something only the user can settle (a page that keeps crashing): the retry panel.
      this.loadErrorText.textContent = detail.text;
      this.httpFallback = null;
      this.httpFallbackButton.hidden = true;
      this.loadErrorPanel.hidden = false;
      this.setMenuOpen(true, { moveFocus: false });
    }
  }

  /** The running download in the strip, with its progress and a cancel button. */
  showDownloads(downloads) {
    const shown = stripDownload(downloads);
    this.shownDownload = shown;
    this.download.hidden = shown === null;
    if (shown === null) return;
    this.downloadText.textContent = shown.text;
    this.download.title = shown.title;
    this.download.dataset.percentKnown = String(shown.percent !== null);
    this.downloadFill.style.width = shown.percent === null ? '' : `${shown.percent}%`;
  }

  async cancelDownload() {
    if (this.shownDownload === null || this.downloadCancel.disabled) return;
    this.downloadCancel.disabled = true;
    try {
      await invoke('cancel_browser_download', { downloadId: this.shownDownload.downloadId });
    } catch (error) {
      this.fail(actionFailed('取消下载', errorText(error)));
    } finally {
      this.downloadCancel.disabled = false;
    }
  }

  async readWindowState() {
    try {
      const answer = await invoke('get_browser_window_state');
      const state = checkedWindowState(answer);
      this.pointerReach = pointerReachOf(answer);
      if (!this.touched.opacity && !this.opacity.busy) {
        this.opacity.confirmed = state.opacity;
        this.showOpacity(state.opacity);
      }
      if (!this.touched.zoom && !this.zoom.busy) {
        this.zoom.confirmed = state.zoom;
        this.showZoom(state.zoom);
      }
      if (!this.touched.alwaysOnTop) this.showAlwaysOnTop(state.alwaysOnTop);
      if (!this.touched.hideMode) this.showHideMode(state.hideMode);
      else this.showHideMode(this.hideMode);  // the tooltip says what this desktop allows
    } catch (error) {
      this.fail(`窗口状态初始化失败：${errorText(error)}`);
    }
  }

  async readOverlayOptions() {
    try {
      const options = checkedOverlayOptions(await invoke('get_browser_overlay_options'));
      if (!this.touched.overlay) this.showOverlay(options);
    } catch (error) {
      this.fail(`窗口选项读取失败：${errorText(error)}`);
    }
  }

  async readSearchEngine() {
    try {
      const settings = await invoke('get_app_settings');
      if (isSearchEngine(settings?.searchEngine)) this.engine = settings.searchEngine;
      return true;
    } catch (error) {
      this.fail(`读取搜索设置失败：${errorText(error)}`, true);
      return false;
    }
  }

  /** The page's load state arrives as a navigation-state event, in order with the others. */
  async requestNavigationState() {
    try {
      await invoke('request_browser_navigation_state');
    } catch (error) {
      this.fail(`读取当前网址失败：${errorText(error)}`, true);
    }
  }

  async readCurrentUrl() {
    try {
      const url = String(await invoke('current_browser_url'));
      const body = document.body.dataset;
      this.showAddress(url);
      this.star.pageShown(url);
      this.showPage(url, body.browserUrl === url ? body.browserTitle ?? '' : '');
    } catch (error) {
      this.fail(`读取当前网址失败：${errorText(error)}`, true);
    }
  }

  // ----- interaction tracking -----

  reportInteraction(source, active) {
    invoke('set_browser_interaction_active', { source, active }).catch((error) =>
      this.fail(`交互保护失败：${errorText(error)}`));
  }

  trackInteraction() {
    this.root.addEventListener('focusin', () => {
      if (this.focusInside) return;
      this.focusInside = true;
      this.reportInteraction('focus', true);
    });
    this.root.addEventListener('focusout', () => {
      setTimeout(() => {
        if (!this.focusInside || this.root.contains(document.activeElement)) return;
        this.focusInside = false;
        this.reportInteraction('focus', false);
      }, 0);
    });
    this.root.addEventListener('pointerdown', () => {
      this.pointerPressed = true;
      this.reportInteraction('pointer', true);
    });
    const release = () => {
      if (!this.pointerPressed) return;
      this.pointerPressed = false;
      this.reportInteraction('pointer', false);
    };
    window.addEventListener('pointerup', release);
    window.addEventListener('pointercancel', release);
    window.addEventListener('blur', () => {
      release();
      this.focusInside = false;
      this.reportInteraction('focus', false);
      this.setMenuOpen(false);
      this.hovered.clear();
      this.updateExpansion();
    });
  }

  // ----- menu and expansion -----

  updateExpansion() {
    // The menu hides the tooltips, and so does the find bar; otherwise the tooltip of the
    // control last entered.
    if (this.menuOpen) {
      this.expansion.want('menu', this.menuRoom());
      return;
    }
    if (this.findBar.open || this.permissionPrompt.open) {
      this.expansion.want(this.findBar.open ? 'find' : 'permission', this.findRoom());
      return;
    }
    const hovered = [...this.hovered];
    const control = hovered[hovered.length - 1] ?? null;
    this.expansion.want(control, TOOLTIP_ROOM);
  }

  /** The view's height the menu needs to show whole (up to its own limit), shadow included. */
  menuRoom() {
    const borders = this.menu.offsetHeight - this.menu.clientHeight;
    const whole = Math.min(this.menu.scrollHeight + borders, MENU_MOST);
    return Math.ceil(this.menu.getBoundingClientRect().top + whole + MENU_SHADOW_ROOM);
  }

  /** The view's height the find bar and the permission prompt need, shadow included. */
  findRoom() {
    const bottoms = [this.findBar, this.permissionPrompt]
      .filter((part) => part.open)
      .map((part) => (part.bar ?? part.panel).getBoundingClientRect().bottom);
    return Math.ceil(Math.max(0, ...bottoms) + MENU_SHADOW_ROOM);
  }

  setMenuOpen(open, { moveFocus = false } = {}) {
    if (this.menuOpen === open) return;
    this.menuOpen = open;
    this.menu.dataset.open = String(open);
    this.menu.setAttribute('aria-hidden', String(!open));
    this.menu.inert = !open;
    this.moreButton.setAttribute('aria-expanded', String(open));
    this.reportInteraction('menu', open);
    this.updateExpansion();
    if (open && moveFocus) {
      const target = this.loadErrorPanel.hidden
        ? this.firstMenuEntry
        : this.loadErrorPanel.querySelector('button');
      target?.focus({ preventScroll: true });
    }
  }

  wireMenu() {
    this.menu.inert = true;
    // The open menu grows and shrinks with its content (the failure panel, a download):
    // the view follows, so it needs no scrolling and leaves nothing of itself below.
    const resized = new ResizeObserver(() => {
      if (this.menuOpen) this.updateExpansion();
    });
    for (const part of [this.menu, ...this.menu.children]) resized.observe(part);
    this.moreButton.addEventListener('click', () => this.setMenuOpen(!this.menuOpen, { moveFocus: true }));
    document.addEventListener('pointerdown', (event) => {
      if (!this.menuOpen) return;
      if (this.menu.contains(event.target) || this.moreButton.contains(event.target)) return;
      this.setMenuOpen(false);
    }, true);
    document.addEventListener('keydown', (event) => {
      if (event.key === 'Escape' && this.menuOpen) {
        event.preventDefault();
        this.setMenuOpen(false);
        this.moreButton.focus({ preventScroll: true });
      }
    });
    const hoverable = [
      this.soundButton, this.opacityControl, this.hideModeButton, this.alwaysOnTopButton, this.moreButton, this.closeButton,
    ];
    for (const control of hoverable) {
      control.addEventListener('pointerenter', () => {
        this.hovered.add(control);
        this.updateExpansion();
      });
      control.addEventListener('pointerleave', () => {
        this.hovered.delete(control);
        this.updateExpansion();
      });
    }
  }

  // ----- controls -----

  wireControls() {
    this.dragHandle.addEventListener('pointerdown', (event) => {
      if (typeof event.button === 'number' && event.button !== 0) return;
      event.stopPropagation();
      event.preventDefault();
      invoke('start_browser_drag').catch((error) => this.fail(`窗口移动失败：${errorText(error)}`));
    });
    for (const handle of this.resizeHandles) {
      handle.addEventListener('pointerdown', (event) => {
        if (event.button !== 0) return;
        // The window manager takes the pointer for the resize and no release comes back.
        event.stopPropagation();
        event.preventDefault();
        invoke('start_browser_resize', { direction: handle.dataset.direction })
          .catch((error) => this.fail(`窗口缩放失败：${errorText(error)}`));
      });
    }

    this.opacityInput.addEventListener('input', () => {
      const value = Number(this.opacityInput.value) / 100;
      this.touched.opacity = true;
      this.opacityOutput.textContent = percentText(value);
      this.opacity.push(value);
    });
    this.zoomInput.addEventListener('input', () => {
      const value = Number(this.zoomInput.value) / 100;
      this.touched.zoom = true;
      this.zoomOutput.textContent = percentText(value);
      this.zoom.push(value);
    });

    this.soundButton.addEventListener('click', () => this.toggleMuted());
    this.alwaysOnTopButton.addEventListener('click', () => this.toggleAlwaysOnTop());
    this.hideModeButton.addEventListener('click', () => this.toggleHideMode());
    this.closeButton.addEventListener('click', () => this.runAction('关闭当前窗口', 'close_browser'));
    this.downloadCancel.addEventListener('click', () => this.cancelDownload());

    const buttons = this.menuButtons;
    buttons.back.addEventListener('click', () => this.step('后退', 'go_back_browser'));
    buttons.forward.addEventListener('click', () => this.step('前进', 'go_forward_browser'));
    buttons.reload.addEventListener('click', () => this.runAction('刷新', 'reload_browser'));
    buttons.retry.addEventListener('click', () => this.runAction('重试', 'reload_browser'));
    this.httpFallbackButton.addEventListener('click', () => this.openOverHttp());
    buttons.copy.addEventListener('click', () => this.copyUrl());
    buttons.errorCopy.addEventListener('click', () => this.copyUrl());
    buttons.newWindow.addEventListener('click', () => this.runAction('新建窗口', 'new_browser', { url: null }));
    buttons.launcher.addEventListener('click', () => this.runAction('打开启动器', 'show_launcher_window'));
    buttons.external.addEventListener('click', () => this.runAction('使用系统浏览器打开', 'open_browser_external'));
    buttons.errorExternal.addEventListener('click', () =>
      this.runAction('使用系统浏览器打开', 'open_browser_external'));
    this.clickThroughButton.addEventListener('click', () => this.toggleClickThrough());
    this.videoFillButton.addEventListener('click', () => this.toggleVideoFill());
    for (const button of this.translucencyButtons) {
      button.addEventListener('click', () => this.chooseTranslucency(button.dataset.translucency));
    }
    this.mobileModeButton.addEventListener('click', () => this.toggleMobileMode());
    for (const button of this.autoRefreshButtons) {
      button.addEventListener('click', () => this.chooseAutoRefresh(Number(button.dataset.autoRefresh)));
    }

    this.address.addEventListener('input', () => {
      this.addressEdited = true;
    });
    this.addressForm.addEventListener('submit', (event) => {
      event.preventDefault();
      this.submitAddress();
    });

    document.addEventListener('keydown', (event) => {
      if (event.repeat || !(event.metaKey || event.ctrlKey) || event.key.toLowerCase() !== 'n') return;
      event.preventDefault();
      this.runAction('新建窗口', 'new_browser', { url: null });
    });
  }

  // ----- the window's own keys (told by the native side, whichever view had the focus) -----

  windowKey(action) {
    switch (action) {
      case 'find': this.findBar.show(); break;
      case 'focus-address': this.focusAddress(); break;
      case 'reload': this.runAction('刷新', 'reload_browser'); break;
      case 'go-back': this.step('后退', 'go_back_browser'); break;
      case 'go-forward': this.step('前进', 'go_forward_browser'); break;
      // As the close button does.
      case 'close': this.runAction('关闭当前窗口', 'close_browser'); break;
      case 'zoom-in': this.moveZoom((input) => input.stepUp()); break;
      case 'zoom-out': this.moveZoom((input) => input.stepDown()); break;
      case 'zoom-reset': this.moveZoom((input) => { input.value = ZOOM_RESET; }); break;
      default: break;
    }
  }

  /** The address field, in the menu, with its text chosen. */
  focusAddress() {
    this.setMenuOpen(true);
    this.address.focus({ preventScroll: true });
    this.address.select();
  }

  /** Moves the zoom slider by its own steps and sends the value as a drag of it would. */
  moveZoom(move) {
    const before = this.zoomInput.value;
    move(this.zoomInput);
    if (this.zoomInput.value !== before) this.zoomInput.dispatchEvent(new Event('input'));
  }

  showOpacity(value) {
    this.opacityInput.value = String(Math.round(value * 100));
    this.opacityOutput.textContent = percentText(value);
  }

  showZoom(value) {
    this.zoomInput.value = String(Math.round(value * 100));
    this.zoomOutput.textContent = percentText(value);
  }

  opacitySettled({ ok, value, error, superseded }) {
    if (ok) {
      this.opacityControl.dataset.tooltip = OPACITY_TOOLTIP;
      this.opacityInput.title = OPACITY_SLIDER_TITLE;
      if (!superseded) this.showOpacity(typeof value === 'number' ? value : this.opacity.confirmed);
      return;
    }
    if (!superseded) this.showOpacity(this.opacity.confirmed);
    // The failure becomes the slider's own title, where the pointer is.
    const text = `透明度调整失败：${errorText(error)}`;
    this.opacityInput.title = text;
    this.fail(text);
  }

  zoomSettled({ ok, value, error, superseded }) {
    if (ok) {
      if (!superseded) this.showZoom(typeof value === 'number' ? value : this.zoom.confirmed);
      return;
    }
    if (!superseded) this.showZoom(this.zoom.confirmed);
    this.fail(`缩放失败：${errorText(error)}`, true);
  }

  showAlwaysOnTop(on) {
    this.alwaysOnTop = on;
    const button = this.alwaysOnTopButton;
    button.dataset.active = String(on);
    button.setAttribute('aria-pressed', String(on));
    button.dataset.tooltip = on ? '取消置顶' : '保持置顶';
  }

  async toggleAlwaysOnTop() {
    const button = this.alwaysOnTopButton;
    if (button.disabled) return;
    this.touched.alwaysOnTop = true;
    button.disabled = true;
    try {
      const state = await invoke('set_browser_always_on_top', { alwaysOnTop: !this.alwaysOnTop });
      this.showAlwaysOnTop(state === true);
    } catch (error) {
      this.showAlwaysOnTop(this.alwaysOnTop);
      this.fail(`置顶切换失败：${errorText(error)}`);
    } finally {
      button.disabled = false;
    }
  }

  showHideMode(mode) {
    this.hideMode = mode === 'leave' ? 'leave' : 'none';
    const button = this.hideModeButton;
    const on = this.hideMode === 'leave';
    const { label, title } = hideModeLabels(this.hideMode, this.keyboard, this.pointerReach);
    button.dataset.active = String(on);
    button.setAttribute('aria-pressed', String(on));
    button.setAttribute('aria-label', label);
    button.dataset.tooltip = title;
  }

  async toggleHideMode() {
    const button = this.hideModeButton;
    if (button.disabled) return;
    this.touched.hideMode = true;
    button.disabled = true;
    const previous = this.hideMode;
    try {
      const answered = await invoke('set_browser_hide_mode', {
        hideMode: previous === 'leave' ? 'none' : 'leave',
      });
      const mode = answered === 'leave' ? 'leave' : 'none';
      this.showHideMode(mode);
      this.say(hideModeMessage(mode, mode === 'leave' ? takeHint() : true, this.pointerReach));
    } catch (error) {
      this.showHideMode(previous);
      this.fail(`隐藏模式切换失败：${errorText(error)}`);
    } finally {
      button.disabled = false;
    }
  }

  // ----- the page's sound -----

  showSound({ playingAudio, muted }) {
    this.sound = { playingAudio, muted };
    const button = this.soundButton;
    const mark = soundMark(this.sound);
    button.hidden = mark === null;
    if (mark === null) {
      // Gone from under the pointer: its tooltip goes with it.
      if (this.hovered.delete(button)) this.updateExpansion();
      return;
    }
    button.dataset.active = String(mark.muted);
    button.setAttribute('aria-pressed', String(mark.muted));
    button.setAttribute('aria-label', mark.label);
    button.dataset.tooltip = mark.label;
  }

  async toggleMuted() {
    const button = this.soundButton;
    if (button.disabled) return;
    button.disabled = true;
    try {
      const muted = (await invoke('set_browser_muted', { muted: !this.sound.muted })) === true;
      this.showSound({ ...this.sound, muted });
      this.say(soundMessage(muted));
    } catch (error) {
      this.fail(`静音切换失败：${errorText(error)}`);
    } finally {
      button.disabled = false;
    }
  }

  // ----- overlay options -----

  showOverlay(options) {
    this.overlay = { ...options };
    const setToggle = (button, on) => {
      button.dataset.active = String(on);
      button.setAttribute('aria-pressed', String(on));
    };
    setToggle(this.clickThroughButton, options.clickThrough);
    setToggle(this.videoFillButton, options.videoFill);
    for (const button of this.translucencyButtons) setToggle(button, button.dataset.translucency === options.translucency);
    setToggle(this.mobileModeButton, options.mobileMode);
    for (const button of this.autoRefreshButtons) setToggle(button, Number(button.dataset.autoRefresh) === options.autoRefresh);
    this.clickThroughBadge.hidden = !options.clickThrough;
    this.autoRefreshBadge.hidden = options.autoRefresh === 0;
    if (options.autoRefresh !== 0) this.autoRefreshBadge.title = autoRefreshMessage(options.autoRefresh);
    document.body.dataset.clickThrough = String(options.clickThrough);
  }

  /** Runs one overlay command with its control disabled; the answer is the option in force. */
  async changeOverlay(controls, command, args, apply, failure) {
    if (controls.some((control) => control.disabled)) return null;
    this.touched.overlay = true;
    for (const control of controls) control.disabled = true;
    try {
      const answer = await invoke(command, args);
      this.showOverlay(apply(answer));
      return answer;
    } catch (error) {
      this.showOverlay(this.overlay);
      this.fail(`${failure}：${errorText(error)}`, true);
      return null;
    } finally {
      for (const control of controls) control.disabled = false;
    }
  }

  async toggleClickThrough() {
    const answer = await this.changeOverlay([this.clickThroughButton], 'set_browser_click_through',
      { clickThrough: !this.overlay.clickThrough },
      (on) => ({ ...this.overlay, clickThrough: on === true }), '点击穿透切换失败');
    if (answer === null) return;
    // The pointer goes through the window from now on: nothing of it stays open.
    if (answer === true) this.setMenuOpen(false);
    this.say(clickThroughMessage(answer === true, this.keyboard));
  }

  async chooseTranslucency(mode) {
    const answer = await this.changeOverlay(this.translucencyButtons, 'set_browser_translucency',
      { translucency: mode },
      (chosen) => ({ ...this.overlay, translucency: chosen }), '透明时机切换失败');
    if (answer !== null) this.say(translucencyMessage(answer));
  }

  async toggleVideoFill() {
    const answer = await this.changeOverlay([this.videoFillButton], 'set_browser_video_fill',
      { videoFill: !this.overlay.videoFill },
      (on) => ({ ...this.overlay, videoFill: on === true }), '视频铺满切换失败');
    // A page without a video tells so right after (a page notice).
    if (answer !== null) this.say(videoFillMessage(answer === true));
  }

  async toggleMobileMode() {
    const answer = await this.changeOverlay([this.mobileModeButton], 'set_browser_mobile_mode',
      { mobileMode: !this.overlay.mobileMode },
      (on) => ({ ...this.overlay, mobileMode: on === true }), '手机版网页切换失败');
    if (answer !== null) this.say(mobileModeMessage(answer === true));
  }

  async chooseAutoRefresh(seconds) {
    const answer = await this.changeOverlay(this.autoRefreshButtons, 'set_browser_auto_refresh',
      { autoRefresh: seconds },
      (chosen) => ({ ...this.overlay, autoRefresh: chosen }), '自动刷新设置失败');
    if (answer !== null) this.say(autoRefreshMessage(answer));
  }

  async step(word, command) {
    const { ok } = await this.runAction(word, command);
    if (ok) await this.readCurrentUrl();
  }

  async copyUrl() {
    try {
      const url = String(await invoke('copy_browser_url'));
      await writeClipboardText(url);
      this.say('网址已复制');
    } catch (error) {
      this.fail(`复制网址失败：${errorText(error)}`, true);
    }
  }

  async submitAddress() {
    if (!(await this.readSearchEngine())) return;
    const target = normalizeAddress(this.address.value, this.engine);
    if (!target.ok) {
      this.fail(target.message, true);
      return;
    }
    if (target.kind === 'external') {
      try {
        await invoke('open_external_url', { url: target.url });
        this.say(`已使用系统默认应用打开 ${target.protocol}: 链接`);
      } catch (error) {
        this.fail(`系统应用打开失败：${errorText(error)}`, true);
      }
      return;
    }
    try {
      const url = await invoke('navigate_browser', { url: target.url });
      this.addressEdited = false;
      this.address.value = typeof url === 'string' ? url : target.url;
    } catch (error) {
      this.fail(`地址跳转失败：${errorText(error)}`, true);
    }
  }
}

/** Whether the leave-hide hint was already shown; marks it shown. Without storage: never. */
function takeHint() {
  try {
    const seen = localStorage.getItem(HINT_KEY) === 'true';
    if (!seen) localStorage.setItem(HINT_KEY, 'true');
    return seen;
  } catch {
    return false;
  }
}
