// Every page fits the window at its smallest size and at its starting size:
// with a recording in Studio, entries in History, and whatever fonts the web
// view has (the remote ones, or the fallbacks when there is no network).
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { focusWindow, mainWindow, pointerTo, pressKeys } from "./lib/keys.mjs";
import { focusRingFaults, initialMarkFaults, monospaceLigatureFaults, scrollGutterFaults } from "./lib/marks.mjs";
import {
  LONG_TEXT,
  generate,
  layoutFaults,
  programForSuite,
  setStudioText,
  setViewportSize,
  waitForEngineReady,
} from "./lib/page.mjs";

// The smallest window, one in between, the starting size and a large one.
const SIZES = [
  [1024, 680],
  [1152, 720],
  [1280, 820],
  [1600, 1000],
];

// The smallest window and the starting size, where a column scrolls and where it need not.
const MARK_SIZES = [
  [1024, 680],
  [1280, 820],
];
// More stops than any page has: a walk that does not come round by then is a fault.
const MOST_TAB_STOPS = 60;

// Presses Tab from the top of the page until the focus comes back to an
// element it was on; answers the faults of each ring on the way, with a
// screenshot of each faulty one.
async function tabThrough(page, shot) {
  await page.script(`document.activeElement?.blur(); window.ringWalk = new Set();`);
  await focusWindow(await mainWindow());
  const faults = [];
  for (let stop = 1; stop <= MOST_TAB_STOPS; stop += 1) {
    await pressKeys("Tab");
    const again = await page.script(
      `const e = document.activeElement;
       if (!e || e === document.body || window.ringWalk.has(e)) return true;
       window.ringWalk.add(e);
       return false;`,
    );
    if (again) return faults;
    const found = await focusRingFaults(page);
    if (found.length) await shot(`ring-${stop}`);
    faults.push(...found);
  }
  faults.push(`the focus did not come round within ${MOST_TAB_STOPS} presses of Tab`);
  return faults;
}

describe("Layout", () => {
  const program = programForSuite({ models: "present" });

  // History (with the recording that Studio made) and Settings, each checked
  // once it shows.
  const checkHistoryAndSettings = async (page, check) => {
    await page.tab("history");
    await page.waitFor(`document.querySelectorAll('[data-testid="history-card"]').length > 0`, { what: "history cards" });
    await check("history");

    await page.tab("settings");
    await page.waitFor(`document.querySelector('[data-testid="output-dir"]')`);
    await check("settings");
  };

  for (const [width, height] of MARK_SIZES) {
    test(`every focus ring is drawn whole and every mark reads at ${width} x ${height}`, async () => {
      const { page } = program;
      await setViewportSize(page, width, height);
      // The pointer rests on the sidebar's foot, over no control.
      await pointerTo(await mainWindow(), { x: 4, y: height - 4 });
      const found = {};
      const check = async (name) => {
        const shot = (step) => page.screenshot(`marks-${name}-${step}-${width}x${height}`);
        await shot("start");
        found[name] = [
          ...(await scrollGutterFaults(page)),
          ...(await initialMarkFaults(page)),
          ...(await monospaceLigatureFaults(page)),
          ...(await tabThrough(page, shot)),
        ];
      };

      await page.tab("studio");
      await waitForEngineReady(page);
      // A chosen initial (no portrait loads offline) and a recording, so that
      // the player's buttons take the focus too.
      await page.click('[data-voice="Bruno"]');
      await page.waitFor(`!document.querySelector('[data-voice="Bruno"] img')`, { what: "the drawn initial" });
      await setStudioText(page, LONG_TEXT);
      await generate(page);
      assert.equal(await page.isDisabled('[data-testid="play-button"]'), false);
      await check("studio");

      await checkHistoryAndSettings(page, check);

      assert.deepEqual(found, { studio: [], history: [], settings: [] });
    });
  }

  for (const [width, height] of SIZES) {
    test(`every page fits at ${width} x ${height}`, async () => {
      const { page } = program;
      await setViewportSize(page, width, height);
      const found = {};
      const check = async (name) => {
        // Let the layout settle after a resize or a tab change.
        await page.screenshot(`layout-${name}-${width}x${height}`);
        found[name] = await layoutFaults(page);
      };

      await page.tab("studio");
      await waitForEngineReady(page);
      await check("studio-empty");
      await page.click('[data-voice="Luna"]');
      await setStudioText(page, LONG_TEXT);
      await generate(page);
      assert.equal(await page.exists('[data-testid="error-text"]'), false);
      assert.equal(await page.exists('[data-testid="badge"]'), true);
      await check("studio-recording");

      await checkHistoryAndSettings(page, check);

      assert.deepEqual(found, { "studio-empty": [], "studio-recording": [], history: [], settings: [] });
    });
  }
});
