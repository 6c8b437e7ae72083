// The scripts the shell puts into every page of the program, at document
// start, in the top frame only.
//
// The page's world gets `window.__TARVO__`: invoke(name, args) → Promise of the
// JSON answer (rejected with the error text), listen(event, handler) → Promise
// of an unlisten function, emit/emitTo, and the window's label.
//
// The native message handler lives in an isolated script world that page
// scripts and frames cannot reach; the two worlds talk through window
// messages whose source must be this very window, so a call can only come
// from the top frame's document.
#pragma once

#include <string>
#include <string_view>

#include "util/json.h"

namespace tarvo::platform {

inline std::string page_api_script(std::string_view label) {
  return "(function(){\n"
         "if (window.__TARVO__) return;\n"
         "var label = " +
         dump_json(json(std::string(label))) + ";\n" + R"JS(
var calls = new Map(), listeners = new Map(), nextCall = 1, nextListener = 1;
window.addEventListener('message', function (e) {
  var m = e.data;
  if (e.source !== window || !m || m.__tarvoReply !== true) return;
  e.stopImmediatePropagation();
  var call = calls.get(m.id);
  if (!call) return;
  calls.delete(m.id);
  if (m.ok) call.resolve(m.value); else call.reject(m.value);
}, true);
function invoke(cmd, args) {
  return new Promise(function (resolve, reject) {
    var id = nextCall++;
    calls.set(id, { resolve: resolve, reject: reject });
    try {
      window.postMessage({ __tarvoCall: true, id: id, cmd: String(cmd), args: args === undefined ? {} : args }, '*');
    } catch (err) {
      calls.delete(id);
      reject('invalid arguments for command ' + cmd + ': ' + err);
    }
  });
}
function listen(event, handler) {
  return invoke('plugin:event|listen', { event: event }).then(function () {
    var id = nextListener++;
    var byId = listeners.get(event) || new Map();
    byId.set(id, handler);
    listeners.set(event, byId);
    return function unlisten() {
      var m = listeners.get(event);
      if (m) m.delete(id);
    };
  });
}
function dispatch(event, payload) {
  var byId = listeners.get(event);
  if (!byId) return;
  Array.from(byId.values()).forEach(function (handler) {
    try { handler({ event: event, payload: payload }); } catch (err) { console.error(err); }
  });
}
var api = {
  label: label,
  invoke: invoke,
  listen: listen,
  emit: function (event, payload) { return invoke('plugin:event|emit', { event: event, payload: payload === undefined ? null : payload }); },
  emitTo: function (target, event, payload) { return invoke('plugin:event|emit_to', { target: target, event: event, payload: payload === undefined ? null : payload }); },
};
Object.defineProperty(api, '_event', { value: dispatch });
Object.defineProperty(window, '__TARVO__', { value: Object.freeze(api) });
})();
)JS";
}

inline std::string bridge_world_script() {
  return R"JS((function(){
var handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.tarvo;
if (!handler) return;
function reply(id, ok, value) {
  window.postMessage({ __tarvoReply: true, id: id, ok: ok, value: value }, '*');
}
window.addEventListener('message', function (e) {
  var m = e.data;
  if (e.source !== window || !m || m.__tarvoCall !== true) return;
  var text;
  try { text = JSON.stringify({ cmd: m.cmd, args: m.args }); }
  catch (err) { reply(m.id, false, 'invalid arguments for command ' + m.cmd + ': ' + err); return; }
  handler.postMessage(text).then(function (answer) {
    var r = JSON.parse(answer);
    reply(m.id, r.ok, r.value);
  }, function (err) {
    reply(m.id, false, String(err && err.message || err));
  });
});
})();
)JS";
}

}  // namespace tarvo::platform
