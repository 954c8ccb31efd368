// Benchmark, run on demand (scripts/bench-page.sh), not a test: how long the
// window takes from a press on Generate Speech until the recording is
// playable, against the same generate_speech call through the bridge alone,
// for a 5-minute recording of a 5000-character text. Prints the figures.
import { execFile } from "node:child_process";
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { promisify } from "node:util";
import { sourceDir, startApp } from "../lib/app.mjs";
import { Page, setStudioText, waitForEngineReady } from "../lib/page.mjs";

const run = promisify(execFile);
const RUNS = Number(process.env.VONTA_BENCH_RUNS ?? 3);
// Samples per id of the stand-in speech model: about 300 s of audio for the
// text below with the voice Jasper at speed 1.
const SAMPLES_PER_ID_SCALE = 104500;
const TEXT = "The little cat sat on the warm mat and sang a song. ".repeat(100).slice(0, 5000);

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const ms = (value) => `${value.toFixed(0).padStart(6)} ms`;

// generate_speech through the bridge, as Studio sends it.
function bridgeCall(page) {
  return page.asyncScript(
    `const done = arguments[arguments.length - 1];
     const started = performance.now();
     window.vontaBridge.invoke("generate_speech", { text: arguments[0], voice: "Jasper", speed: 1 }).then(
       (answer) => done({ ms: performance.now() - started, duration: answer.duration_secs, chars: answer.audio_base64.length }),
       (error) => done({ error: String(error) }));`,
    [TEXT],
  );
}

// A press on Generate Speech until the play button is enabled and the page
// takes input again (the next task runs).
function pressToPlayable(page) {
  return page.asyncScript(
    `const done = arguments[arguments.length - 1];
     const play = document.querySelector('[data-testid="play-button"]');
     const generate = document.querySelector('[data-testid="generate-button"]');
     let started = 0;
     const observer = new MutationObserver(() => {
       const failed = document.querySelector('[data-testid="error-text"]');
       if (failed) { observer.disconnect(); done({ error: failed.textContent }); return; }
       if (started && !play.disabled) {
         observer.disconnect();
         const enabled = performance.now() - started;
         setTimeout(() => done({ ms: performance.now() - started, enabled }), 0);
       }
     });
     observer.observe(document.body, { subtree: true, childList: true, attributes: true });
     started = performance.now();
     generate.click();`,
  );
}

// The steps from an answer to a buffer, one at a time, on the same answer.
function steps(page) {
  return page.asyncScript(
    `const done = arguments[arguments.length - 1];
     window.vontaBridge.invoke("generate_speech", { text: arguments[0], voice: "Jasper", speed: 1 }).then(async (answer) => {
       const text = answer.audio_base64;
       const time = (f) => { const t = performance.now(); const v = f(); return [performance.now() - t, v]; };
       const [native, bytes] = time(() => Uint8Array.fromBase64(text));
       const [loop] = time(() => { const b = atob(text); const u = new Uint8Array(b.length); for (let i = 0; i < b.length; i++) u[i] = b.charCodeAt(i); return u; });
       const [samples] = time(() => {
         const count = (bytes.length - 44) >> 1;
         const pcm = new Int16Array(bytes.buffer, 44, count);
         const buffer = new AudioBuffer({ length: count, numberOfChannels: 1, sampleRate: 24000 });
         const out = buffer.getChannelData(0);
         for (let i = 0; i < count; i++) out[i] = pcm[i] * (1 / 32768);
         return buffer;
       });
       const entry = { id: "1-a", text: arguments[0], voice: "Jasper", speed: 1, duration: answer.duration_secs, audioBase64: text, createdAt: 1 };
       const [stringify, json] = time(() => JSON.stringify(entry));
       const stored = localStorage.getItem("vonta_history") ?? "[]";
       const [parse] = time(() => JSON.parse(stored));
       const [refused] = time(() => { try { localStorage.setItem("vonta_history", "[" + json + "]"); } catch {} });
       const [create] = time(() => new AudioContext());
       const context = new AudioContext();
       const started = performance.now();
       await context.decodeAudioData(bytes.slice().buffer);
       const decoded = performance.now() - started;
       context.close();
       done({ native, loop, samples, decoded, stringify, parse, refused, create, storedChars: stored.length });
     }, (error) => done({ error: String(error) }));`,
    [TEXT],
  );
}

const models = await mkdtemp(join(tmpdir(), "vonta-bench-models-"));
let app;
try {
  await run("/usr/bin/python3", [join(sourceDir, "tests/fixtures/make_models.py"), models, String(SAMPLES_PER_ID_SCALE)]);
  app = await startApp({ models: "present", modelsFrom: models });
  const page = new Page(app);
  await app.driver.setScriptTimeout(600000);
  await waitForEngineReady(page);
  await setStudioText(page, TEXT);

  const warm = await bridgeCall(page);
  if (warm.error) throw new Error(`generate_speech failed: ${warm.error}`);
  console.log(`recording: ${warm.duration.toFixed(1)} s of audio, ${(warm.chars / 1e6).toFixed(1)} M Base64 characters, text of ${TEXT.length} characters`);
  await pressToPlayable(page);

  const bridge = [];
  const playable = [];
  const enabled = [];
  for (let i = 0; i < RUNS; i += 1) {
    const b = await bridgeCall(page);
    const p = await pressToPlayable(page);
    if (b.error || p.error) throw new Error(b.error ?? p.error);
    bridge.push(b.ms);
    playable.push(p.ms);
    enabled.push(p.enabled);
    console.log(`run ${i + 1}: bridge ${ms(b.ms)}   press to playable ${ms(p.ms)} (play enabled at ${p.enabled.toFixed(0)} ms)`);
  }
  const overhead = median(playable) - median(bridge);
  console.log(`median: bridge ${ms(median(bridge))}   press to playable ${ms(median(playable))}`);
  console.log(`overhead of the window: ${overhead.toFixed(0)} ms, ${((overhead / median(bridge)) * 100).toFixed(1)} % (goal: at most 10 %)`);
  // On a shared machine the call's own time varies from run to run; the
  // difference within each pair of runs is steadier.
  const paired = median(playable.map((p, i) => ((p - bridge[i]) / bridge[i]) * 100));
  console.log(`median overhead within a pair of runs: ${paired.toFixed(1)} %`);

  const s = await steps(page);
  if (s.error) throw new Error(s.error);
  console.log(
    `steps on one answer: Uint8Array.fromBase64 ${ms(s.native)}, atob and a loop ${ms(s.loop)}, ` +
      `samples to an AudioBuffer ${ms(s.samples)}, decodeAudioData ${ms(s.decoded)}`,
  );
  console.log(
    `history append on one answer: JSON of the entry ${ms(s.stringify)}, parse of the stored record ` +
      `(${(s.storedChars / 1e6).toFixed(1)} M characters) ${ms(s.parse)}, a write the storage refuses ${ms(s.refused)}; ` +
      `a new audio context ${ms(s.create)}`,
  );
} finally {
  await app?.stop();
  await rm(models, { recursive: true, force: true });
}
