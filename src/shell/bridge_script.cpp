#include "shell/bridge_script.h"

#include <algorithm>

#include "shell/ipc.h"

namespace vonta::shell {
namespace {

// __KEY__, __IPC__, __CHANNEL__ and the header names are filled in below.
constexpr std::string_view kTemplate = R"JS((() => {
  "use strict";
  const KEY = "__KEY__";
  const IPC = "__IPC__";
  const CHANNEL = "__CHANNEL__";
  const CLIPBOARD = "__CLIPBOARD__";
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

  // A large answer comes as pieces, then the settle: pieces of its JSON
  // text, or of its long strings (below).
  const pieces = new Map();
  const addPiece = (id, piece) => {
    if (!pending.has(id)) return;
    const list = pieces.get(id);
    if (list) list.push(piece); else pieces.set(id, [piece]);
  };
  const settlePieces = (id) => {
    const list = pieces.get(id);
    pieces.delete(id);
    if (list) settle(id, JSON.parse(list.join("")));
  };

  // An answer with long strings: their pieces, in order, then the rest of
  // its JSON text, with null where each string goes, and the places: for
  // each string its path (keys and indexes) and its number of pieces.
  const settleSplit = (id, text, places) => {
    const list = pieces.get(id) || [];
    pieces.delete(id);
    if (!pending.has(id)) return;
    let value = JSON.parse(text);
    let next = 0;
    for (const [path, count] of places) {
      const string = list.slice(next, next + count).join("");
      next += count;
      if (path.length === 0) { value = string; continue; }
      let target = value;
      for (let i = 0; i + 1 < path.length; i++) target = target[path[i]];
      // An own property, as JSON.parse makes, whatever the key.
      Object.defineProperty(target, path[path.length - 1],
        { value: string, writable: true, enumerable: true, configurable: true });
    }
    settle(id, value);
  };

  // The clipboard's text as the window's own text fields read it, whatever
  // form its owner offers; null when it holds no text.
  const readClipboardText = async () =>
    window.webkit.messageHandlers[CLIPBOARD].postMessage({ key: KEY, origin: location.origin });

  Object.defineProperty(window, "__vontaSettle", { value: settle });
  Object.defineProperty(window, "__vontaPiece", { value: addPiece });
  Object.defineProperty(window, "__vontaSettlePieces", { value: settlePieces });
  Object.defineProperty(window, "__vontaSettleSplit", { value: settleSplit });
  Object.defineProperty(window, "vontaBridge", {
    value: Object.freeze({ invoke, readClipboardText }),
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

// The text as the inside of a double-quoted JavaScript string.
void append_string_literal_body(std::string& out, std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\' || c == '"') {
            out.push_back('\\');
            out.push_back(c);
        } else if (c == '\n') {
            out.append("\\n");
        } else if (c == '\r') {
            out.append("\\r");
        } else if (c == '\xE2' && i + 2 < text.size() && text[i + 1] == '\x80' &&
                   (text[i + 2] == '\xA8' || text[i + 2] == '\xA9')) {
            // U+2028 and U+2029 end a line inside a string literal.
            out.append(text[i + 2] == '\xA8' ? "\\u2028" : "\\u2029");
            i += 2;
        } else {
            out.push_back(c);
        }
    }
}

}  // namespace

std::string bridge_script(std::string_view launch_key) {
    std::string script(kTemplate);
    replace_all(script, "__KEYHEADER__", kKeyHeader);
    replace_all(script, "__KEY__", launch_key);
    replace_all(script, "__IPC__", std::string(kCommandScheme) + "://localhost/");
    replace_all(script, "__CHANNEL__", kChannelName);
    replace_all(script, "__CLIPBOARD__", kClipboardChannelName);
    replace_all(script, "__STATUS__", kStatusHeader);
    replace_all(script, "__CALLBACK__", kCallbackHeader);
    replace_all(script, "__ERROR__", kErrorHeader);
    replace_all(script, "__BYSCRIPT__", kAnswerByScript);
    return script;
}

bridge::SplitJsonText answer_text(const nlohmann::json& value) {
    return bridge::to_split_json_text(value, kScriptAnswerBytes, kSettlePieceBytes);
}

bool settles_by_script(const bridge::SplitJsonText& answer) {
    return !answer.long_strings.empty() || answer.text.size() >= kScriptAnswerBytes;
}

namespace {

// A large JSON text in pieces, each inside a string literal, then the settle
// that joins and reads them.
std::vector<std::string> json_text_scripts(const std::string& id, std::string_view json_text) {
    std::vector<std::string> scripts;
    const std::string add = "window.__vontaPiece && window.__vontaPiece(" + id + ", \"";
    for (std::size_t at = 0; at < json_text.size();) {
        std::size_t end = std::min(json_text.size(), at + kSettlePieceBytes);
        // A piece ends between characters, never inside one.
        while (end < json_text.size() && (static_cast<unsigned char>(json_text[end]) & 0xC0) == 0x80) --end;
        std::string script = add;
        script.reserve(add.size() + (end - at) + 8);
        append_string_literal_body(script, json_text.substr(at, end - at));
        script.append("\");");
        scripts.push_back(std::move(script));
        at = end;
    }
    scripts.push_back("window.__vontaSettlePieces && window.__vontaSettlePieces(" + id + ");");
    return scripts;
}

// The long strings' pieces, then the settle with the rest of the text and
// the places where the strings go.
std::vector<std::string> long_string_scripts(const std::string& id, bridge::SplitJsonText& answer) {
    std::vector<std::string> scripts;
    // Each piece is the JSON text of a string, and so a string literal as it
    // stands.
    const std::string add = "window.__vontaPiece && window.__vontaPiece(" + id + ", ";
    std::string places = "[";
    for (bridge::SplitJsonText::LongString& long_string : answer.long_strings) {
        if (places.size() > 1) places.push_back(',');
        places.append("[").append(long_string.path).append(",").append(std::to_string(long_string.pieces.size()));
        places.append("]");
        for (std::string& piece : long_string.pieces) {
            std::string script;
            script.reserve(add.size() + piece.size() + 2);
            script.append(add).append(piece).append(");");
            scripts.push_back(std::move(script));
            std::string().swap(piece);
        }
    }
    places.push_back(']');
    // The rest goes in as a string for JSON.parse, which reads it as JSON
    // does (a key "__proto__" stays a key).
    std::string settle = "window.__vontaSettleSplit && window.__vontaSettleSplit(" + id + ", \"";
    append_string_literal_body(settle, answer.text);
    settle.append("\", ").append(places).append(");");
    scripts.push_back(std::move(settle));
    return scripts;
}

}  // namespace

std::vector<std::string> settle_scripts(std::string_view callback, bridge::SplitJsonText answer) {
    const std::string id = "\"" + std::string(callback) + "\"";
    if (!answer.long_strings.empty()) return long_string_scripts(id, answer);
    if (answer.text.size() >= kSettlePieceBytes) return json_text_scripts(id, answer.text);
    // JSON is a JavaScript expression, so the value goes in as it is.
    answer.text.insert(0, "window.__vontaSettle && window.__vontaSettle(" + id + ", ");
    answer.text.append(");");
    return {std::move(answer.text)};
}

}  // namespace vonta::shell
