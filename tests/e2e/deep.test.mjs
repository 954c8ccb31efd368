// Arguments nested far deeper than any command takes, over both carriers of
// the page's calls: each call is answered with an error, and the program
// goes on answering the next one.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { startApp } from "./lib/app.mjs";

const LEVELS = 100000;
const refusal = (command) => `invalid args for command \`${command}\`: JSON nested deeper than 512 levels`;

// [command, argument key]; null: the deep value is the whole argument object.
const CALLS = [
  ["plugin:opener|open_url", "url"],
  ["plugin:dialog|message", "message"],
  ["plugin:dialog|save", "options"],
  ["plugin:fs|read_file", "path"],
  ["plugin:fs|write", "rid"],
  ["generate_speech", "text"],
  ["save_audio", null],
];

// Each call with an array nested LEVELS deep, each followed by get_voices.
// The page's JSON.stringify gives up long before such a depth, so the bridge
// is handed the argument text itself, as a page could send it.
function callDeep(app) {
  return app.driver.executeAsyncScript(
    `const [levels, calls, done] = [arguments[0], arguments[1], arguments[arguments.length - 1]];
     const deep = "[".repeat(levels) + "1" + "]".repeat(levels);
     const stringify = JSON.stringify;
     JSON.stringify = (value, ...rest) => (value && value.rawText !== undefined ? value.rawText : stringify(value, ...rest));
     const settle = (p) => p.then((value) => ({ settled: "fulfilled", value }), (reason) => ({ settled: "rejected", reason }));
     (async () => {
       const out = [];
       for (const [command, key] of calls) {
         const rawText = key === null ? deep : "{" + stringify(key) + ":" + deep + "}";
         const answer = await settle(window.vontaBridge.invoke(command, { rawText }));
         const next = await settle(window.vontaBridge.invoke("get_voices"));
         out.push({ command, answer, next: next.settled === "fulfilled" ? next.value.length : next });
       }
       return out;
     })().finally(() => { JSON.stringify = stringify; }).then(done, (e) => done(String(e)));`,
    [LEVELS, CALLS],
  );
}

function assertRefusedAndAnswered(results) {
  assert.ok(Array.isArray(results), String(results));
  for (const { command, answer, next } of results) {
    assert.deepEqual(answer, { settled: "rejected", reason: refusal(command) }, command);
    assert.equal(next, 8, `${command}: the next call is answered`);
  }
}

describe("the desktop program given arguments nested 100,000 deep", () => {
  let app;
  before(async () => {
    app = await startApp({ models: "absent" });
  });
  after(async () => app?.stop());

  test("refuses each over the command scheme and answers the next call", async () => {
    assertRefusedAndAnswered(await callDeep(app));
  });

  test("refuses each over the message channel and answers the next call", async () => {
    // A failed request sends this and every later call over the channel.
    await app.driver.executeScript(
      `window.__realFetch = window.fetch;
       window.fetch = (url, init) => String(url).startsWith("vonta-ipc:")
         ? Promise.reject(new TypeError("Load failed")) : window.__realFetch(url, init);`,
    );
    assertRefusedAndAnswered(await callDeep(app));
    // A message that is itself deeper than the reader takes is refused as a
    // message, with the reason. (At 100,000 levels WebKit never delivers the
    // message at all; 20,000 still reach the program.)
    const forged = await app.driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       let deep = 1;
       for (let i = 0; i < arguments[0]; i++) deep = [deep];
       window.webkit.messageHandlers.vontaIpc.postMessage({ cmd: "get_voices", body: "{}", deep })
         .then(() => done("answered"), (e) => done("refused: " + (e && e.message || e)));`,
      [20000],
    );
    assert.equal(forged, "refused: JSON nested deeper than 512 levels");
    assert.deepEqual(await app.invoke("get_voices"), {
      settled: "fulfilled",
      value: ["Bella", "Jasper", "Luna", "Bruno", "Rosie", "Hugo", "Kiki", "Leo"],
    });
    assert.equal(await app.closeAndWait(), 0);
  });
});
