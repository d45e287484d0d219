#include "browser/gtk/extensions/chrome_api_script.h"

#include "base/strings.h"

namespace pembrel::browser::gtk::extensions {

namespace {

// The object's code, the same text for every extension so that the engine compiles it once for
// all of them; the script run before it leaves the extension's settings in __pembrelConfig.
// Calls answer with JSON text {"value": ...}; events arrive through __pembrelDeliver, which only
// the host can call (it lives in the extension's world or on the extension's own page).
constexpr std::string_view kApiSource = R"JS((() => {
'use strict';
const config = globalThis.__pembrelConfig;
delete globalThis.__pembrelConfig;
// Once per document and world: the scripts that run after load find the object already there
// when scripts at the document's start or end made it.
if (globalThis.__pembrelDeliver || !config) return;
if (config.context === 'page' && location.protocol + '//' + location.host !== 'chrome-extension://' + config.id) return;
const handler = window.webkit && window.webkit.messageHandlers[config.handler];
if (!handler) return;

// Making the object is most of what setting it up costs a document, and most documents a
// content script runs in never touch it: it is made on first use. Until then no listener can
// be in place, so whatever is delivered has nobody to hear it.
let made;
Object.defineProperty(globalThis, 'chrome', {get: () => (made ??= make()).chrome});
Object.defineProperty(globalThis, '__pembrelDeliver', {
  value: (kind, text) => (made ? made.deliver(kind, text) : null),
});

function make() {
const postMessage = handler.postMessage.bind(handler);
const origin = 'chrome-extension://' + config.id;
let lastError;
let messages;  // the locale's messages, read on first use

function asError(reason) {
  return new Error(typeof reason === 'string' ? reason : (reason && reason.message) || String(reason));
}
function request(api, args) {
  return postMessage(JSON.stringify({api, args})).then(
      text => (text ? JSON.parse(text).value : undefined), reason => { throw asError(reason); });
}
// An API function in both forms: a promise, or a trailing callback with runtime.lastError set.
function method(api, shape) {
  return (...args) => {
    const callback = typeof args[args.length - 1] === 'function' ? args.pop() : undefined;
    let answer;
    try {
      answer = request(api, shape ? shape(...args) : args);
    } catch (error) {
      answer = Promise.reject(asError(error));
    }
    if (!callback) return answer;
    answer.then(value => callback(value), error => {
      lastError = {message: error.message};
      try { callback(); } finally { lastError = undefined; }
    });
  };
}
// An event with a `name` is one the host sends only to documents that listen to it: the first
// listener tells it.
class ApiEvent {
  constructor(name) { this.listeners = []; this.name = name; }
  addListener(listener) {
    if (this.listeners.includes(listener)) return;
    this.listeners.push(listener);
    if (this.name && !this.told) {
      this.told = true;
      request('runtime.listen', [this.name]).catch(() => {});
    }
  }
  removeListener(listener) { this.listeners = this.listeners.filter(l => l !== listener); }
  hasListener(listener) { return this.listeners.includes(listener); }
  hasListeners() { return this.listeners.length > 0; }
  dispatch(...args) {
    for (const listener of this.listeners.slice()) {
      try { listener(...args); } catch (error) { console.error(error); }
    }
  }
}

const onMessage = new ApiEvent();
function receive(message, sender) {
  const listeners = onMessage.listeners.slice();
  if (!listeners.length) return null;
  return new Promise(resolve => {
    let answered = false;
    let waiting = false;
    const respond = value => {
      if (!answered) { answered = true; resolve(JSON.stringify({response: value})); }
    };
    for (const listener of listeners) {
      let result;
      try { result = listener(message, sender, respond); } catch (error) { console.error(error); }
      if (result === true) waiting = true;
      else if (result && typeof result.then === 'function') {
        waiting = true;
        result.then(respond, () => respond(undefined));
      }
    }
    if (!waiting && !answered) { answered = true; resolve('{}'); }
  });
}

// runtime.connect ports of this world, by the identifier their opener chose.
const ports = new Map();
const onConnect = new ApiEvent();
function portID() {
  return Array.from(crypto.getRandomValues(new Uint8Array(16)), b => b.toString(16).padStart(2, '0')).join('');
}
function makePort(id, name, sender) {
  const port = {
    name,
    onMessage: new ApiEvent(),
    onDisconnect: new ApiEvent(),
    postMessage(message) {
      if (!ports.has(id)) throw new Error('Attempting to use a disconnected port object');
      request('runtime.portPost', [id, message === undefined ? null : message]).catch(() => {});
    },
    disconnect() {
      if (ports.delete(id)) request('runtime.portDisconnect', [id]).catch(() => {});
    },
  };
  if (sender) port.sender = sender;
  ports.set(id, port);
  return port;
}
function closePort(id, error) {
  const port = ports.get(id);
  if (!port) return;
  ports.delete(id);
  lastError = error ? {message: error} : undefined;
  try { port.onDisconnect.dispatch(port); } finally { lastError = undefined; }
}
// A port this world opens through `api`; it closes with runtime.lastError when nobody takes it.
function openPort(api, info, ...target) {
  const name = info && info.name !== undefined ? String(info.name) : '';
  const id = portID();
  const port = makePort(id, name);
  request(api, [id, name, ...target]).then(
      connected => { if (!connected) closePort(id, 'Could not establish connection. Receiving end does not exist.'); },
      error => closePort(id, error.message));
  return port;
}
// (connectInfo), (extensionId, connectInfo): this extension only.
function connect(...args) {
  let info = args[0];
  if (typeof args[0] === 'string' || args.length > 1) {
    if (args[0] != null && args[0] !== config.id) throw new Error('Connections to other extensions are not supported here.');
    info = args[1];
  }
  return openPort('runtime.connect', info);
}

// Messages to this extension only: (message), (message, options), (extensionId, message, ...).
function messageArguments(...args) {
  if (args.length >= 2 && (typeof args[0] === 'string' || args[0] == null) &&
      (args.length > 2 || typeof args[1] !== 'object' || args[1] === null || !('includeTlsChannelId' in args[1]))) {
    if (args[0] != null && args[0] !== config.id) throw new Error('Messages to other extensions are not supported here.');
    return [args[1]];
  }
  return [args[0]];
}

function substitute(text, substitutions) {
  const list = substitutions === undefined ? [] : Array.isArray(substitutions) ? substitutions : [substitutions];
  return text.replace(/\$(\d|\$)/g, (all, which) => which === '$' ? '$' : String(list[Number(which) - 1] ?? ''));
}

const storageChanged = new ApiEvent();
const localChanged = new ApiEvent();
const sessionChanged = new ApiEvent();
const tabsUpdated = new ApiEvent('tabs.onUpdated');
const tabsActivated = new ApiEvent('tabs.onActivated');
const tabsRemoved = new ApiEvent('tabs.onRemoved');
const tabsCreated = new ApiEvent('tabs.onCreated');
const installed = new ApiEvent();

const api = {
  runtime: {
    id: config.id,
    getURL: path => origin + '/' + String(path).replace(/^\/+/, ''),
    getManifest: () => JSON.parse(config.manifest),
    sendMessage: method('runtime.sendMessage', messageArguments),
    connect,
    onConnect,
    openOptionsPage: method('runtime.openOptionsPage'),
    onMessage,
    onInstalled: installed,
    onStartup: new ApiEvent(),
    get lastError() { return lastError; },
  },
  i18n: {
    getMessage(name, substitutions) {
      const key = String(name).toLowerCase();
      if (key === '@@extension_id') return config.id;
      if (key === '@@ui_locale') return config.uiLocale;
      if (key === '@@bidi_dir') return 'ltr';
      if (key === '@@bidi_reversed_dir') return 'rtl';
      messages ??= JSON.parse(config.messages);
      const message = messages[key];
      return message === undefined ? '' : substitute(message, substitutions);
    },
    getUILanguage: () => config.uiLocale.replace('_', '-'),
    getAcceptLanguages: method('i18n.getAcceptLanguages'),
  },
  storage: {
    local: {
      get: method('storage.get', keys => [keys === undefined ? null : keys]),
      set: method('storage.set'),
      remove: method('storage.remove'),
      clear: method('storage.clear'),
      getBytesInUse: method('storage.getBytesInUse', keys => [keys === undefined ? null : keys]),
      onChanged: localChanged,
    },
    session: {
      get: method('storage.session.get', keys => [keys === undefined ? null : keys]),
      set: method('storage.session.set'),
      remove: method('storage.session.remove'),
      clear: method('storage.session.clear'),
      getBytesInUse: method('storage.session.getBytesInUse', keys => [keys === undefined ? null : keys]),
      setAccessLevel: method('storage.session.setAccessLevel'),
      QUOTA_BYTES: 10485760,
      onChanged: sessionChanged,
    },
    AccessLevel: {TRUSTED_CONTEXTS: 'TRUSTED_CONTEXTS', TRUSTED_AND_UNTRUSTED_CONTEXTS: 'TRUSTED_AND_UNTRUSTED_CONTEXTS'},
    onChanged: storageChanged,
  },
  tabs: {
    query: method('tabs.query', info => [info || {}]),
    get: method('tabs.get'),
    getCurrent: method('tabs.getCurrent'),
    create: method('tabs.create', properties => [properties || {}]),
    update: method('tabs.update', (tabId, properties) =>
        typeof tabId === 'object' ? [null, tabId] : [tabId ?? null, properties || {}]),
    remove: method('tabs.remove', tabIds => [Array.isArray(tabIds) ? tabIds : [tabIds]]),
    sendMessage: method('tabs.sendMessage', (tabId, message) => [tabId, message]),
    connect: (tabId, info) => openPort('tabs.connect', info, tabId),
    onUpdated: tabsUpdated,
    onActivated: tabsActivated,
    onRemoved: tabsRemoved,
    onCreated: tabsCreated,
  },
  scripting: {
    executeScript: method('scripting.executeScript', injection => {
      const details = Object.assign({}, injection);
      if (typeof details.func === 'function') details.func = details.func.toString();
      return [details];
    }),
    insertCSS: method('scripting.insertCSS'),
  },
};
if (config.context === 'page') api.extension = {getURL: api.runtime.getURL};

// What the extension reaches for and this runtime lacks is reported once, never faked.
const reported = new Set();
function honest(target, prefix) {
  return new Proxy(target, {
    get(object, key) {
      if (typeof key === 'string' && !(key in object) && key !== 'then' && key !== 'toJSON' &&
          !reported.has(prefix + key)) {
        reported.add(prefix + key);
        request('runtime.reportUnsupported', [prefix + key]).catch(() => {});
      }
      return object[key];
    },
  });
}
for (const name of Object.keys(api)) api[name] = honest(api[name], 'chrome.' + name + '.');
const chrome = honest(api, 'chrome.');

async function deliver(kind, text) {
  const data = JSON.parse(text);
  switch (kind) {
    case 'message': return receive(data.message, data.sender);
    case 'connect':
      if (!onConnect.hasListeners()) return null;
      onConnect.dispatch(makePort(data.portId, data.name, data.sender));
      return 'true';
    case 'portMessage': {
      const port = ports.get(data.portId);
      if (port) port.onMessage.dispatch(data.message, port);
      return null;
    }
    case 'portDisconnect': closePort(data.portId); return null;
    case 'storage':
      (data.area === 'session' ? sessionChanged : localChanged).dispatch(data.changes);
      storageChanged.dispatch(data.changes, data.area);
      return null;
    case 'tabs.onUpdated': tabsUpdated.dispatch(data.tabId, data.changeInfo, data.tab); return null;
    case 'tabs.onActivated': tabsActivated.dispatch(data.activeInfo); return null;
    case 'tabs.onRemoved': tabsRemoved.dispatch(data.tabId, data.removeInfo); return null;
    case 'tabs.onCreated': tabsCreated.dispatch(data.tab); return null;
    case 'installed': installed.dispatch(data); return null;
  }
  return null;
}
return {chrome, deliver};
}
})();
)JS";

}  // namespace

std::string bridgeHandlerName(ApiContext context, std::string_view extensionID) {
  return context == ApiContext::ContentScript ? "pembrelExtension_" + std::string(extensionID)
                                              : "pembrelExtensionPage";
}

std::string contentWorldName(std::string_view extensionID) {
  return "pembrel-extension-" + std::string(extensionID);
}

ChromeApiScripts chromeApiScripts(const ExtensionPackage& package, ApiContext context) {
  Json config = Json::object();
  config["id"] = package.id;
  config["context"] = context == ApiContext::ContentScript ? "content" : "page";
  config["handler"] = bridgeHandlerName(context, package.id);
  // As texts, parsed only when the extension asks: a page's start does not pay for them.
  config["manifest"] = dumpJson(package.manifest);
  config["messages"] = dumpJson(package.messages);
  config["uiLocale"] = package.uiLocale;
  // "</script>" cannot occur in a user script, but the text stays valid inside one anyway.
  return {"globalThis.__pembrelConfig = " + replaceAll(dumpJson(config), "</", "<\\/") + ";",
          std::string(kApiSource)};
}

}  // namespace pembrel::browser::gtk::extensions
