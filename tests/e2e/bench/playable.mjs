// Benchmark, run on demand (scripts/bench-page.sh), not a test: how long the
// window takes from a press on Generate Speech until the recording is
// playable, against the same generate_speech answered by vonta-invoke (the
// command handler alone, its answer written to a pipe), with the page's own
// bridge call between the two, for a 5-minute recording of a 5000-character
// text. The three are run in turn, so that a busy machine slows them alike.
// Prints the figures.
import { execFile, spawn } from "node:child_process";
import { existsSync } from "node:fs";
import { mkdir, mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { promisify } from "node:util";
import { buildDir, sourceDir, startApp } from "../lib/app.mjs";
import { Page, setStudioText, waitForEngineReady } from "../lib/page.mjs";

const run = promisify(execFile);
const RUNS = Number(process.env.VONTA_BENCH_RUNS ?? 3);
// Samples per id of the stand-in speech model: about 300 s of audio for the
// text below with the voice Jasper at speed 1.
const SAMPLES_PER_ID_SCALE = 104500;
const TEXT = "The little cat sat on the warm mat and sang a song. ".repeat(100).slice(0, 5000);

const INVOKE = join(buildDir, "tests/lib/vonta-invoke");

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const ms = (value) => `${value.toFixed(0).padStart(6)} ms`;

// vonta-invoke in a process of its own: one call a line, one answer a line.
class Invoker {
  constructor(program) {
    // The library that the desktop program finds in the project folder.
    const env = { ...process.env, ORT_DYLIB_PATH: join(sourceDir, "libonnxruntime.so") };
    this.child = spawn(program, [], { env, stdio: ["pipe", "pipe", "inherit"] });
    this.chunks = [];
    this.waiting = null;
    this.child.stdout.on("data", (chunk) => {
      this.chunks.push(chunk);
      if (chunk.includes(10) && this.waiting) {
        const line = Buffer.concat(this.chunks).toString("utf8");
        this.chunks = [];
        const waiting = this.waiting;
        this.waiting = null;
        waiting(line);
      }
    });
  }

  // The answer as text, and the time from writing the call until the whole
  // answer line has been read.
  send(call) {
    return new Promise((resolve) => {
      const started = performance.now();
      this.waiting = (line) => resolve({ ms: performance.now() - started, line });
      this.child.stdin.write(JSON.stringify(call) + "\n");
    });
  }

  stop() {
    this.child.stdin.end();
  }
}

async function invokerCall(invoker) {
  const answer = await invoker.send({ cmd: "generate_speech", args: { text: TEXT, voice: "Jasper", speed: 1 } });
  if (!answer.line.startsWith('{"ok":')) return { error: answer.line.slice(0, 200) };
  return { ms: answer.ms };
}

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

const root = await mkdtemp(join(tmpdir(), "vonta-bench-models-"));
// The resource folder of vonta-invoke: the models lie in its "models".
const models = join(root, "models");
let app;
let invoker;
try {
  if (!existsSync(INVOKE)) throw new Error(`${INVOKE} is missing; build it first (scripts/build.sh)`);
  await mkdir(models);
  await run("/usr/bin/python3", [join(sourceDir, "tests/fixtures/make_models.py"), models, String(SAMPLES_PER_ID_SCALE)]);
  invoker = new Invoker(INVOKE);
  const ready = await invoker.send({ cmd: "init_tts", args: {}, resource_dir: root });
  if (!ready.line.startsWith('{"ok":')) throw new Error(`vonta-invoke init_tts failed: ${ready.line}`);
  app = await startApp({ models: "present", modelsFrom: models });
  const page = new Page(app);
  await app.driver.setScriptTimeout(600000);
  await waitForEngineReady(page);
  await setStudioText(page, TEXT);

  const warm = await bridgeCall(page);
  if (warm.error) throw new Error(`generate_speech failed: ${warm.error}`);
  console.log(`recording: ${warm.duration.toFixed(1)} s of audio, ${(warm.chars / 1e6).toFixed(1)} M Base64 characters, text of ${TEXT.length} characters`);
  await pressToPlayable(page);
  const warmInvoke = await invokerCall(invoker);
  if (warmInvoke.error) throw new Error(`vonta-invoke generate_speech failed: ${warmInvoke.error}`);

  const alone = [];
  const bridge = [];
  const playable = [];
  for (let i = 0; i < RUNS; i += 1) {
    const v = await invokerCall(invoker);
    const b = await bridgeCall(page);
    const p = await pressToPlayable(page);
    if (v.error || b.error || p.error) throw new Error(v.error ?? b.error ?? p.error);
    alone.push(v.ms);
    bridge.push(b.ms);
    playable.push(p.ms);
    console.log(
      `run ${i + 1}: vonta-invoke ${ms(v.ms)}   bridge call ${ms(b.ms)}   press to playable ${ms(p.ms)} (play enabled at ${p.enabled.toFixed(0)} ms)`,
    );
  }
  const percent = (value, base) => `${(((value - base) / base) * 100).toFixed(1)} %`;
  console.log(
    `median: vonta-invoke ${ms(median(alone))}   bridge call ${ms(median(bridge))}   press to playable ${ms(median(playable))}`,
  );
  console.log(
    `overhead over vonta-invoke: bridge call ${percent(median(bridge), median(alone))}, ` +
      `the window (press to playable) ${percent(median(playable), median(alone))} (goal: at most 10 %)`,
  );
  // On a shared machine the command's own time varies from run to run; the
  // difference within each run of the three is steadier.
  const paired = (values) => median(values.map((value, i) => ((value - alone[i]) / alone[i]) * 100)).toFixed(1);
  console.log(`median overhead within a run: bridge call ${paired(bridge)} %, the window ${paired(playable)} %`);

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
  invoker?.stop();
  await app?.stop();
  await rm(root, { recursive: true, force: true });
}
