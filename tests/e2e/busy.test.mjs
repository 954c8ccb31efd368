// The window while a command runs, in the real desktop program with stand-in
// models that make long recordings: during a 5000-character generation the
// page keeps painting, shows "Generating…" at once and takes typed keys; a
// close during a generation or a large save ends the program at once, with
// status 0, no child process left and no file half written; and coming back
// to Studio meanwhile finds the engine ready.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { accessSync, constants } from "node:fs";
import { mkdir, mkdtemp, readFile, readdir, rm, writeFile, chmod } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { promisify } from "node:util";
import { allProcesses, buildDir, hasEnded, makeAppFolder, openFiles, processInfo, sourceDir, startApp } from "./lib/app.mjs";
import { Page, holdDisplay, setStudioText, waitForEngineReady } from "./lib/page.mjs";
import { decodePng } from "./lib/png.mjs";

const run = promisify(execFile);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const shots = join(buildDir, "e2e-screenshots");

// Samples per id of the stand-in speech model: about 5 minutes of audio for
// the text below, which takes seconds to make.
const SAMPLES_PER_ID_SCALE = 104500;
const TEXT = "The little cat sat on the warm mat and sang a song. ".repeat(100).slice(0, 5000);
const GENERATE = '[data-testid="generate-button"]';
// Bounds for a loaded machine: they tell a window that answers from one
// that waits for the command, not how fast it is.
const CLOSE_BOUND_MS = 5000;
// The longest time without an animation frame during a generation: half a
// second, or four times the longest gap of the idle page just before (with
// the same screenshot and keys), where the machine itself drops frames that
// long. A window that waits for the command shows none for the whole
// generation.
const FRAME_GAP_BOUND_MS = 500;
const IDLE_GAP_FACTOR = 4;
const IDLE_MS = 3000;

function realEspeak() {
  for (const folder of (process.env.PATH ?? "").split(":").filter(Boolean)) {
    const candidate = join(folder, "espeak-ng");
    try {
      accessSync(candidate, constants.X_OK);
      return candidate;
    } catch {
      // not here
    }
  }
  throw new Error("espeak-ng is not on PATH");
}

// eSpeak NG as the program finds it first, beside itself: a script that notes
// its process id and then becomes the real program (the same process), or
// sleeps once the file "hang" exists.
async function putEspeakStandIn(folder) {
  const quote = (s) => `'${s.replace(/'/g, `'\\''`)}'`;
  const script = join(folder.bin, "espeak-ng");
  await writeFile(
    script,
    `#!/bin/sh\necho $$ >> ${quote(join(folder.root, "espeak-pids"))}\n` +
      `[ -e ${quote(join(folder.root, "hang"))} ] && exec sleep 600\n` +
      `exec ${quote(realEspeak())} "$@"\n`,
  );
  await chmod(script, 0o755);
}

async function espeakPids(folder) {
  const text = await readFile(join(folder.root, "espeak-pids"), "utf8").catch(() => "");
  return text.split("\n").filter(Boolean).map(Number);
}

async function waitUntil(what, condition, timeoutMs) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const value = await condition();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(20);
  }
}

// Every process in `pids` has ended; names the ones that have not.
async function assertAllEnd(pids, timeoutMs = 10000) {
  const end = Date.now() + timeoutMs;
  let alive = pids;
  while (alive.length > 0 && Date.now() < end) {
    const infos = await Promise.all(alive.map(processInfo));
    alive = infos.filter((info) => !hasEnded(info)).map((info) => `${info.pid} (${info.argv.join(" ")})`);
    if (alive.length > 0) await sleep(100);
  }
  assert.deepEqual(alive, [], "processes outlived the program");
}

// Closes the window; answers the exit status and how long the program took
// to end after the close was asked for.
async function closeAndTime(app) {
  const started = Date.now();
  const status = await app.closeAndWait(30000);
  return { status, ms: Date.now() - started };
}

async function assertCleanEnd(t, app, pid, children, { status, ms }) {
  t.diagnostic(`the program ended ${ms} ms after the close was asked for`);
  assert.equal(status, 0);
  assert.ok(ms < CLOSE_BOUND_MS, `the program took ${ms} ms to end after the close`);
  await assertAllEnd([pid, ...children]);
  assert.doesNotMatch(await app.stderr(), /Sanitizer|runtime error|Segmentation|Aborted|terminate called/);
}

