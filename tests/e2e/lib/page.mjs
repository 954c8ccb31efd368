// Page-level helpers for the end-to-end tests of the web page: real clicks
// and typing through WebDriver's element and action commands, polling for a
// condition in the page, reading the stored records, screenshots into the
// build folder, and answering the native save and folder dialogs with xdotool.
import { execFile } from "node:child_process";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { after, before } from "node:test";
import { promisify } from "node:util";
import { buildDir, startApp } from "./app.mjs";

const run = promisify(execFile);
const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export const screenshotDir = join(buildDir, "e2e-screenshots");


export class Page {
  constructor(app) {
    this.app = app;
    this.driver = app.driver;
  }

  script(body, args = []) {
    return this.driver.executeScript(body, args);
  }

  asyncScript(body, args = []) {
    return this.driver.executeAsyncScript(body, args);
  }

  async element(selector) {
    const found = await this.driver.request("POST", this.driver.session("/element"), {
      using: "css selector",
      value: selector,
    });
    return found[ELEMENT];
  }

  async click(selector) {
    const id = await this.element(selector);
    await this.driver.request("POST", this.driver.session(`/element/${id}/click`), {});
  }

  async type(selector, text) {
    const id = await this.element(selector);
    await this.driver.request("POST", this.driver.session(`/element/${id}/value`), { text });
  }

  async clear(selector) {
    const id = await this.element(selector);
    await this.driver.request("POST", this.driver.session(`/element/${id}/clear`), {});
  }

  // A real pointer click at a fraction of an element's width, on its middle line.
  async clickAtFraction(selector, fraction) {
    const rect = await this.script(
      `const r = document.querySelector(arguments[0]).getBoundingClientRect();
       return { x: r.left, y: r.top, w: r.width, h: r.height };`,
      [selector],
    );
    const x = Math.round(rect.x + Math.min(rect.w - 1, Math.max(0, fraction * rect.w)));
    const y = Math.round(rect.y + rect.h / 2);
    await this.driver.request("POST", this.driver.session("/actions"), {
      actions: [
        {
          type: "pointer",
          id: "mouse",
          parameters: { pointerType: "mouse" },
          actions: [
            { type: "pointerMove", duration: 0, origin: "viewport", x, y },
            { type: "pointerDown", button: 0 },
            { type: "pointerUp", button: 0 },
          ],
        },
      ],
    });
    await this.driver.request("DELETE", this.driver.session("/actions"));
    return { x, left: rect.x, width: rect.w };
  }

  // Polls a script expression until it is truthy; answers its value.
  async waitFor(expression, { what = expression, timeoutMs = 30000, args = [] } = {}) {
    const end = Date.now() + timeoutMs;
    let last;
    for (;;) {
      last = await this.script(`return (${expression});`, args);
      if (last) return last;
      if (Date.now() > end) throw new Error(`timed out waiting for ${what} (last: ${JSON.stringify(last)})`);
      await sleep(50);
    }
  }

  text(selector) {
    return this.script(`const e = document.querySelector(arguments[0]); return e ? e.textContent : null;`, [selector]);
  }

  exists(selector) {
    return this.script(`return document.querySelector(arguments[0]) !== null;`, [selector]);
  }

  texts(selector) {
    return this.script(`return [...document.querySelectorAll(arguments[0])].map((e) => e.textContent);`, [selector]);
  }

  attr(selector, name) {
    return this.script(`const e = document.querySelector(arguments[0]); return e ? e.getAttribute(arguments[1]) : null;`, [
      selector,
      name,
    ]);
  }

  isDisabled(selector) {
    return this.script(`return document.querySelector(arguments[0]).disabled;`, [selector]);
  }

  async tab(name) {
    await this.click(`[data-tab="${name}"]`);
  }

  // Parsed here, not in the page, so that the stored key order is what is seen.
  async storedHistory() {
    const raw = await this.storedRaw("vonta_history");
    return raw === null ? null : JSON.parse(raw);
  }

