// Replaces window.open at document creation. An address goes to the built-in window.open, so
// the request reaches the app's new-window handler; no address returns a stand-in window whose
// first location change is sent to the app as "open:{absolute address}".
(() => {
  'use strict';
  const builtInOpen = window.open;

  const standIn = () => {
    let closed = false;
    const go = (to) => {
      if (closed) return;
      // Resolving first lets an unusable address throw, as a real location would, and keeps
      // the stand-in open for a later, good one.
      const address = new URL(String(to), window.location.href).href;
      closed = true;
      window.ipc.postMessage('open:' + address);
    };
    const standInLocation = {
      set href(to) { go(to); },
      assign(to) { go(to); },
      replace(to) { go(to); },
    };
    return {
      get closed() { return closed; },
      close() { closed = true; },
      focus() {},
      opener: null,
      location: standInLocation,
    };
  };

  window.open = function open(url, target, features) {
    if (url !== undefined && url !== null && url !== '' && String(url) !== 'about:blank') {
      return builtInOpen.call(window, url, target, features);
    }
    return standIn();
  };
})();
