// Benchmark, run on demand (scripts/bench-typing.sh), not a test: how long
// real keys typed 10 ms apart take to show in Studio's text box, against
// History's search field, in one window. Prints the figures.
//
// Each run types the same 40 keys with xdotool. The time is counted from the
// start of xdotool to the first frame after the input event of the last key,
// both on the system clock; the page also reports the mean time between the
// frames it drew while the keys came in, and /proc the processor time that
// the web process and the window's process spent on each key, which a busy
// machine disturbs less than the times.
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { startApp } from "../lib/app.mjs";
import { Page, setStudioText, setViewportSize, waitForEngineReady } from "../lib/page.mjs";
import { focusWindow, mainWindow, typeKeys } from "../lib/keys.mjs";

const RUNS = Number(process.env.VONTA_BENCH_RUNS ?? 5);
const DELAY_MS = Number(process.env.VONTA_BENCH_KEY_DELAY_MS ?? 10);
const [WIDTH, HEIGHT] = (process.env.VONTA_BENCH_VIEWPORT ?? "1280x820").split("x").map(Number);
// A style sheet added to the page before the runs, to try a change of look
// without a rebuild.
const EXTRA_CSS = process.env.VONTA_BENCH_CSS ?? "";
const KEYS = "pack my box with five dozen liquor jugs ";
const SAMPLE =
  "The quick brown fox jumps over the lazy dog. But in this digital age, the fox prefers to stream his adventures in 4K resolution while the dog blogs about sustainable bone burying practices.";

// Processor time of a process so far, in ms (user and system, in clock ticks of 10 ms).
function cpuMs(pid) {
  const fields = readFileSync(`/proc/${pid}/stat`, "utf8").split(") ")[1].split(" ");
  return (Number(fields[11]) + Number(fields[12])) * 10;
}

// The program started for this run, and its web process.
function processes(app) {
  const rows = execFileSync("ps", ["-eo", "pid,ppid,comm,args"], { encoding: "utf8" })
    .split("\n")
    .map((line) => line.trim().split(/\s+/));
  const program = Number(rows.find((f) => f[2] === "vonta-desktop" && f[3] === `${app.folder.bin}/vonta-desktop`)[0]);
  const web = Number(rows.find((f) => Number(f[1]) === program && f[2].startsWith("WebKitWebProc"))[0]);
  return { program, web };
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// Focuses the field with the caret at its end and starts watching it: the
// answer comes once its value ends with the typed keys and a frame has been
// drawn after that.
async function arm(page, selector) {
  await page.script(
    `const field = document.querySelector(arguments[0]);
     field.focus();
     field.setSelectionRange(field.value.length, field.value.length);
     const watch = { done: null, frames: [], first: null };
     window.__typing = watch;
     const frame = (t) => { watch.frames.push(t); if (!watch.done) requestAnimationFrame(frame); };
     requestAnimationFrame(frame);
     field.addEventListener("keydown", (e) => { watch.first ??= e.timeStamp; });
     const onInput = () => {
       if (!field.value.endsWith(arguments[1])) return;
       field.removeEventListener("input", onInput);
       requestAnimationFrame(() => { watch.done = { at: Date.now(), now: performance.now() }; });
     };
     field.addEventListener("input", onInput);`,
    [selector, KEYS],
  );
}

async function measure(page, windowId, selector, pids) {
  await arm(page, selector);
  await focusWindow(windowId);
  const before = { web: cpuMs(pids.web), program: cpuMs(pids.program) };
  const started = Date.now();
  await typeKeys(KEYS, DELAY_MS);
  const typed = Date.now() - started;
  const watch = await page.waitFor(`window.__typing.done && window.__typing`, { what: "the last key", timeoutMs: 60000 });
  const web = (cpuMs(pids.web) - before.web) / KEYS.length;
  const program = (cpuMs(pids.program) - before.program) / KEYS.length;
  const during = watch.frames.filter((t) => t >= watch.first && t <= watch.done.now);
  const gaps = during.slice(1).map((t, i) => t - during[i]);
  const meanFrame = gaps.length ? gaps.reduce((a, b) => a + b, 0) / gaps.length : NaN;
  return { total: watch.done.at - started, typed, meanFrame, frames: during.length, web, program };
}

const app = await startApp({ models: "present" });
try {
  const page = new Page(app);
  await setViewportSize(page, WIDTH, HEIGHT);
  await waitForEngineReady(page);
  const windowId = await mainWindow();
  const pids = processes(app);
  if (EXTRA_CSS) {
    await page.script(`const s = document.createElement("style"); s.textContent = arguments[0]; document.head.append(s);`, [EXTRA_CSS]);
  }
  const fields = {
    studio: { tab: "studio", selector: '[data-testid="text-input"]', reset: () => setStudioText(page, SAMPLE) },
    history: { tab: "history", selector: '[data-testid="history-search"]', reset: () => page.clear('[data-testid="history-search"]') },
  };
  const results = { studio: [], history: [] };
  console.log(`${KEYS.length} keys, ${DELAY_MS} ms apart, viewport ${WIDTH} x ${HEIGHT}, ${RUNS} runs each`);
  for (let i = 0; i < RUNS; i += 1) {
    for (const [name, field] of Object.entries(fields)) {
      await page.tab(field.tab);
      await page.waitFor(`document.querySelector(arguments[0])`, { args: [field.selector] });
      if (name === "studio") await waitForEngineReady(page);
      await field.reset();
      await new Promise((r) => setTimeout(r, 300));
      const r = await measure(page, windowId, field.selector, pids);
      results[name].push(r);
      console.log(
        `run ${i + 1} ${name.padEnd(7)}: last key shown after ${String(r.total).padStart(5)} ms ` +
          `(xdotool ${r.typed} ms), ${r.frames} frames, mean ${r.meanFrame.toFixed(1)} ms a frame, ` +
          `processor ${r.web.toFixed(1)} ms (web) + ${r.program.toFixed(1)} ms (window) a key`,
      );
    }
  }
  const studio = median(results.studio.map((r) => r.total));
  const history = median(results.history.map((r) => r.total));
  const cpu = (name, key) => median(results[name].map((r) => r[key])).toFixed(1);
  console.log(
    `median processor time a key: Studio ${cpu("studio", "web")} + ${cpu("studio", "program")} ms, ` +
      `History ${cpu("history", "web")} + ${cpu("history", "program")} ms`,
  );
  console.log(
    `median: Studio ${studio} ms, History ${history} ms, ratio ${(studio / history).toFixed(2)} (goal: at most 1.5); ` +
      `mean frame Studio ${median(results.studio.map((r) => r.meanFrame)).toFixed(1)} ms, ` +
      `History ${median(results.history.map((r) => r.meanFrame)).toFixed(1)} ms`,
  );
} finally {
  await app.stop();
}
