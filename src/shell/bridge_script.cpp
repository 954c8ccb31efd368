#include "shell/bridge_script.h"

#include "shell/ipc.h"

namespace vonta::shell {
namespace {

// __KEY__, __IPC__, __CHANNEL__ and the header names are filled in below.
constexpr std::string_view kTemplate = R"JS((() => {
  "use strict";
  const KEY = "__KEY__";
  const IPC = "__IPC__";
  const CHANNEL = "__CHANNEL__";
  const pending = new Map();
  let viaChannel = false;
  let counter = 0;

  const newId = () => {
    const words = new Uint32Array(2);
    crypto.getRandomValues(words);
    return "c" + (++counter) + "_" + words[0].toString(36) + words[1].toString(36);
  };

  // The shell settles a call by naming one of its ids in a script: every
  // call sent over the channel, and a call over the command scheme whose
  // answer is too large for the response's body.
  const settle = (id, value) => {
    const entry = pending.get(id);
    if (!entry) return;
    forget(entry.ok, entry.err);
    if (id === entry.ok) entry.resolve(value); else entry.reject(value);
  };
  const forget = (ok, err) => { pending.delete(ok); pending.delete(err); };
  const expect = (ok, err) => {
    const settled = new Promise((resolve, reject) => {
      const entry = { ok, err, resolve, reject };
      pending.set(ok, entry);
      pending.set(err, entry);
    });
    // Settled before anyone awaits it is not unhandled.
    settled.catch(() => {});
    return settled;
  };

  const overChannel = (command, body, ok, err) => {
    const settled = expect(ok, err);
    window.webkit.messageHandlers[CHANNEL]
      .postMessage({ cmd: command, body, callback: ok, error: err, key: KEY, origin: location.origin })
      .catch((e) => settle(err, String(e && e.message || e)));
    return settled;
  };

  const answerOf = async (response) => {
    const text = await response.text();
    const status = response.headers.get("__STATUS__");
    if (status === "ok") return JSON.parse(text);
    let value = text;
    if (status === "error") { try { value = JSON.parse(text); } catch (_) { value = text; } }
    throw value;
  };

  async function invoke(command, args = {}, options) {
    const body = JSON.stringify(args === undefined ? {} : args);
    const ok = newId();
    const err = newId();
    if (!viaChannel) {
      // The answer may come as a script rather than as the body, possibly
      // before the response itself: be ready for it before sending.
      const settled = expect(ok, err);
      let response;
      try {
        response = await window.fetch(IPC + encodeURIComponent(command), {
          method: "POST",
          body,
          headers: {
            "Content-Type": "application/json",
            "__CALLBACK__": ok,
            "__ERROR__": err,
            "__KEYHEADER__": KEY,
          },
        });
      } catch (_) {
        viaChannel = true;
      }
      if (response && response.headers.get("__STATUS__") === "__BYSCRIPT__") return settled;
      forget(ok, err);
      if (response) return answerOf(response);
    }
    return overChannel(command, body, ok, err);
  }

  Object.defineProperty(window, "__vontaSettle", { value: settle });
  Object.defineProperty(window, "vontaBridge", {
    value: Object.freeze({ invoke }),
    enumerable: true,
  });

  // Links that would open a new window go to the opener instead of the view.
  document.addEventListener("click", (event) => {
    if (event.defaultPrevented || event.button !== 0) return;
    const link = event.target && event.target.closest ? event.target.closest("a") : null;
    if (!link || !link.href) return;
    const external = /^(https?:|mailto:|tel:)/.test(link.href);
    if (external && (link.target === "_blank" || event.ctrlKey || event.shiftKey)) {
      event.preventDefault();
      invoke("plugin:opener|open_url", { url: link.href }).catch(() => {});
    }
  });
})();
)JS";

void replace_all(std::string& text, std::string_view from, std::string_view to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

}  // namespace

std::string bridge_script(std::string_view launch_key) {
    std::string script(kTemplate);
    replace_all(script, "__KEYHEADER__", kKeyHeader);
    replace_all(script, "__KEY__", launch_key);
    replace_all(script, "__IPC__", std::string(kCommandScheme) + "://localhost/");
    replace_all(script, "__CHANNEL__", kChannelName);
    replace_all(script, "__STATUS__", kStatusHeader);
    replace_all(script, "__CALLBACK__", kCallbackHeader);
    replace_all(script, "__ERROR__", kErrorHeader);
    replace_all(script, "__BYSCRIPT__", kAnswerByScript);
    return script;
}

std::string settle_script(std::string_view callback, std::string json_text) {
    // JSON is a JavaScript expression, so the value goes in as it is.
    std::string before = "window.__vontaSettle && window.__vontaSettle(\"";
    before.append(callback).append("\", ");
    json_text.insert(0, before);
    json_text.append(");");
    return json_text;
}

}  // namespace vonta::shell
