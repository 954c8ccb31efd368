// Benchmark, run on demand (scripts/bench-click.sh), not a test: how long a
// real click on Generate Speech takes to reach the page's generate_speech
// call, after real keys typed into Studio's text box, against the same click
// with the focus elsewhere. Prints the figures.
//
// Each run types 20 keys with xdotool, then clicks with xdotool: at once
// ("keys on their way"), or after a pause in which every key has reached the
// page. The times are counted in the page, from the arrival of the press
// (mousedown) and of the click (the button's release) to the call of the
// command scheme for generate_speech. The page
// also reports how far behind their own time stamps (event.timeStamp) its
// keys and the click arrived (performance.now() at arrival minus the stamp).
import { startApp } from "../lib/app.mjs";
import { Page, setStudioText, waitForEngineReady } from "../lib/page.mjs";
import { focusWindow, mainWindow, middleOf, pointerTo, typeKeys } from "../lib/keys.mjs";

const RUNS = Number(process.env.VONTA_BENCH_RUNS ?? 5);
const PAUSE_MS = Number(process.env.VONTA_BENCH_PAUSE_MS ?? 500);
const KEYS = "Short text to speak.";
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// Watches the next click and the keys before it; the answer comes with the
// generate_speech request.
async function arm(page) {
  await page.script(
    `const watch = { keys: [], press: null, click: null, request: null };
     window.__click = watch;
     window.__clickWatchOff?.();
     const onKey = (e) => watch.keys.push(performance.now() - e.timeStamp);
     const onDown = (e) => { watch.press ??= { at: performance.now(), lag: performance.now() - e.timeStamp }; };
     const onClick = (e) => { watch.click ??= { at: performance.now(), lag: performance.now() - e.timeStamp }; };
     window.addEventListener("keydown", onKey, true);
     window.addEventListener("mousedown", onDown, true);
     window.addEventListener("click", onClick, true);
     window.__clickWatchOff = () => {
       window.removeEventListener("keydown", onKey, true);
       window.removeEventListener("mousedown", onDown, true);
       window.removeEventListener("click", onClick, true);
     };
     if (!window.__fetchWatched) {
       window.__fetchWatched = true;
       const fetch = window.fetch;
       window.fetch = function (url, init) {
         if (String(url).includes("generate_speech") && window.__click && !window.__click.request)
           window.__click.request = performance.now();
         return fetch.call(this, url, init);
       };
     }`,
  );
}

async function oneRun(page, win, { typed, pause }) {
  const generateAt = await middleOf(page, '[data-testid="generate-button"]');
  await setStudioText(page, "");
  if (typed) {
    await page.click('[data-testid="text-input"]');
  } else {
    await setStudioText(page, KEYS);
    await page.script(`document.activeElement?.blur();`);
  }
  await focusWindow(win);
  await arm(page);
  if (typed) await typeKeys(KEYS, 10);
  if (pause) await sleep(PAUSE_MS);
  await pointerTo(win, generateAt, { click: true });
  const watch = await page.waitFor(`window.__click.request && window.__click`, { what: "the request", timeoutMs: 30000 });
  await page.waitFor(`!document.querySelector('[data-testid="generate-button"]').disabled`, { what: "the end", timeoutMs: 60000 });
  const sent = await page.storedHistory();
  return {
    ms: watch.request - watch.press.at,
    fromClick: watch.request - watch.click.at,
    keyLag: watch.keys.length ? Math.max(...watch.keys) : NaN,
    pressLag: watch.press.lag,
    clickLag: watch.click?.lag ?? NaN,
    whole: !typed || sent[0].text === KEYS,
  };
}

const app = await startApp({ models: "present" });
try {
  const page = new Page(app);
  await waitForEngineReady(page);
  const win = await mainWindow();
  const cases = {
    [`keys in (${PAUSE_MS} ms pause)`]: { typed: true, pause: true },
    "keys on their way": { typed: true, pause: false },
    "focus elsewhere": { typed: false, pause: true },
  };
  console.log(`${KEYS.length} keys 10 ms apart, then a click on Generate Speech; ${RUNS} runs each`);
  for (const [name, options] of Object.entries(cases)) {
    const runs = [];
    for (let i = 0; i < RUNS; i += 1) runs.push(await oneRun(page, win, options));
    const f = (key) => runs.map((r) => r[key].toFixed(1)).join(" ");
    console.log(
      `${name.padEnd(24)}: press to request ${f("ms")} ms (median ${median(runs.map((r) => r.ms)).toFixed(1)}); ` +
        `click to request ${f("fromClick")} ms (median ${median(runs.map((r) => r.fromClick)).toFixed(1)}); ` +
        `longest key lag ${f("keyLag")} ms; press lag ${f("pressLag")} ms; click lag ${f("clickLag")} ms; ` +
        `text whole: ${runs.every((r) => r.whole)}`,
    );
  }
} finally {
  await app.stop();
}
