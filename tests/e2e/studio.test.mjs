// Studio in the real desktop program: the real back end, the real espeak-ng
// and the stand-in model in a models folder beside the program.
import assert from "node:assert/strict";
import { execFile, spawn } from "node:child_process";
import { readFile } from "node:fs/promises";
import { join } from "node:path";
import { promisify } from "node:util";
import { after, before, describe, test } from "node:test";
import { startApp } from "./lib/app.mjs";
import { focusWindow, mainWindow, middleOf, pointerTo, typeKeys } from "./lib/keys.mjs";
import { decodePng } from "./lib/png.mjs";
import {
  LONG_TEXT,
  Page,
  answerSaveDialog,
  cancelDialog,
  formatTime,
  generate,
  playedBars,
  setStudioText,
  waitForEngineReady,
  waitForFile,
  holdDisplay,
} from "./lib/page.mjs";

const SAMPLE =
  "The quick brown fox jumps over the lazy dog. But in this digital age, the fox prefers to stream his adventures in 4K resolution while the dog blogs about sustainable bone burying practices.";
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const run = promisify(execFile);

// The clipboard's targets as the X server offers them now ("" with no owner).
async function clipboardTargets() {
  try {
    const { stdout } = await run("xclip", ["-o", "-selection", "clipboard", "-t", "TARGETS"]);
    return stdout;
  } catch {
    return "";
  }
}

// Another program holding `text` on the clipboard in one form only, as xclip
// does with -t: ready once the X server lists the form.
async function holdClipboard(target, text) {
  // -quiet keeps xclip in the foreground, so that it can be ended.
  const holder = spawn("xclip", ["-quiet", "-selection", "clipboard", "-t", target], { stdio: ["pipe", "ignore", "ignore"] });
  holder.stdin.end(text);
  const end = Date.now() + 10000;
  while (!(await clipboardTargets()).split("\n").includes(target)) {
    if (Date.now() > end) throw new Error(`xclip never offered ${target}`);
    await sleep(50);
  }
  return { release: () => endHolder(holder) };
}

async function endHolder(holder) {
  if (holder.exitCode === null && holder.signalCode === null) {
    const ended = new Promise((r) => holder.once("exit", r));
    holder.kill("SIGTERM");
    await ended;
  }
}

// A clipboard that no program holds.
async function emptyClipboard() {
  const end = Date.now() + 10000;
  while ((await clipboardTargets()) !== "") {
    if (Date.now() > end) throw new Error("the clipboard still has an owner");
    await sleep(50);
  }
  return { release: async () => {} };
}

async function open(options) {
  const app = await startApp(options);
  return { app, page: new Page(app) };
}