  storedRaw(key) {
    return this.script(`return localStorage.getItem(arguments[0]);`, [key]);
  }

  setStored(key, value) {
    return this.script(`localStorage.setItem(arguments[0], arguments[1]);`, [key, value]);
  }

  // The player's time display, as its two times.
  async playerTimes() {
    const text = await this.text('[data-testid="time-display"]');
    const [position, duration] = text.split(" / ");
    return { position, duration, text };
  }

  async screenshot(name) {
    mkdirSync(screenshotDir, { recursive: true });
    // The logo decoded and painted first; remote images fail at once without a network.
    await this.asyncScript(
      `const done = arguments[arguments.length - 1];
       const local = [...document.images].filter((img) => new URL(img.src).protocol === location.protocol);
       Promise.all(local.map((img) => img.decode().catch(() => {})))
         .then(() => requestAnimationFrame(() => requestAnimationFrame(() => done())));`,
    );
    return this.app.screenshot(join(screenshotDir, `${name}.png`));
  }

  async setViewportWidth(width) {
    // The window's minimum width is the configuration's; the page's width is
    // what the media queries see, so size the window until it matches.
    let rect = await this.driver.windowRect();
    for (let attempt = 0; attempt < 4; attempt += 1) {
      const inner = await this.script("return window.innerWidth;");
      if (inner === width) return;
      rect = await this.driver.setWindowRect({ width: rect.width + (width - inner), height: rect.height });
      await sleep(200);
    }
    const inner = await this.script("return window.innerWidth;");
    if (inner !== width) throw new Error(`viewport is ${inner} px wide, not ${width}`);
  }
}

// The native dialogs: GtkFileChooserNative without a portal is a GTK window
// of the program's own; xdotool finds it by title, types the path into its
// location field and confirms, or presses Escape to cancel.
async function dialogWindow(title, timeoutMs = 15000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    try {
      const { stdout } = await run("xdotool", ["search", "--onlyvisible", "--name", title]);
      const id = stdout.trim().split("\n").filter(Boolean).pop();
      if (id) return id;
    } catch {
      // xdotool exits 1 while nothing matches
    }
    if (Date.now() > end) throw new Error(`no dialog titled ${title}`);
    await sleep(100);
  }
}

// Under Xvfb there is no window manager: focus the dialog directly, then
// send real key events to whatever holds the focus.
async function focus(windowId) {
  await run("xdotool", ["windowfocus", "--sync", windowId]).catch(() => {});
}

export async function answerSaveDialog(path, { title = "Save File" } = {}) {
  const id = await dialogWindow(title);
  await sleep(300);
  await focus(id);
  await run("xdotool", ["key", "--clearmodifiers", "ctrl+a"]);
  await run("xdotool", ["type", "--delay", "5", path]);
  await sleep(100);
  await run("xdotool", ["key", "Return"]);
}

export async function cancelDialog(title) {
  const id = await dialogWindow(title);
  await sleep(300);
  await focus(id);
  await run("xdotool", ["key", "Escape"]);
}

export async function waitForFile(path, timeoutMs = 15000) {
  const { stat } = await import("node:fs/promises");
  const end = Date.now() + timeoutMs;
  for (;;) {
    try {
      const s = await stat(path);
      if (s.size > 0) return s;
    } catch {
      // not written yet
    }
    if (Date.now() > end) throw new Error(`${path} was not written`);
    await sleep(100);
  }
}

// Sets the text box as a paste would: the whole value at once, past the
// typing limit if need be, through the setter React listens to.
export async function setStudioText(page, value) {
  await page.script(
    `const box = document.querySelector('[data-testid="text-input"]');
     const setter = Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, "value").set;
     setter.call(box, arguments[0]);
     box.dispatchEvent(new Event("input", { bubbles: true }));`,
    [value],
  );
}

export async function waitForEngineReady(page) {
  await page.waitFor(`document.querySelector('[data-testid="engine-status"]')?.textContent === "Engine ready"`, {
    what: "Engine ready",
  });
}

