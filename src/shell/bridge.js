// The bridge that the shell places in each page of its own origin before the
// page's scripts run: window.vontaBridge.invoke carries a call over the
// command scheme, or over the message channel once a request on the scheme
// has failed, and settles it with the shell's answer; readClipboardText reads
// the clipboard through the shell. Links that would open a new window go to
// the opener. The shell fills in the texts in capitals
// between double underscores when it places the script.
(() => {
  "use strict";
  const KEY = "__KEY__";
  const IPC = "__IPC__";
  const CHANNEL = "__CHANNEL__";
  const CLIPBOARD = "__CLIPBOARD__";
  const CALLBACK_HEADER = "__CALLBACK_HEADER__";
  const ERROR_HEADER = "__ERROR_HEADER__";
  const KEY_HEADER = "__KEY_HEADER__";
  const STATUS_HEADER = "__STATUS_HEADER__";
  const AFTER_HEADER = "__AFTER_HEADER__";
  const BY_SCRIPT = "__BY_SCRIPT__";

  // The calls that wait for their answer, each under both of its ids.
  const pending = new Map();
  let viaChannel = false;
  let counter = 0;

  const newId = () => {
    const words = new Uint32Array(2);
    crypto.getRandomValues(words);
    return "c" + ++counter + "_" + words[0].toString(36) + words[1].toString(36);
  };
  const track = (call) => {
    pending.set(call.ok, call);
    pending.set(call.err, call);
  };
  // The call no longer waits here; gives back the answers that waited for it.
  const release = (call) => {
    pending.delete(call.ok);
    pending.delete(call.err);
    const waiting = call.waiting;
    call.waiting = [];
    return waiting;
  };
  const expect = () => {
    const call = { ok: newId(), err: newId(), arrived: false, waiting: [] };
    call.settled = new Promise((resolve, reject) => {
      call.resolve = resolve;
      call.reject = reject;
    });
    // Settled before anyone awaits it is not unhandled.
    call.settled.catch(() => {});
    track(call);
    return call;
  };
  const errorText = (e) => String((e && e.message) || e);

  // Settles an answer, then each answer that waited for it, in turn.
  const settleInOrder = (first) => {
    const ready = [first];
    for (let i = 0; i < ready.length; i++) {
      const { call, ok, value } = ready[i];
      ready[i] = null;
      ready.push(...release(call));
      if (ok) call.resolve(value);
      else call.reject(value);
    }
  };

  // Answers settle in the order the shell gave them, whichever road each
  // took: each names the call whose answer the shell gave just before
  // (`after`) and waits while that call still waits here. A call that this
  // page never made, or made before it was reloaded, holds nothing up.
  // `read` gives the answer's value; what it throws rejects the call.
  const arrive = (id, after, read) => {
    const call = pending.get(id);
    if (!call || call.arrived) return;
    call.arrived = true;
    let answer;
    try {
      answer = { call, ok: id === call.ok, value: read() };
    } catch (e) {
      answer = { call, ok: false, value: errorText(e) };
    }
    const before = after ? pending.get(after) : undefined;
    if (before && before !== call) before.waiting.push(answer);
    else settleInOrder(answer);
  };

  // JSON.parse reads every answer, so a key "__proto__" stays a key.
  const readError = (text) => {
    try {
      return JSON.parse(text);
    } catch {
      return text;
    }
  };

  // A response carries the answer in its body, or says that it comes by
  // script. A refusal, made before any command ran, settles at once.
  const readResponse = async (response, call) => {
    const status = response.headers.get(STATUS_HEADER);
    if (status === BY_SCRIPT) return;
    let text;
    try {
      text = await response.text();
    } catch (e) {
      arrive(call.err, null, () => errorText(e));
      return;
    }
    const after = response.headers.get(AFTER_HEADER);
    if (status === "ok") arrive(call.ok, after, () => JSON.parse(text));
    else if (status === "error") arrive(call.err, after, () => readError(text));
    else arrive(call.err, null, () => text);
  };

  const overChannel = (command, body, call) => {
    window.webkit.messageHandlers[CHANNEL]
      .postMessage({ cmd: command, body, callback: call.ok, error: call.err, key: KEY, origin: location.origin })
      .catch((e) => arrive(call.err, null, () => errorText(e)));
  };

  async function invoke(command, args = {}) {
    const body = JSON.stringify(args === undefined ? {} : args);
    // The answer may come as a script rather than as the body, possibly
    // before the response itself: the call waits before it is sent.
    const call = expect();
    if (!viaChannel) {
      let response;
      try {
        response = await window.fetch(IPC + encodeURIComponent(command), {
          method: "POST",
          body,
          headers: {
            "Content-Type": "application/json",
            [CALLBACK_HEADER]: call.ok,
            [ERROR_HEADER]: call.err,
            [KEY_HEADER]: KEY,
          },
        });
      } catch {
        viaChannel = true;
        if (call.arrived) return call.settled;
        // Sent again under new ids: an answer under the old ones, if the
        // shell gave one, is lost, and nothing waits for it any longer.
        const waiting = release(call);
        call.ok = newId();
        call.err = newId();
        track(call);
        waiting.forEach(settleInOrder);
      }
      if (response) {
        readResponse(response, call);
        return call.settled;
      }
    }
    overChannel(command, body, call);
    return call.settled;
  }

  // A large answer comes in pieces before the script that ends it: pieces of
  // its JSON text, or of its long strings.
  const pieces = new Map();
  const addPiece = (id, piece) => {
    if (!pending.has(id)) return;
    const list = pieces.get(id);
    if (list) list.push(piece);
    else pieces.set(id, [piece]);
  };

  // The rest of an answer's JSON text, with null where each long string
  // goes, and the places: for each string its path (keys and indexes) and
  // its number of pieces.
  const withLongStrings = (text, list, places) => {
    let value = JSON.parse(text);
    let next = 0;
    for (const [path, count] of places) {
      const string = list.slice(next, next + count).join("");
      next += count;
      if (path.length === 0) {
        value = string;
        continue;
      }
      let target = value;
      for (let i = 0; i + 1 < path.length; i++) target = target[path[i]];
      // An own property, as JSON.parse makes, whatever the key.
      Object.defineProperty(target, path[path.length - 1], {
        value: string,
        writable: true,
        enumerable: true,
        configurable: true,
      });
    }
    return value;
  };

  // The script that ends an answer: `text` is its JSON text, or null for
  // the pieces joined; with `places`, the long strings go back in place.
  const answer = (id, after, text, places) => {
    const list = pieces.get(id) || [];
    pieces.delete(id);
    arrive(id, after, () =>
      places ? withLongStrings(text, list, places) : JSON.parse(text === null ? list.join("") : text),
    );
  };

  // The clipboard's text as the window's own text fields read it, whatever
  // form its owner offers; null when it holds no text.
  const readClipboardText = async () =>
    window.webkit.messageHandlers[CLIPBOARD].postMessage({ key: KEY, origin: location.origin });

  Object.defineProperty(window, "__vontaPiece", { value: addPiece });
  Object.defineProperty(window, "__vontaAnswer", { value: answer });
  Object.defineProperty(window, "vontaBridge", {
    value: Object.freeze({ invoke, readClipboardText }),
    enumerable: true,
  });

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
