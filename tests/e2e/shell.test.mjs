// The desktop program as a whole, driven through WebKitWebDriver under X:
// the window, the page from the embedded files, the bridge and its checks,
// the message channel, navigation, local storage and the exit status.
import assert from "node:assert/strict";
import { mkdir, readFile } from "node:fs/promises";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { spawn } from "node:child_process";
import { writeFile } from "node:fs/promises";
import { buildDir, makeAppFolder, programPath, removeAppFolder, startApp } from "./lib/app.mjs";
import { answerSaveDialog, cancelDialog, holdDisplay } from "./lib/page.mjs";
import { decodePng } from "./lib/png.mjs";

const shots = join(buildDir, "e2e-screenshots");

describe("the desktop program with its models", () => {
  let app;
  before(async () => {
    await mkdir(shots, { recursive: true });
    app = await startApp({ models: "present" });
  });
  after(async () => app?.stop());

  test("opens the main window at its configured title and size", async () => {
    assert.equal(await app.driver.title(), "Vonta");
    assert.equal(await app.driver.currentUrl(), "vonta://localhost/index.html");
    const rect = await app.driver.windowRect();
    assert.equal(rect.width, 1280);
    assert.equal(rect.height, 820);
    // The screenshot shows the page as drawn, the logo from the embedded
    // files included: orange at the left of its square.
    const logo = await app.driver.executeScript(
      `const img = [...document.images].find((i) => i.src.endsWith("/logo.png"));
       if (!img) return null;
       const r = img.getBoundingClientRect();
       return { x: r.x, y: r.y, width: r.width, height: r.height, loaded: img.complete && img.naturalWidth > 0,
                scale: devicePixelRatio, viewport: [innerWidth, innerHeight] };`,
    );
    assert.ok(logo?.loaded, JSON.stringify(logo));
    const shot = decodePng(await readFile(await app.screenshot(join(shots, "shell-window.png"))));
    assert.deepEqual([shot.width, shot.height], logo.viewport.map((v) => v * logo.scale));
    const [r, g, b] = shot.pixel(
      Math.round((logo.x + logo.width * 0.1) * logo.scale),
      Math.round((logo.y + logo.height * 0.45) * logo.scale),
    );
    assert.ok(r > 180 && g > 80 && g < 170 && b < 110, `logo pixel is rgb(${r}, ${g}, ${b})`);
    const shrunk = await app.driver.setWindowRect({ width: 800, height: 600 });
    assert.ok(shrunk.width >= 1024 && shrunk.height >= 680, JSON.stringify(shrunk));
    const grown = await app.driver.setWindowRect({ width: 1400, height: 900 });
    assert.deepEqual([grown.width, grown.height], [1400, 900]);
    await app.driver.setWindowRect({ width: 1280, height: 820 });
  });

  test("serves the page's files from the embedded store with their content types", async () => {
    const answers = await app.driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       const script = document.querySelector("script[type=module]").getAttribute("src");
       const sheet = document.querySelector("link[rel=stylesheet][href^='/assets/']").getAttribute("href");
       const paths = ["/", "/index", "/assets", "/logo.png?v=1", "/logo.png#top", "/logo.png/", "/%6Cogo.png", script, sheet];
       Promise.all(paths.map(async (path) => {
         const response = await fetch(path);
         const body = new Uint8Array(await response.arrayBuffer());
         return { path, status: response.status, type: response.headers.get("Content-Type"),
                  head: String.fromCharCode(...body.slice(0, 15)) };
       })).then(done, (e) => done(String(e)));`,
    );
    const byPath = Object.fromEntries(answers.map((a) => [a.path, a]));
    for (const path of ["/", "/index", "/assets"]) {
      assert.equal(byPath[path].type, "text/html", path);
      assert.match(byPath[path].head.toLowerCase(), /^<!doctype html>/, path);
    }
    for (const path of ["/logo.png?v=1", "/logo.png#top", "/logo.png/", "/%6Cogo.png"]) {
      assert.equal(byPath[path].type, "image/png", path);
      assert.equal(byPath[path].head.slice(1, 4), "PNG", path);
    }
    const [script, sheet] = answers.slice(-2);
    assert.equal(script.type, "text/javascript");
    assert.equal(sheet.type, "text/css");
    assert.ok(answers.every((a) => a.status === 200));
  });

  test("carries init_tts through the bridge to the engine", async () => {
    // The page itself may have started the engine already.
    const first = await app.invoke("init_tts", {});
    assert.equal(first.settled, "fulfilled", JSON.stringify(first));
    assert.ok(["initialized", "already_initialized"].includes(first.value), JSON.stringify(first));
    assert.deepEqual(await app.invoke("init_tts", {}), { settled: "fulfilled", value: "already_initialized" });
  });

  test("rejects refused and unknown commands with the shell's plain texts", async () => {
    const cases = [
      ["plugin:opener|open_path", { path: "/" }, "Command plugin:opener|open_path not allowed by ACL"],
      ["no_such_command", {}, "Command no_such_command not found"],
      ["Init_tts", {}, "Command Init_tts not found"],
      ["plugin:opener|open_url", { url: "file:///etc/passwd" }, "Not allowed to open url file:///etc/passwd"],
      ["generate_speech", { voice: "Leo", speed: 1 },
        "invalid args `text` for command `generate_speech`: command generate_speech missing required key text"],
    ];
    for (const [command, args, text] of cases) {
      assert.deepEqual(await app.invoke(command, args), { settled: "rejected", reason: text, type: "string" }, command);
    }
    assert.deepEqual(await app.invoke("plugin:app|identifier"), { settled: "fulfilled", value: "com.ombrelith.vonta" });
  });

  test("refuses command requests without the page's key, ids or method", async () => {
    const results = await app.driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       const url = "vonta-ipc://localhost/get_voices";
       const ids = { "Vonta-Callback": "a1", "Vonta-Error": "a2" };
       const attempts = {
         noKey: { method: "POST", body: "{}", headers: ids },
         wrongKey: { method: "POST", body: "{}", headers: { ...ids, "Vonta-Invoke-Key": "0".repeat(32) } },
         noIds: { method: "POST", body: "{}", headers: { "Vonta-Invoke-Key": "0".repeat(32) } },
         get: { method: "GET", headers: ids },
       };
       Promise.all(Object.entries(attempts).map(async ([name, init]) => {
         try {
           const r = await fetch(url, init);
           return [name, r.status, r.headers.get("Vonta-Status")];
         } catch (e) { return [name, "failed: " + e]; }
       })).then(done);`,
    );
    for (const [name, status, callStatus] of results) {
      assert.equal(status, 403, name);
      assert.equal(callStatus, null, name);
    }
    // The key lives only inside the bridge: the page cannot read it off the window.
    const exposed = await app.driver.executeScript(
      `return Object.getOwnPropertyNames(window).filter((n) => /key/i.test(n) && typeof window[n] === "string");`,
    );
    assert.deepEqual(exposed, []);
  });

  test("falls back to the message channel once a request fails, for every later call", async () => {
    await app.driver.executeScript(
      `window.__realFetch = window.fetch;
       window.fetch = (url, init) => String(url).startsWith("vonta-ipc:")
         ? Promise.reject(new TypeError("Load failed")) : window.__realFetch(url, init);`,
    );
    assert.deepEqual(await app.invoke("get_voices"), {
      settled: "fulfilled",
      value: ["Bella", "Jasper", "Luna", "Bruno", "Rosie", "Hugo", "Kiki", "Leo"],
    });
    await app.driver.executeScript(`window.fetch = window.__realFetch;`);
    // The working fetch is no longer used: calls keep going over the channel.
    await app.driver.executeScript(
      `window.__ipcFetches = 0;
       const real = window.__realFetch;
       window.fetch = (url, init) => { if (String(url).startsWith("vonta-ipc:")) window.__ipcFetches++; return real(url, init); };`,
    );
    assert.deepEqual(await app.invoke("nope"), { settled: "rejected", reason: "Command nope not found", type: "string" });
    assert.deepEqual(await app.invoke("plugin:opener|open_path", { path: "/" }), {
      settled: "rejected",
      reason: "Command plugin:opener|open_path not allowed by ACL",
      type: "string",
    });
    assert.deepEqual(await app.invoke("init_tts"), { settled: "fulfilled", value: "already_initialized" });
    assert.equal(await app.driver.executeScript("return window.__ipcFetches"), 0);

    const forged = await app.driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       window.webkit.messageHandlers.vontaIpc.postMessage({ cmd: "get_voices", body: "{}", callback: "f1",
         error: "f2", key: "0".repeat(32), origin: location.origin }).then((v) => done("answered " + v), (e) => done("refused"));`,
    );
    assert.equal(forged, "refused");
  });

  test("answers the native pickers with the chosen path, or null when cancelled", async (t) => {
    // Dialogs are found by title on the shared display: one test file at a time.
    const release = await holdDisplay();
    t.after(release);
    const target = join(app.folder.root, "chosen.wav");
    const saving = app.invoke("plugin:dialog|save", {
      options: { defaultPath: "speech.wav", filters: [{ name: "WAV Audio", extensions: ["wav"] }] },
    });
    await answerSaveDialog(target, { title: "Save File" });
    assert.deepEqual(await saving, { settled: "fulfilled", value: target });

    const choosing = app.invoke("plugin:dialog|open", {
      options: { directory: true, multiple: false, title: "Choose a folder" },
    });
    await cancelDialog("Choose a folder");
    assert.deepEqual(await choosing, { settled: "fulfilled", value: null });
  });

  test("stays on the local origin and opens no other window", async () => {
    await app.driver.executeScript(`window.open("https://example.com/", "_blank"); location.assign("https://example.com/");`);
    // A bridge round trip lets the refused navigation settle.
    await app.invoke("get_voices");
    assert.equal(await app.driver.currentUrl(), "vonta://localhost/index.html");
    const handles = await app.driver.request("GET", app.driver.session("/window/handles"));
    assert.equal(handles.length, 1);
  });

  test("ends with exit status 0 when the window is closed", async () => {
    assert.equal(await app.closeAndWait(), 0);
  });
});

describe("the desktop program answering with a long recording", () => {
  let app;
  before(async () => {
    app = await startApp({ models: "present" });
  });
  after(async () => app?.stop());

  const longText = "The little cat sat on the warm mat and sang a song. ".repeat(100).slice(0, 5000);

  // generate_speech in the page: the answer's size, a digest of its text and
  // the length of the WAV file it decodes to.
  const generateLong = () =>
    app.driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       window.vontaBridge.invoke("generate_speech", { text: arguments[0], voice: "Jasper", speed: 1 }).then((answer) => {
         const text = answer.audio_base64;
         let digest = 0;
         for (let i = 0; i < text.length; i++) digest = (Math.imul(digest, 31) + text.charCodeAt(i)) | 0;
         done({ keys: Object.keys(answer), chars: text.length, digest, duration: answer.duration_secs,
                bytes: Uint8Array.fromBase64(text).length });
       }, (error) => done({ error: String(error) }));`,
      [longText],
    );

  test("carries it whole and alike over the command scheme and over the channel", async () => {
    // Studio starts the engine itself as it opens; either answer means ready.
    const ready = await app.invoke("init_tts");
    assert.ok(["initialized", "already_initialized"].includes(ready.value), JSON.stringify(ready));
    const viaScheme = await generateLong();
    assert.equal(viaScheme.error, undefined, viaScheme.error);
    // Large enough for the shell to send it as a script rather than as a body.
    assert.ok(viaScheme.chars > 2 ** 20, String(viaScheme.chars));
    assert.deepEqual(viaScheme.keys, ["audio_base64", "duration_secs"]);
    assert.equal(viaScheme.bytes, 44 + Math.round(viaScheme.duration * 24000) * 2);

    await app.driver.executeScript(
      `const real = window.fetch;
       window.fetch = (url, init) => String(url).startsWith("vonta-ipc:")
         ? Promise.reject(new TypeError("Load failed")) : real(url, init);`,
    );
    assert.deepEqual(await generateLong(), viaScheme);
  });

  test("a reload while the answer is on its way leaves a working page and a clean exit", async () => {
    // The old page goes while its answer is still to come, in pieces.
    await app.driver.executeScript(
      `window.vontaOldPage = true;
       window.vontaBridge.invoke("generate_speech", { text: arguments[0], voice: "Jasper", speed: 1 });`,
      [longText],
    );
    await app.driver.request("POST", app.driver.session("/refresh"), {});
    await app.driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       const check = () => (window.vontaOldPage === undefined && document.readyState === "complete"
         ? done() : setTimeout(check, 50));
       check();`,
    );
    const ready = await app.invoke("init_tts");
    assert.equal(ready.settled, "fulfilled", JSON.stringify(ready));
    const answer = await generateLong();
    assert.equal(answer.error, undefined, answer.error);
    assert.ok(answer.chars > 2 ** 20, String(answer.chars));
    assert.equal(await app.closeAndWait(), 0, await app.stderr());
  });
});

describe("the desktop program answering calls one after another", () => {
  let app;
  before(async () => {
    app = await startApp({ models: "present" });
  });
  after(async () => app?.stop());

  // generate_speech then get_voices, three times, all sent at once: the
  // order in which the calls settle, and the size of each recording's text.
  const settleOrder = () =>
    app.driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       const order = [];
       const calls = [];
       for (let i = 0; i < 3; i++) {
         calls.push(window.vontaBridge.invoke("generate_speech", { text: arguments[0], voice: "Luna", speed: 1 })
           .then((answer) => order.push("gen" + i + ":" + answer.audio_base64.length)));
         calls.push(window.vontaBridge.invoke("get_voices", {}).then((voices) => order.push("voices" + i + ":" + voices.length)));
       }
       Promise.all(calls).then(() => done(order), (error) => done(["failed: " + error]));`,
      ["The little cat sat on the warm mat and sang a song. ".repeat(60).slice(0, 3000)],
    );

  test("settles them in the order they were made, over the command scheme and over the channel", async () => {
    const ready = await app.invoke("init_tts");
    assert.ok(["initialized", "already_initialized"].includes(ready.value), JSON.stringify(ready));
    for (const road of ["command scheme", "channel"]) {
      if (road === "channel") {
        await app.driver.executeScript(
          `const real = window.fetch;
           window.fetch = (url, init) => String(url).startsWith("vonta-ipc:")
             ? Promise.reject(new TypeError("Load failed")) : real(url, init);`,
        );
      }
      const order = await settleOrder();
      assert.deepEqual(
        order.map((entry) => entry.split(":")[0]),
        ["gen0", "voices0", "gen1", "voices1", "gen2", "voices2"],
        `${road}: ${order.join(" ")}`,
      );
      // Each recording is large enough to come by script, and each voice
      // list small enough to come as a response's body.
      for (const entry of order) {
        const [name, size] = entry.split(":");
        if (name.startsWith("gen")) assert.ok(Number(size) > 2 ** 20, entry);
        else assert.equal(Number(size), 8, entry);
      }
    }
  });
});

describe("the desktop program without models", () => {
  test("opens all the same and init_tts reports the missing folder; local storage outlives the run", async () => {
    const folder = await makeAppFolder({ models: "absent" });
    let app = await startApp({ folder });
    try {
      const answer = await app.invoke("init_tts", {});
      assert.equal(answer.settled, "rejected");
      assert.match(answer.reason, /^Models directory not found/);
      await app.driver.executeScript(`localStorage.setItem("e2e_marker", "kept")`);
      assert.equal(await app.closeAndWait(), 0);
    } finally {
      await app.stop();
    }
    app = await startApp({ folder });
    try {
      assert.equal(await app.driver.executeScript(`return localStorage.getItem("e2e_marker")`), "kept");
      assert.equal(await app.closeAndWait(), 0);
    } finally {
      await app.stop();
      await removeAppFolder(folder);
    }
  });
});

describe("the desktop program when its web view cannot be set up", () => {
  test("ends with status 101 and says why on standard error", async () => {
    const folder = await makeAppFolder();
    try {
      // A file where the web view's data folder would go.
      const blocker = join(folder.root, "data-is-a-file");
      await writeFile(blocker, "");
      const env = { ...process.env, HOME: folder.root, XDG_DATA_HOME: blocker };
      delete env.WEBKIT_INSPECTOR_SERVER;
      const child = spawn(programPath, [], { cwd: folder.work, env, stdio: ["ignore", "ignore", "pipe"] });
      let stderr = "";
      child.stderr.on("data", (chunk) => (stderr += chunk));
      const status = await new Promise((r) => child.on("exit", (code) => r(code)));
      assert.equal(status, 101, stderr);
      assert.match(stderr, /^Failed to setup app: cannot create .*data-is-a-file\/com\.ombrelith\.vonta/m);
    } finally {
      await removeAppFolder(folder);
    }
  });
});

describe("the desktop program with a folder in place of ONNX Runtime's library", () => {
  test("opens, and the folder beside the program is what init_tts tries to load", async () => {
    const folder = await makeAppFolder({ models: "present" });
    await mkdir(join(folder.bin, "libonnxruntime.so"));
    const app = await startApp({ folder, env: { ORT_DYLIB_PATH: "/nonexistent/libonnxruntime.so" } });
    try {
      assert.equal(await app.driver.title(), "Vonta");
      const answer = await app.invoke("init_tts", {});
      assert.equal(answer.settled, "rejected");
      assert.ok(answer.reason.includes(join(folder.bin, "libonnxruntime.so")), answer.reason);
      assert.equal(await app.closeAndWait(), 0);
    } finally {
      await app.stop();
      await removeAppFolder(folder);
    }
  });
});
