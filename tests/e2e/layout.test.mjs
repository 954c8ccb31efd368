// Every page fits the window at its smallest size and at its starting size:
// with a recording in Studio, entries in History, and whatever fonts the web
// view has (the remote ones, or the fallbacks when there is no network).
import assert from "node:assert/strict";
import { describe, test } from "node:test";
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

describe("Layout", () => {
  const program = programForSuite({ models: "present" });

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

      await page.tab("history");
      await page.waitFor(`document.querySelectorAll('[data-testid="history-card"]').length > 0`, { what: "history cards" });
      await check("history");

      await page.tab("settings");
      await page.waitFor(`document.querySelector('[data-testid="output-dir"]')`);
      await check("settings");

      assert.deepEqual(found, { "studio-empty": [], "studio-recording": [], history: [], settings: [] });
    });
  }
});