// Real keys into the real window: a click in the text box, then its text
// selected and typed over through the X server.
async function typeOver(page, text) {
  await page.click('[data-testid="text-input"]');
  const { stdout } = await run("xdotool", ["search", "--onlyvisible", "--name", "^Vonta$"]);
  const window = stdout.trim().split("\n").filter(Boolean).pop();
  await run("xdotool", ["windowfocus", "--sync", window]).catch(() => {});
  await run("xdotool", ["key", "--clearmodifiers", "ctrl+a"]);
  await run("xdotool", ["type", "--delay", "30", text]);
  await page.waitFor(`document.querySelector('[data-testid="text-input"]').value === arguments[0]`, {
    args: [text],
    what: "the typed text in the box",
    timeoutMs: 30000,
  });
}

const childrenOf = async (pid) => (await allProcesses()).filter((p) => p.parent === pid).map((p) => p.pid);

describe("the window while a command runs", () => {
  let models;
  let release;
  const running = [];

  before(async () => {
    release = await holdDisplay();
    await mkdir(shots, { recursive: true });
    models = await mkdtemp(join(tmpdir(), "vonta-busy-models-"));
    await run("/usr/bin/python3", [join(sourceDir, "tests/fixtures/make_models.py"), models, String(SAMPLES_PER_ID_SCALE)]);
  });
  after(async () => {
    for (const app of running) await app.stop();
    await rm(models, { recursive: true, force: true });
    await release?.();
  });

  async function start({ models: withModels = "present" } = {}) {
    const folder = await makeAppFolder({ models: withModels, modelsFrom: models });
    await putEspeakStandIn(folder);
    const app = await startApp({ folder });
    running.push(app);
    await app.driver.setScriptTimeout(300000);
    return { app, page: new Page(app), folder };
  }

  test("during a long generation the page paints, shows Generating… at once and takes typed keys", async (t) => {
    const { app, page } = await start();
    await waitForEngineReady(page);
    await setStudioText(page, TEXT);
    // Animation frames from the press until the command's answer reaches the
    // page (the bridge's fetch settles), and the first frame that shows
    // the generating state.
    await page.script(
      `const probe = (window.__busy = { frames: [], generating: null, pressed: null, answered: null });
       const realFetch = window.fetch;
       window.fetch = (url, init) => {
         const answer = realFetch(url, init);
         if (String(url).endsWith("/generate_speech")) {
           const settled = () => { probe.answered = performance.now(); };
           answer.then(settled, settled);
         }
         return answer;
       };
       const button = document.querySelector('${GENERATE}');
       button.addEventListener("click", () => { probe.pressed = performance.now(); }, { capture: true });
       const tick = (time) => {
         probe.frames.push(time);
         if (probe.generating === null && probe.pressed !== null && button.textContent.includes("Generating…")) {
           probe.generating = time;
         }
         if (probe.answered === null) requestAnimationFrame(tick);
       };
       requestAnimationFrame(tick);`,
    );
    const button = await page.script(
      `const r = document.querySelector('${GENERATE}').getBoundingClientRect();
       return { x: Math.round((r.left + 14) * devicePixelRatio), y: Math.round((r.top + r.height / 2) * devicePixelRatio) };`,
    );
    const idle = decodePng(await readFile(await app.screenshot(join(shots, "busy-idle.png")))).pixel(button.x, button.y);

    // The idle page's frames, with the same screenshot and keys as below:
    // typing over a long text costs frames of its own on a slow machine.
    await typeOver(page, "idle");
    await setStudioText(page, TEXT);
    await sleep(IDLE_MS);
    await page.click(GENERATE);
    await page.waitFor(`window.__busy.generating !== null`, { what: "a frame with Generating…", timeoutMs: 10000 });
    await sleep(300);
    // What the X server shows, not only what the page holds: the button has
    // gone from the orange of "Generate Speech" to the grey of a busy one.
    const busy = decodePng(await readFile(await app.screenshot(join(shots, "busy-generating.png")))).pixel(button.x, button.y);
    const [r, , b] = idle;
    assert.ok(r > 180 && b < 110, `the idle button is rgb(${idle.slice(0, 3)})`);
    assert.ok(Math.max(...busy.slice(0, 3)) - Math.min(...busy.slice(0, 3)) < 30, `the busy button shows rgb(${busy.slice(0, 3)})`);
    assert.equal(await page.text(GENERATE), "Generating…");

    // Keys typed over the 5000 characters while the command runs.
    const typed = "typed while it speaks";
    await typeOver(page, typed);
    assert.equal(await page.script(`return window.__busy.answered;`), null, "the generation ended before the keys showed; too quick a stand-in to tell");
    assert.equal(await page.text('[data-testid="char-counter"]'), `${typed.length} / 5000`);

    await page.waitFor(
      `!document.querySelector('[data-testid="play-button"]').disabled || document.querySelector('[data-testid="error-text"]') !== null`,
      { what: "the end of the generation", timeoutMs: 300000 },
    );
    assert.equal(await page.exists('[data-testid="error-text"]'), false);
    const probe = await page.script(`return window.__busy;`);
    assert.ok(probe.generating - probe.pressed < 1000, `Generating… was first drawn ${probe.generating - probe.pressed} ms after the press`);
    // From the press to the last frame before the answer: what follows is the
    // delivery of the answer's megabytes into the page, after the command has
    // ended, which the page benchmark (scripts/bench-page.sh) measures.
    const during = [probe.pressed, ...probe.frames.filter((t) => t > probe.pressed && t < probe.answered)];
    const gaps = during.slice(1).map((t, i) => t - during[i]);
    const longest = Math.max(...gaps);
    const idleFrames = probe.frames.filter((t) => t < probe.pressed);
    const idleLongest = Math.max(...idleFrames.slice(1).map((t, i) => t - idleFrames[i]));
    const bound = Math.max(FRAME_GAP_BOUND_MS, IDLE_GAP_FACTOR * idleLongest);
    t.diagnostic(
      `longest gap ${longest.toFixed(0)} ms in a ${(probe.answered - probe.pressed).toFixed(0)} ms generation ` +
        `(idle: ${idleLongest.toFixed(0)} ms); Generating… drawn ${(probe.generating - probe.pressed).toFixed(0)} ms after the press`,
    );
    assert.ok(probe.answered - probe.pressed > 2000, `a generation of ${probe.answered - probe.pressed} ms is too short to tell`);
    const worst = gaps
      .map((gap, i) => ({ gap: Math.round(gap), at: Math.round(during[i] - probe.pressed) }))
      .sort((a, b) => b.gap - a.gap)
      .slice(0, 8);
    assert.ok(
      longest < bound,
      `no frame for ${longest.toFixed(0)} ms of a ${(probe.answered - probe.pressed).toFixed(0)} ms generation, ` +
        `against ${idleLongest.toFixed(0)} ms at most while idle (longest gaps, ms after the press: ${JSON.stringify(worst)})`,
    );
    // The text box keeps what was typed; the recording is of the text at the press.
    assert.equal(await page.script(`return document.querySelector('[data-testid="text-input"]').value;`), typed);
  });

  test("a close during a generation ends the program at once, and its eSpeak NG with it", async (t) => {
    const { app, page, folder } = await start();
    await waitForEngineReady(page);
    await setStudioText(page, TEXT);
    await page.click(GENERATE);
    // Several chunks in: the engine is between eSpeak NG and the model.
    await waitUntil("eSpeak NG runs", async () => (await espeakPids(folder)).length >= 5, 60000);
    const pid = await app.pid();
    const children = await childrenOf(pid);
    const closed = await closeAndTime(app);
    await assertCleanEnd(t, app, pid, [...children, ...(await espeakPids(folder))], closed);
  });

  test("a close while eSpeak NG runs ends the program and the child", async (t) => {
    const { app, page, folder } = await start();
    await waitForEngineReady(page);
    await writeFile(join(folder.root, "hang"), "");
    await setStudioText(page, TEXT);
    await page.click(GENERATE);
    const [espeak] = await waitUntil("eSpeak NG to start", () => espeakPids(folder).then((p) => p.length && p), 60000);
    const pid = await app.pid();
    // It is the program's own child, and it sleeps until the program ends.
    await waitUntil("the stand-in to sleep", async () => (await processInfo(espeak))?.argv[0] === "sleep", 10000);
    assert.equal((await processInfo(espeak)).parent, pid);
    const children = await childrenOf(pid);
    assert.ok(children.includes(espeak));
    const closed = await closeAndTime(app);
    await assertCleanEnd(t, app, pid, children, closed);
  });

  // The generation is held in eSpeak NG, with the engine in use, for as long
  // as the test needs: coming back to Studio, by the sidebar or by a reload,
  // finds the engine ready at once, and a Generate pressed then starts only
  // once that generation has ended.
  test("coming back to Studio during a generation shows Engine ready at once, and a Generate waits its turn", async (t) => {
    const { app, page, folder } = await start();
    await waitForEngineReady(page);
    await writeFile(join(folder.root, "hang"), "");
    await setStudioText(page, "Held in eSpeak NG.");
    await page.click(GENERATE);
    const [held] = await waitUntil("eSpeak NG to start", () => espeakPids(folder).then((p) => p.length && p), 60000);
    const holding = async () => (await processInfo(held))?.argv[0] === "sleep";
    await waitUntil("the stand-in to sleep", holding, 10000);

    // Away by the sidebar and back: from the press on Studio to the first
    // frame that shows the engine ready.
    await page.tab("history");
    await page.waitFor(`document.querySelector('[data-testid="engine-status"]') === null`, { what: "History" });
    await page.script(
      `const probe = (window.__back = { pressed: null, ready: null });
       document.querySelector('[data-tab="studio"]').addEventListener("click", () => { probe.pressed = performance.now(); }, { capture: true });
       const tick = (time) => {
         if (probe.pressed !== null && document.querySelector('[data-testid="engine-status"]')?.textContent === "Engine ready") probe.ready = time;
         else requestAnimationFrame(tick);
       };
       requestAnimationFrame(tick);`,
    );
    await page.tab("studio");
    await page.waitFor(`window.__back.ready !== null`, { what: "Engine ready after coming back", timeoutMs: 30000 });
    const back = await page.script(`return window.__back;`);
    t.diagnostic(`Engine ready ${(back.ready - back.pressed).toFixed(0)} ms after the press on Studio`);
    assert.ok(back.ready - back.pressed < 1000, `Engine ready came ${back.ready - back.pressed} ms after the press`);
    assert.ok(await holding(), "the generation ended before Studio came back");

    // A reload: from the new page's start (its scripts have run) to the
    // first frame seen with the engine ready, which is no earlier than
    // when it showed.
    await app.driver.refresh();
    const reloaded = await page.asyncScript(
      `const done = arguments[arguments.length - 1];
       const tick = (time) => {
         if (document.querySelector('[data-testid="engine-status"]')?.textContent === "Engine ready") {
           done({ ready: time, started: performance.getEntriesByType("navigation")[0].domContentLoadedEventStart });
         } else requestAnimationFrame(tick);
       };
       requestAnimationFrame(tick);`,
    );
    t.diagnostic(`Engine ready ${(reloaded.ready - reloaded.started).toFixed(0)} ms after the reloaded page started`);
    assert.ok(reloaded.ready - reloaded.started < 1000, `Engine ready came ${reloaded.ready - reloaded.started} ms after the page started`);
    assert.ok(await holding(), "the generation ended before the reload finished");

    // Generate now waits for the held generation; once that one ends (its
    // eSpeak NG stopped, it fails into a page that is gone), this one runs.
    assert.equal(await page.isDisabled(GENERATE), false);
    await page.click(GENERATE);
    await page.waitFor(`document.querySelector('${GENERATE}').textContent.includes("Generating…")`, { what: "Generating…" });
    await sleep(1000);
    assert.equal(await page.text(GENERATE), "Generating…");
    assert.equal(await page.isDisabled('[data-testid="play-button"]'), true);
    assert.deepEqual(await espeakPids(folder), [held], "the second generation started beside the first");
    await rm(join(folder.root, "hang"));
    process.kill(held, "SIGTERM");
    await page.waitFor(
      `!document.querySelector('[data-testid="play-button"]').disabled || document.querySelector('[data-testid="error-text"]') !== null`,
      { what: "the end of the second generation", timeoutMs: 120000 },
    );
    assert.equal(await page.exists('[data-testid="error-text"]'), false);
    assert.ok((await espeakPids(folder)).length > 1);
  });

  test("a close during a large save leaves the old file whole and nothing beside it", async (t) => {
    const { app, page, folder } = await start({ models: "absent" });
    const saves = join(folder.root, "saves");
    await mkdir(saves);
    const target = join(saves, "speech.wav");
    const old = Buffer.from("RIFF the recording that was there before ".repeat(1000));
    await writeFile(target, old);
    const pid = await app.pid();
    // About 100 MB to write: long enough to be caught while it is written.
    const bytes = 100 * 1024 * 1024;
    await page.script(
      `window.vontaBridge.invoke("save_audio", { audioBase64: "QUJD".repeat(arguments[1] / 3), outputPath: arguments[0] })
         .then(() => { window.__saved = "saved"; }, (error) => { window.__saved = String(error); });`,
      [target, Math.floor(bytes / 3) * 3],
    );
    // Once the program holds a file open in the folder, the bytes are going
    // to disk. The program is held still there while the close is asked
    // for, so that the close, and not the end of the save, comes first once
    // it runs on: a close takes longer to arrive than a write on a loaded
    // machine.
    await waitUntil("the save to open its file", async () => (await openFiles(pid)).some((f) => f.startsWith(`${saves}/`)), 120000);
    process.kill(pid, "SIGSTOP");
    const children = await childrenOf(pid);
    const closing = app.closeAndWait(30000);
    await sleep(500);
    const resumed = Date.now();
    process.kill(pid, "SIGCONT");
    const status = await closing;
    await assertCleanEnd(t, app, pid, children, { status, ms: Date.now() - resumed });
    assert.ok((await readFile(target)).equals(old), "the old file changed");
    assert.deepEqual(await readdir(saves), ["speech.wav"]);
  });
});