describe("Studio with a models folder", () => {
  let app;
  let page;
  let release;
  before(async () => {
    release = await holdDisplay();
    ({ app, page } = await open({ models: "present" }));
  });
  after(async () => {
    await app?.stop();
    await release?.();
  });

  test("a new Studio shows its starting state, then the engine ready", async () => {
    await page.screenshot("studio-new");
    assert.equal(await page.script(`return document.querySelector('[data-testid="text-input"]').value;`), SAMPLE);
    assert.equal(await page.text('[data-testid="char-counter"]'), "189 / 5000");
    assert.equal(await page.text('[data-testid="speed-value"]'), "1.00x");
    assert.equal(await page.attr('[data-testid="stability-switch"]', "aria-checked"), "true");
    assert.deepEqual(
      await page.script(`return [...document.querySelectorAll('[data-testid="voice-card"][data-selected="true"]')].map((e) => e.dataset.voice);`),
      ["Jasper"],
    );
    assert.equal(await page.isDisabled('[data-testid="play-button"]'), true);
    assert.equal(await page.isDisabled('[data-testid="download-button"]'), true);
    await waitForEngineReady(page);
    assert.equal(await page.isDisabled('[data-testid="generate-button"]'), false);
    // Only the fonts and the portraits are fetched from outside.
    const remote = await page.script(
      `return performance.getEntriesByType("resource").map((r) => new URL(r.name)).filter((u) => u.protocol !== location.protocol).map((u) => u.host);`,
    );
    const allowed = new Set(["fonts.googleapis.com", "fonts.gstatic.com", "i.pravatar.cc", "ui-avatars.com"]);
    assert.deepEqual(remote.filter((host) => !allowed.has(host)), []);

    // A Studio created anew shows "Loading engine…" until init_tts answers.
    const seen = await page.asyncScript(
      `const done = arguments[arguments.length - 1];
       const seen = [];
       const note = () => {
         const s = document.querySelector('[data-testid="engine-status"]');
         if (s && seen[seen.length - 1] !== s.textContent) seen.push(s.textContent);
         if (seen.includes("Engine ready") && seen.length > 1) { observer.disconnect(); done(seen); }
       };
       const observer = new MutationObserver(note);
       observer.observe(document.body, { subtree: true, childList: true, characterData: true });
       document.querySelector('[data-tab="history"]').click();
       setTimeout(() => { document.querySelector('[data-tab="studio"]').click(); note(); }, 50);`,
    );
    assert.deepEqual(seen, ["Loading engine…", "Engine ready"]);
  });

  test("typing stops at 5000 characters; a longer paste is counted and kept", async () => {
    await waitForEngineReady(page);
    await setStudioText(page, "a".repeat(4995));
    await page.type('[data-testid="text-input"]', "bcdefghijkl");
    const value = await page.script(`return document.querySelector('[data-testid="text-input"]').value;`);
    assert.equal(value.length, 5000);
    assert.ok(value.endsWith("bcdef"));
    assert.equal(await page.text('[data-testid="char-counter"]'), "5000 / 5000");
    await setStudioText(page, "x".repeat(6000));
    assert.equal(await page.text('[data-testid="char-counter"]'), "6000 / 5000");
    await setStudioText(page, "   \n  ");
    assert.equal(await page.isDisabled('[data-testid="generate-button"]'), true);
  });

  test("Paste puts in the clipboard's text whichever text form its owner offers", async () => {
    await waitForEngineReady(page);
    const win = await mainWindow();
    const pasteAt = await middleOf(page, '[data-testid="paste-button"]');
    // Terminals and most X programs offer UTF8_STRING or STRING alone, which
    // the web view's own reading misses; STRING is Latin-1, so plain here.
    const cases = [
      ["UTF8_STRING", "Grüße aus Köln, naïve café: 日本語 ✓ and \"quotes\"\nover two lines."],
      ["STRING", "Latin text, with \"quotes\" and\ntwo lines."],
      ["text/plain;charset=utf-8", "Ünïcödé from a modern program —\nsecond line."],
      ["text/plain", "Pasted from another program, with \"quotes\" and\ntwo lines."],
    ];
    for (const [target, text] of cases) {
      const holder = await holdClipboard(target, text);
      try {
        await setStudioText(page, "to be replaced");
        await pointerTo(win, pasteAt, { click: true });
        await page.waitFor(`document.querySelector('[data-testid="text-input"]').value !== "to be replaced"`, {
          what: `the text pasted from ${target}`,
        });
        assert.equal(await page.script(`return document.querySelector('[data-testid="text-input"]').value;`), text, target);
        assert.equal(await page.text('[data-testid="char-counter"]'), `${text.length} / 5000`);
        assert.equal(await page.exists('[data-testid="error-text"]'), false);
      } finally {
        await holder.release();
      }
    }
    // Reading the clipboard is the one permission the page gets.
    const notifications = await page.asyncScript(
      `const done = arguments[arguments.length - 1];
       Notification.requestPermission().then(done, (error) => done(String(error)));`,
    );
    assert.equal(notifications, "denied");
  });

  test("Paste with no text on the clipboard leaves the typed text as it was", async () => {
    await waitForEngineReady(page);
    const win = await mainWindow();
    const box = '[data-testid="text-input"]';
    const value = () => page.script(`return document.querySelector(arguments[0]).value;`, [box]);
    // With no owner at all, and with an owner whose text is empty.
    for (const owner of [null, ["UTF8_STRING", ""]]) {
      const what = owner ? "an empty text" : "no owner";
      const holder = owner ? await holdClipboard(...owner) : await emptyClipboard();
      try {
        await setStudioText(page, "Kept");
        await pointerTo(win, await middleOf(page, box), { click: true });
        await page.script(`document.querySelector(arguments[0]).setSelectionRange(4, 4);`, [box]);
        await focusWindow(win);
        await typeKeys(" and typed.", 10);
        await pointerTo(win, await middleOf(page, '[data-testid="paste-button"]'), { click: true });
        // The read answers at once; give it ample time to do harm.
        await sleep(1000);
        assert.equal(await value(), "Kept and typed.", what);
        assert.equal(await page.text('[data-testid="char-counter"]'), "15 / 5000", what);
        assert.equal(await page.exists('[data-testid="error-text"]'), false, what);
        // The box keeps the focus and the caret: typing goes on where it was.
        await typeKeys(" More.", 10);
        await page.waitFor(`document.querySelector(arguments[0]).value === "Kept and typed. More."`, {
          args: [box],
          what: `typing on after ${what}`,
        });
      } finally {
        await holder.release();
      }
    }
  });

  test("Generate makes a playable recording and appends it to the history", async () => {
    await setStudioText(page, `  ${LONG_TEXT}\n`);
    await page.click('[data-voice="Luna"]');
    await generate(page);
    assert.equal(await page.exists('[data-testid="error-text"]'), false);
    const history = await page.storedHistory();
    assert.equal(history.length, 1);
    const entry = history[0];
    assert.deepEqual(Object.keys(entry), ["id", "text", "voice", "speed", "duration", "audioBase64", "createdAt"]);
    assert.equal(entry.text, LONG_TEXT);
    assert.equal(entry.voice, "Luna");
    assert.equal(entry.speed, 1);
    assert.match(entry.id, /^\d{13}-[0-9a-z]{0,6}$/);
    assert.ok(entry.createdAt >= Number(entry.id.split("-")[0]));
    // The duration is the WAV's: data bytes / 2 / 24000.
    const wav = Buffer.from(entry.audioBase64, "base64");
    assert.equal(wav.subarray(0, 4).toString(), "RIFF");
    assert.equal(entry.duration, Math.floor((wav.length - 44) / 2) / 24000);
    assert.ok(entry.duration > 4, `a recording of ${entry.duration} s is too short for the player tests`);
    assert.equal(await page.text('[data-testid="time-display"]'), `00:00 / ${formatTime(entry.duration)}`);
    assert.equal(await page.text('[data-testid="badge"]'), "Luna · 24kHz");
    assert.equal(await page.attr('[data-testid="badge"] [data-icon]', "data-icon"), "audio_file");
    // The text box keeps what was typed; the entry holds it trimmed.
    assert.equal(await page.script(`return document.querySelector('[data-testid="text-input"]').value;`), `  ${LONG_TEXT}\n`);
    await page.screenshot("studio-generated");
  });

  test("play, pause, seek and play to the end", async () => {
    const [{ duration }] = await page.storedHistory();
    const total = formatTime(duration);
    const playButton = '[data-testid="play-button"]';
    await page.click(playButton);
    // Play may wait for the audio context to resume before it starts.
    await page.waitFor(`document.querySelector('[data-testid="play-button"] [data-icon]').dataset.icon === "pause"`, { what: "pause icon" });
    assert.equal(await page.script(`return document.querySelector('[data-testid="player"]').classList.contains("playing");`), true);
    await page.waitFor(`document.querySelector('[data-testid="time-display"]').textContent.startsWith("00:02")`, {
      what: "the position to reach 00:02",
    });
    await page.click(playButton);
    await page.waitFor(`document.querySelector('[data-testid="play-button"] [data-icon]').dataset.icon === "play_arrow"`, { what: "play icon" });
    const paused = (await page.playerTimes()).position;
    await sleep(700);
    assert.equal((await page.playerTimes()).position, paused, "the position moved while paused");
    assert.equal(await page.script(`return document.querySelector('[data-testid="player"]').classList.contains("playing");`), false);

    // Seek to a quarter while paused: the time shows a quarter, 12 bars are played.
    const click = await page.clickAtFraction('[data-testid="wave-area"]', 0.25);
    const target = ((click.x - click.left) / click.width) * duration;
    assert.equal((await page.playerTimes()).position, formatTime(target));
    assert.equal(await playedBars(page), Math.ceil(((click.x - click.left) / click.width) * 48));

    // Play from there, then seek while playing: one sound goes on from the new place.
    await page.click(playButton);
    await page.clickAtFraction('[data-testid="wave-area"]', 0.75);
    const late = (0.75 * duration) | 0;
    await page.waitFor(`document.querySelector('[data-testid="time-display"]').textContent >= arguments[0]`, {
      args: [formatTime(late)],
      what: "the position after the seek",
    });
    // Play on to the end: the duration on both sides, every bar played, the play icon back.
    await page.waitFor(`document.querySelector('[data-testid="play-button"] [data-icon]').dataset.icon === "play_arrow"`, {
      what: "the end of playback",
      timeoutMs: 30000,
    });
    assert.equal(await page.text('[data-testid="time-display"]'), `${total} / ${total}`);
    assert.equal(await playedBars(page), 48);
  });

  test("the save dialog writes the WAV that generate_speech made; cancelling writes nothing", async () => {
    const [entry] = await page.storedHistory();
    const target = join(app.folder.root, "saved-studio.wav");
    await page.click('[data-testid="download-button"]');
    await answerSaveDialog(target, { title: "Save File" });
    await waitForFile(target);
    await sleep(200);
    assert.deepEqual(await readFile(target), Buffer.from(entry.audioBase64, "base64"));

    await page.click('[data-testid="download-button"]');
    await cancelDialog("Save File");
    await sleep(500);
    assert.equal(await page.exists('[data-testid="error-text"]'), false);
  });

  test("the sidebar is 80 px wide below 1024 px and 256 px with its labels from 1024 px", async () => {
    // The window cannot be narrower than 1024 px, so the page is laid out in
    // frames of the two widths, from the same origin.
    const probe = (width) =>
      page.asyncScript(
        `const done = arguments[arguments.length - 1];
         const frame = document.createElement("iframe");
         frame.style.cssText = "position:fixed;left:0;top:0;height:700px;border:0;width:" + arguments[0] + "px";
         frame.src = "/index.html";
         frame.onload = () => {
           const check = () => {
             const d = frame.contentDocument;
             const bar = d.querySelector('[data-testid="sidebar"]');
             if (!bar) return setTimeout(check, 50);
             const shown = (el) => el && frame.contentWindow.getComputedStyle(el).display !== "none";
             const label = [...bar.querySelectorAll("span")].find((s) => s.textContent === "Studio");
             const name = [...bar.querySelectorAll("span")].find((s) => s.textContent === "Vonta");
             const version = [...bar.querySelectorAll("div")].find((s) => s.textContent === "Vonta v1.0.0");
             const result = { inner: frame.contentWindow.innerWidth, width: bar.getBoundingClientRect().width,
                              label: shown(label), name: shown(name), version: shown(version) };
             frame.remove();
             done(result);
           };
           check();
         };
         document.body.appendChild(frame);`,
        [width],
      );
    assert.deepEqual(await probe(1023), { inner: 1023, width: 80, label: false, name: false, version: false });
    assert.deepEqual(await probe(1024), { inner: 1024, width: 256, label: true, name: true, version: true });
  });
  test("the chosen voice's mark shows on an initials circle, where no portrait loads", async () => {
    // Without a network neither the portrait nor the initials avatar loads,
    // and the initial is drawn on a circle of the mark's own orange.
    await page.click('[data-voice="Bruno"]');
    const cell = '[data-voice="Bruno"]';
    await page.waitFor(`document.querySelector(arguments[0] + ' [data-testid="voice-mark"]') && !document.querySelector(arguments[0] + ' img')`, {
      args: [cell],
      what: "the drawn initial with its mark",
    });
    await sleep(300);
    const box = await page.script(
      `const rect = (e) => { const r = e.getBoundingClientRect(); return { x: r.left, y: r.top, w: r.width, h: r.height }; };
       const cell = document.querySelector(arguments[0]);
       return { check: rect(cell.querySelector('[data-testid="voice-check"] [data-icon="check_circle"]')),
                circle: rect(cell.querySelector('[data-testid="voice-mark"]').parentElement) };`,
      [cell],
    );
    const shot = decodePng(await readFile(await page.screenshot("studio-chosen-initials")));
    const orange = ([r, g, b]) => Math.abs(r - 0xff) + Math.abs(g - 0x8c) + Math.abs(b - 0x42) < 90;
    // The check: most of its square stands out from the orange around it.
    let apart = 0;
    let all = 0;
    for (let y = Math.ceil(box.check.y); y < box.check.y + box.check.h - 1; y += 1) {
      for (let x = Math.ceil(box.check.x); x < box.check.x + box.check.w - 1; x += 1) {
        all += 1;
        if (!orange(shot.pixel(x, y))) apart += 1;
      }
    }
    assert.ok(apart > all * 0.4, `only ${apart} of ${all} pixels of the check mark stand out from the orange`);
    // The ring: inside the 2 px orange border, a light line before the orange circle.
    const mid = Math.round(box.circle.x + box.circle.w / 2);
    const column = [];
    for (let y = Math.floor(box.circle.y); y < box.circle.y + 10; y += 1) column.push(shot.pixel(mid, y));
    const ring = column.findIndex(orange);
    const light = column.findIndex((p, i) => i > ring && p[0] > 230 && p[1] > 220 && p[2] > 200);
    const inner = column.findIndex((p, i) => i > light && orange(p));
    assert.ok(ring >= 0 && light > ring && inner > light, `no light line between the ring and the circle: ${JSON.stringify(column)}`);
    await page.click('[data-voice="Jasper"]');
  });

  test("real keys and clicks carry their time on the clock of performance.now()", async () => {
    // Whether a key can still be on its way is judged by comparing a click's
    // time stamp with the time at which the keys arrived.
    const win = await mainWindow();
    await page.script(
      `document.querySelector('[data-testid="text-input"]').focus();
       window.__stamps = [];
       for (const type of ["keydown", "click"])
         window.addEventListener(type, (e) => window.__stamps.push({ type, lag: performance.now() - e.timeStamp }), { capture: true, once: true });`,
    );
    await focusWindow(win);
    await typeKeys("x", 1);
    await page.waitFor(`window.__stamps.length === 1`, { what: "the key" });
    await pointerTo(win, await middleOf(page, '[data-voice="Jasper"]'), { click: true });
    const stamps = await page.waitFor(`window.__stamps.length === 2 && window.__stamps`, { what: "the click" });
    assert.deepEqual(stamps.map((s) => s.type), ["keydown", "click"]);
    // Another clock would be off by the time since the X server or the
    // system started: far more than an event's way through a busy window.
    for (const { type, lag } of stamps) assert.ok(lag > -1000 && lag < 10000, `${type} arrived ${lag} ms after its time stamp`);
  });

  test("keys typed fast and followed at once by a click on Generate Speech are all sent", async () => {
    await waitForEngineReady(page);
    const win = await mainWindow();
    const generateAt = await middleOf(page, '[data-testid="generate-button"]');
    // A steady typist's pace, a fast typist's, and xdotool's fastest.
    for (const [i, delay] of [40, 40, 40, 10, 1].entries()) {
      const text = `Short test number ${i}.`;
      const count = (await page.storedHistory())?.length ?? 0;
      await page.click('[data-testid="clear-button"]');
      await page.click('[data-testid="text-input"]');
      await focusWindow(win);
      await typeKeys(text, delay);
      await pointerTo(win, generateAt, { click: true });
      await page.waitFor(
        `(JSON.parse(localStorage.getItem("vonta_history") ?? "[]").length > arguments[0] &&
          !document.querySelector('[data-testid="generate-button"]').disabled) ||
         document.querySelector('[data-testid="error-text"]')`,
        { args: [count], what: `the generation of try ${i}`, timeoutMs: 60000 },
      );
      assert.equal(await page.exists('[data-testid="error-text"]'), false);
      const [entry] = await page.storedHistory();
      assert.equal(entry.text, text, `typed ${delay} ms apart`);
      assert.equal(await page.script(`return document.querySelector('[data-testid="text-input"]').value;`), text);
    }
    // A click on a voice card takes the voice and leaves every key in the box.
    await page.click('[data-testid="clear-button"]');
    await page.click('[data-testid="text-input"]');
    await focusWindow(win);
    await typeKeys("Keys before a voice.", 1);
    await pointerTo(win, await middleOf(page, '[data-voice="Kiki"]'), { click: true });
    await page.waitFor(`document.querySelector('[data-voice="Kiki"]').dataset.selected === "true"`, { what: "Kiki chosen" });
    await page.waitFor(`document.querySelector('[data-testid="text-input"]').value === arguments[0]`, {
      args: ["Keys before a voice."],
      what: "every key in the box",
      timeoutMs: 5000,
    });
    await page.click('[data-voice="Jasper"]');
  });
});

