// Real key and pointer events for the program's window, sent through the X
// server with xdotool, as a user's keyboard and mouse would send them. Under
// Xvfb there is no window manager: the window is given the keyboard focus
// directly, and positions are taken relative to it.
import { execFile } from "node:child_process";
import { promisify } from "node:util";

const run = promisify(execFile);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The program's main window, titled "Vonta" (the newest one, since the tests
// run one program at a time).
export async function mainWindow(timeoutMs = 15000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    try {
      const { stdout } = await run("xdotool", ["search", "--onlyvisible", "--name", "^Vonta$"]);
      const id = stdout.trim().split("\n").filter(Boolean).pop();
      if (id) return id;
    } catch {
      // xdotool exits 1 while nothing matches
    }
    if (Date.now() > end) throw new Error("no window titled Vonta");
    await sleep(100);
  }
}

export async function focusWindow(windowId) {
  await run("xdotool", ["windowfocus", "--sync", windowId]);
}

// Types `text` as key presses `delayMs` apart into whatever holds the focus.
// xdotool takes the rest of its command line as the text, so nothing may
// follow it in the same call.
export async function typeKeys(text, delayMs) {
  await run("xdotool", ["type", "--delay", String(delayMs), "--", text]);
}

// Presses and releases named keys ("Tab", "shift+Tab", "Return"), one after another.
export async function pressKeys(...keys) {
  await run("xdotool", ["key", "--clearmodifiers", ...keys]);
}

// The middle of an element, relative to the window: the web view fills the
// window, so its viewport and the window share their origin.
export async function middleOf(page, selector) {
  const rect = await page.script(
    `const r = document.querySelector(arguments[0]).getBoundingClientRect();
     return { x: r.left + r.width / 2, y: r.top + r.height / 2 };`,
    [selector],
  );
  return { x: Math.round(rect.x), y: Math.round(rect.y) };
}

// Moves the pointer to a point of the window; with `click`, clicks the first
// button there.
export async function pointerTo(windowId, { x, y }, { click = false } = {}) {
  await run("xdotool", ["mousemove", "--window", windowId, String(x), String(y), ...(click ? ["click", "1"] : [])]);
}

// Where the next key goes: the focused element's test id, or its tag.
export function focused(page) {
  return page.script(`const e = document.activeElement; return e ? (e.dataset.testid || e.tagName.toLowerCase()) : null;`);
}
