// Defines window.ipc before the page's own scripts: a read-only property holding a frozen
// object whose only member hands a text message to the app.
(() => {
  'use strict';
  if (Object.prototype.hasOwnProperty.call(window, 'ipc')) return;
  const channel = Object.freeze({
    postMessage(text) {
      window.chrome.webview.postMessage(String(text));
    },
  });
  Object.defineProperty(window, 'ipc', { value: channel, writable: false, enumerable: false, configurable: false });
})();