describe("Studio when generation fails", () => {
  let app;
  let page;
  // Without espeak-ng on the search path the engine starts but cannot speak.
  let release;
  before(async () => {
    release = await holdDisplay();
    ({ app, page } = await open({ models: "present", env: { PATH: "/nonexistent" } }));
  });
  after(async () => {
    await app?.stop();
    await release?.();
  });

  test("the banner shows the back end's text behind \"Generation failed: \"", async () => {
    await waitForEngineReady(page);
    const direct = await app.invoke("generate_speech", { text: "Hello.", voice: "Jasper", speed: 1 });
    assert.equal(direct.settled, "rejected");
    await setStudioText(page, "Hello.");
    await generate(page);
    assert.equal(await page.text('[data-testid="error-text"]'), `Generation failed: ${direct.reason}`);
    assert.equal(await page.text('[data-testid="engine-status"]'), "Engine ready");
    assert.equal(await page.isDisabled('[data-testid="play-button"]'), true);
    assert.equal(await page.storedHistory(), null);
  });
});

describe("Studio without a models folder", () => {
  let app;
  let page;
  let release;
  before(async () => {
    release = await holdDisplay();
    ({ app, page } = await open({ models: "absent" }));
  });
  after(async () => {
    await app?.stop();
    await release?.();
  });

  test("shows \"Engine init failed: \" and the back end's text, and never enables Generate", async () => {
    await page.waitFor(`document.querySelector('[data-testid="error-text"]')`, { what: "the error banner" });
    const direct = await app.invoke("init_tts", {});
    assert.equal(direct.settled, "rejected");
    assert.equal(await page.text('[data-testid="error-text"]'), `Engine init failed: ${direct.reason}`);
    assert.equal(await page.text('[data-testid="engine-status"]'), "Engine error");
    assert.equal(await page.isDisabled('[data-testid="generate-button"]'), true);
    await page.screenshot("studio-engine-failed");
    await page.click('[data-testid="error-close"]');
    assert.equal(await page.text('[data-testid="engine-status"]'), "Loading engine…");
    assert.equal(await page.isDisabled('[data-testid="generate-button"]'), true);
  });
});