// Presses Generate and waits until the recording is playable or a message shows.
export async function generate(page) {
  await page.click('[data-testid="generate-button"]');
  await page.waitFor(
    `!document.querySelector('[data-testid="play-button"]').disabled ||
     document.querySelector('[data-testid="error-text"]') !== null`,
    { what: "the generation", timeoutMs: 120000 },
  );
}

export const playedBars = (page) =>
  page.script(`return document.querySelectorAll('[data-testid="bar"][data-played="true"]').length;`);

export function formatTime(seconds) {
  const two = (n) => String(n).padStart(2, "0");
  return `${two(Math.floor(seconds / 60))}:${two(Math.floor(seconds % 60))}`;
}

// A text long enough for several seconds of the stand-in model's audio.
export const LONG_TEXT = "The little cat sat on the warm mat and sang a song. ".repeat(12).trim();

// The page's suites share one X display: its keyboard focus (the dialogs are
// answered with xdotool) and its audio clock. The test runner may run files
// at once, so each suite holds this lock from its first start to its end.
export async function holdDisplay() {
  const { mkdir, readFile: read, rm, writeFile: write } = await import("node:fs/promises");
  const { tmpdir } = await import("node:os");
  const lock = join(tmpdir(), `vonta-page-e2e-${(process.env.DISPLAY ?? "none").replace(/[^0-9a-z.]/gi, "_")}.lock`);
  for (;;) {
    try {
      await mkdir(lock);
      await write(join(lock, "pid"), String(process.pid));
      return async () => rm(lock, { recursive: true, force: true });
    } catch (error) {
      if (error.code !== "EEXIST") throw error;
      // A holder that died without releasing leaves its pid behind (or none,
      // when it died between taking the lock and writing the pid).
      const holder = Number(await read(join(lock, "pid"), "utf8").catch(() => "0"));
      let alive = holder > 0;
      if (alive) {
        try {
          process.kill(holder, 0);
        } catch {
          alive = false;
        }
      } else {
        const { stat } = await import("node:fs/promises");
        const age = await stat(lock).then((s) => Date.now() - s.mtimeMs, () => 0);
        alive = age < 5000;
      }
      if (!alive) await rm(lock, { recursive: true, force: true });
      await sleep(200);
    }
  }
}

// Sizes the window until the page's viewport is `width` by `height`.
export async function setViewportSize(page, width, height) {
  for (let attempt = 0; attempt < 5; attempt += 1) {
    const inner = await page.script("return [window.innerWidth, window.innerHeight];");
    if (inner[0] === width && inner[1] === height) return;
    const rect = await page.driver.windowRect();
    await page.driver.setWindowRect({ width: rect.width + (width - inner[0]), height: rect.height + (height - inner[1]) });
    await sleep(300);
  }
  const inner = await page.script("return [window.innerWidth, window.innerHeight];");
  if (inner[0] !== width || inner[1] !== height) throw new Error(`viewport is ${inner.join("x")}, not ${width}x${height}`);
}

