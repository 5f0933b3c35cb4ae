// Put into every document of a web view before its own scripts: what WebView2 gives a page
// (window.chrome.webview), and the hooks through which the page's title, full-screen state,
// new windows and clipboard reads reach the program. Main frame only, as in WebView2, except
// clipboard reads, which WebView2 puts to PermissionRequested from every frame with the
// requesting frame's origin.
(() => {
  const host = window.__kestalHost;
  if (window.__kestalClipboard) return;
  window.__kestalClipboard = true;
  const userActive = () => navigator.userActivation?.isActive === true;
  const origin = () => (location.origin === 'null' ? location.href : `${location.origin}/`);
  // Chromium asks nobody here, so the read is put to the program first and only then made.
  const clipboard = navigator.clipboard;
  if (clipboard) {
    for (const name of ['readText', 'read']) {
      const original = clipboard[name].bind(clipboard);
      clipboard[name] = async (...args) => {
        const state = await host('permission', { kind: 'clipboard-read', uri: origin(), user: userActive() });
        if (state !== 'allow') throw new DOMException('Read permission denied.', 'NotAllowedError');
        return original(...args);
      };
    }
  }

  if (window.top !== window || window.chrome?.webview?.__kestal) return;
  const listeners = new EventTarget();
  const webview = {
    __kestal: true,
    postMessage(message) {
      const json = JSON.stringify(message);
      if (json === undefined) throw new TypeError('The message cannot be sent as JSON');
      host('message', { json, text: typeof message === 'string' ? message : null });
    },
    addEventListener: listeners.addEventListener.bind(listeners),
    removeEventListener: listeners.removeEventListener.bind(listeners),
  };
  window.chrome = window.chrome || {};
  Object.defineProperty(window.chrome, 'webview', { value: webview, enumerable: true });

  // New windows go to the program before anything opens; none opens here.
  const absolute = (url) => {
    try { return new URL(String(url), document.baseURI).href; } catch { return String(url); }
  };
  // WebView2 hands a handled request's caller a window object of its own, in which nothing
  // loads; the program always handles them.
  const handledWindow = () => {
    const stand = { closed: false, opener: null, location: { href: 'about:blank' } };
    stand.close = () => { stand.closed = true; };
    stand.focus = () => {};
    stand.blur = () => {};
    stand.postMessage = () => {};
    return stand;
  };
  window.open = function open(url) {
    host('newWindow', { uri: url === undefined || url === '' ? 'about:blank' : absolute(url), user: userActive() });
    return handledWindow();
  };
  const opensNewWindow = (event, link) => {
    const target = (link.getAttribute('target') || document.querySelector('base[target]')?.getAttribute('target') || '').toLowerCase();
    return (target !== '' && target !== '_self' && target !== '_top' && target !== '_parent') ||
      event.ctrlKey || event.shiftKey || event.metaKey || event.button === 1;
  };
  const onLink = (event) => {
    if (event.defaultPrevented) return;
    const link = event.composedPath().find((node) => node instanceof Element && node.matches('a[href], area[href]'));
    if (!link || !opensNewWindow(event, link)) return;
    event.preventDefault();
    host('newWindow', { uri: link.href, user: event.isTrusted });
  };
  window.addEventListener('click', onLink, true);
  window.addEventListener('auxclick', onLink, true);

  // A form that posts to another window asks for one too, whether sent by a person or by script.
  const inNewWindow = (target) => target !== '' && target !== '_self' && target !== '_top' && target !== '_parent';
  const formTarget = (form, submitter) => (submitter?.getAttribute('formtarget') || form.getAttribute('target') ||
    document.querySelector('base[target]')?.getAttribute('target') || '').toLowerCase();
  const formAddress = (form) => {
    const url = new URL(form.getAttribute('action') || '', document.baseURI);
    if ((form.getAttribute('method') || 'get').toLowerCase() === 'get') {
      url.search = new URLSearchParams(new FormData(form)).toString();
    }
    return url.href;
  };
  window.addEventListener('submit', (event) => {
    if (event.defaultPrevented || !inNewWindow(formTarget(event.target, event.submitter))) return;
    event.preventDefault();
    host('newWindow', { uri: formAddress(event.target), user: event.isTrusted });
  });
  const submitForm = HTMLFormElement.prototype.submit;
  HTMLFormElement.prototype.submit = function submit() {
    if (!inNewWindow(formTarget(this))) return submitForm.call(this);
    host('newWindow', { uri: formAddress(this), user: userActive() });
  };

  let title = null;
  const sendTitle = () => {
    if (document.title === title) return;
    title = document.title;
    host('title', { title });
  };
  new MutationObserver(sendTitle).observe(document, { subtree: true, childList: true, characterData: true });
  document.addEventListener('DOMContentLoaded', sendTitle);

  document.addEventListener('fullscreenchange', () => host('fullScreen', { on: document.fullscreenElement !== null }));

})();