// What does not fit on the page shown: an element in the flow whose box
// sticks out of its parent's at the left, the right or the bottom (unless
// the parent scrolls), text that runs out
// of its element (unless cut off with an ellipsis on purpose), a placeholder
// wider than its field, a heading, button label or time that wraps, and
// player bars too thin to see. Answers one line per fault.
export function layoutFaults(page) {
  return page.script(`
    const faults = [];
    const name = (el) => {
      const id = el.dataset.testid ? '[' + el.dataset.testid + ']' : '';
      const text = (el.textContent || '').trim().slice(0, 30);
      return el.tagName.toLowerCase() + id + (text ? ' "' + text + '"' : '');
    };
    const shown = (el) => {
      const s = getComputedStyle(el);
      return s.display !== 'none' && s.visibility !== 'hidden';
    };
    const slack = 0.5;
    for (const el of document.querySelectorAll('#root *')) {
      if (el.closest('svg')) continue;
      if (!el.getClientRects().length || !shown(el)) continue;
      const style = getComputedStyle(el);
      const parent = el.parentElement;
      const r = el.getBoundingClientRect();
      const p = parent.getBoundingClientRect();
      const inFlow = style.position !== 'absolute' && style.position !== 'fixed';
      if (inFlow && (r.left < p.left - slack || r.right > p.right + slack)) {
        faults.push(name(el) + ' is ' + r.width.toFixed(1) + ' px wide at ' + r.left.toFixed(1) + ', outside ' + name(parent) + ' (' + p.left.toFixed(1) + ' to ' + p.right.toFixed(1) + ')');
      }
      // Below its parent: a box that hangs out of its card. What a scrolling
      // parent holds may run on below its visible part.
      const scrolls = ['auto', 'scroll'].includes(getComputedStyle(parent).overflowY);
      if (inFlow && !scrolls && r.bottom > p.bottom + slack) {
        faults.push(name(el) + ' ends at ' + r.bottom.toFixed(1) + ', ' + (r.bottom - p.bottom).toFixed(1) + ' px below the bottom of ' + name(parent));
      }
      // A text box's own text scrolls inside it; a cut-off title ends in an ellipsis on purpose.
      const cut = style.textOverflow === 'ellipsis' || el.tagName === 'TEXTAREA';
      for (const node of el.childNodes) {
        if (node.nodeType !== Node.TEXT_NODE || !node.textContent.trim() || cut) continue;
        const range = document.createRange();
        range.selectNodeContents(node);
        const t = range.getBoundingClientRect();
        if (t.left < r.left - slack || t.right > r.right + slack) {
          faults.push('the text of ' + name(el) + ' is ' + t.width.toFixed(1) + ' px wide in a box of ' + r.width.toFixed(1));
        }
      }
      if (el.tagName === 'INPUT' && el.placeholder && el.value === '') {
        const context = document.createElement('canvas').getContext('2d');
        context.font = style.font;
        const needed = context.measureText(el.placeholder).width;
        const room = el.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
        if (needed > room + slack) faults.push('the placeholder of ' + name(el) + ' needs ' + needed.toFixed(1) + ' px of ' + room.toFixed(1));
      }
    }
    for (const el of document.querySelectorAll('#root h1, #root header button, #root button[data-testid="generate-button"], #root [data-testid="time-display"], #root [data-testid="badge"], #root [data-testid="sidebar"] button')) {
      if (!el.getClientRects().length || !shown(el)) continue;
      const range = document.createRange();
      range.selectNodeContents(el);
      const tops = new Set([...range.getClientRects()].filter((x) => x.width > 0 && x.height > 0).map((x) => Math.round(x.bottom)));
      const lineHeight = parseFloat(getComputedStyle(el).lineHeight) || 20;
      const rows = [...tops].sort((a, b) => a - b);
      if (rows.length > 1 && rows[rows.length - 1] - rows[0] > lineHeight * 0.75) faults.push(name(el) + ' wraps onto ' + rows.length + ' lines');
    }
    for (const bar of document.querySelectorAll('[data-testid="bar"]')) {
      const r = bar.getBoundingClientRect();
      if (r.width < 2 || r.height < 0.5) {
        faults.push('a waveform bar is ' + r.width.toFixed(2) + ' by ' + r.height.toFixed(2) + ' px');
        break;
      }
    }
    if (document.documentElement.scrollWidth > innerWidth) faults.push('the page scrolls sideways');
    return faults;`);
}

// For a suite that runs on one program from its first test to its last:
// holds the display, starts the program before the first test, ends it after
// the last. The answer's `app` and `page` are set once the program runs.
export function programForSuite(options) {
  const state = { app: null, page: null };
  let release;
  before(async () => {
    release = await holdDisplay();
    state.app = await startApp(options);
    state.page = new Page(state.app);
  });
  after(async () => {
    await state.app?.stop();
    await release?.();
  });
  return state;
}
