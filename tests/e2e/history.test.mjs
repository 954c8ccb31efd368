// History in the real desktop program, fed by real generations in Studio.
import assert from "node:assert/strict";
import { readFile } from "node:fs/promises";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { startApp } from "./lib/app.mjs";
import { LONG_TEXT, Page, answerSaveDialog, generate, setStudioText, waitForEngineReady, waitForFile, holdDisplay } from "./lib/page.mjs";
import { focusWindow, focused, mainWindow, middleOf, pointerTo, pressKeys } from "./lib/keys.mjs";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const GENERATIONS = [
  { voice: "Jasper", text: "A quiet morning by the sea." },
  { voice: "Bella", text: "The luna moths fly at night." },
  { voice: "Luna", text: LONG_TEXT },
];

const card = (id) => `[data-testid="history-card"][data-id="${id}"]`;
const shownIds = (page) =>
  page.script(`return [...document.querySelectorAll('[data-testid="history-card"]')].map((c) => c.dataset.id);`);
const progressOf = (page, id) =>
  page.script(`const f = document.querySelector(arguments[0] + ' [data-testid="entry-progress"]'); return f ? parseFloat(f.style.width) : 0;`, [card(id)]);
const playIcon = (page, id) => page.attr(`${card(id)} [data-testid="entry-play"] [data-icon]`, "data-icon");
// Play decodes the entry's audio first, so the icon turns a moment later.
const waitIcon = (page, id, icon) =>
  page.waitFor(`document.querySelector(arguments[0] + ' [data-testid="entry-play"] [data-icon]').dataset.icon === arguments[1]`, {
    args: [card(id), icon],
    what: `${icon} on ${id}`,
  });

async function search(page, text) {
  await page.clear('[data-testid="history-search"]');
  if (text) await page.type('[data-testid="history-search"]', text);
}

describe("History", () => {
  let app;
  let page;
  let stored;

  let release;
  before(async () => {
    release = await holdDisplay();
    app = await startApp({ models: "present" });
    page = new Page(app);
    await waitForEngineReady(page);
    for (const { voice, text } of GENERATIONS) {
      await page.click(`[data-voice="${voice}"]`);
      await setStudioText(page, text);
      await generate(page);
    }
    stored = await page.storedHistory();
    await page.tab("history");
    await page.waitFor(`document.querySelector('[data-testid="history-count"]')`);
  });
  after(async () => {
    await app?.stop();
    await release?.();
  });

  test("shows the generations newest first under Today", async () => {
    assert.equal(stored.length, 3);
    assert.equal(await page.text('[data-testid="history-count"]'), "3 generations saved");
    assert.deepEqual(await page.texts('[data-testid="day-label"]'), ["Today"]);
    assert.deepEqual(await shownIds(page), stored.map((e) => e.id));
    assert.deepEqual(
      await page.texts('[data-testid="entry-title"]'),
      ["Luna", "Bella", "Jasper"].map((v) => {
        const text = GENERATIONS.find((g) => g.voice === v).text;
        return text.length > 80 ? `${text.slice(0, 80)}…` : text;
      }),
    );
    await page.screenshot("history");
  });

  test("searches voices and texts in lower case, with the search's own spaces", async () => {
    const [luna, bella, jasper] = stored.map((e) => e.id);
    await search(page, "luna");
    assert.deepEqual(await shownIds(page), [luna, bella]);
    await search(page, " luna");
    assert.deepEqual(await shownIds(page), [bella]);
    await search(page, "SEA");
    assert.deepEqual(await shownIds(page), [jasper]);
    await search(page, "zebra");
    assert.deepEqual(await shownIds(page), []);
    assert.match(await page.text('[data-testid="history-empty"]'), /No results found.*Try a different search term/);
    await search(page, "   ");
    assert.deepEqual(await shownIds(page), [luna, bella, jasper]);
    await search(page, "");
  });

  test("plays, pauses and resumes at the paused position; one entry plays at a time", async () => {
    const [long, other] = stored.map((e) => e.id);
    await page.click(`${card(long)} [data-testid="entry-play"]`);
    await waitIcon(page, long, "pause");
    await page.waitFor(`(document.querySelector(arguments[0] + ' [data-testid="entry-time"]')?.textContent ?? "").startsWith("00:01")`, {
      args: [card(long)],
      what: "the entry to reach 00:01",
    });
    await page.click(`${card(long)} [data-testid="entry-play"]`);
    assert.equal(await playIcon(page, long), "play_arrow");
    const paused = await progressOf(page, long);
    const shown = await page.text(`${card(long)} [data-testid="entry-time"]`);
    await sleep(600);
    assert.equal(await progressOf(page, long), paused);
    assert.equal(await page.text(`${card(long)} [data-testid="entry-time"]`), shown);

    await page.click(`${card(long)} [data-testid="entry-play"]`);
    await waitIcon(page, long, "pause");
    const resumed = await progressOf(page, long);
    assert.ok(resumed >= paused && resumed < paused + 15, `resumed at ${resumed} % after a pause at ${paused} %`);

    // Starting another entry stops this one where it was.
    await page.click(`${card(other)} [data-testid="entry-play"]`);
    await waitIcon(page, other, "pause");
    assert.equal(await playIcon(page, long), "play_arrow");
    const stoppedAt = await progressOf(page, long);
    await sleep(400);
    assert.equal(await progressOf(page, long), stoppedAt);
    // The short entry plays to its end: full bar, the duration on both sides.
    await waitIcon(page, other, "play_arrow");
    assert.equal(await progressOf(page, other), 100);
    const [minutes, seconds] = [Math.floor(stored[1].duration / 60), Math.floor(stored[1].duration % 60)];
    const total = `${String(minutes).padStart(2, "0")}:${String(seconds).padStart(2, "0")}`;
    assert.equal(await page.text(`${card(other)} [data-testid="entry-time"]`), `${total} / ${total}`);
  });

  test("download writes the entry's WAV through the save dialog", async () => {
    const entry = stored[2];
    const target = join(app.folder.root, "history-entry.wav");
    await page.click(`${card(entry.id)} [data-testid="entry-download"]`);
    await answerSaveDialog(target);
    await waitForFile(target);
    await sleep(200);
    assert.deepEqual(await readFile(target), Buffer.from(entry.audioBase64, "base64"));
    assert.equal(await page.exists('[data-testid="error-text"]'), false);
  });

  test("Download and Delete show while the card holds the keyboard focus, as under the pointer", async () => {
    const [luna, bella] = stored.map((e) => e.id);
    const actions = (id) => `${card(id)} [data-testid="entry-actions"]`;
    const opacity = (id) => page.script(`return getComputedStyle(document.querySelector(arguments[0])).opacity;`, [actions(id)]);
    const settled = (id, value) =>
      page.waitFor(`getComputedStyle(document.querySelector(arguments[0])).opacity === arguments[1]`, {
        args: [actions(id), value],
        what: `opacity ${value} on ${id}`,
      });
    const win = await mainWindow();
    // The pointer rests on the title, over no card; the keyboard starts in the search field.
    await pointerTo(win, await middleOf(page, "h1"));
    await page.click('[data-testid="history-search"]');
    await focusWindow(win);
    await settled(luna, "0");
    // Search field, Clear All, then the first card's play button, Download and Delete.
    await pressKeys("Tab");
    assert.equal(await focused(page), "clear-all");
    await pressKeys("Tab");
    assert.equal(await focused(page), "entry-play");
    await settled(luna, "1");
    assert.equal(await opacity(bella), "0");
    await pressKeys("Tab");
    assert.equal(await focused(page), "entry-download");
    await pressKeys("Tab");
    assert.equal(await focused(page), "entry-delete");
    await settled(luna, "1");
    // On to the next card: the first one's buttons go, the next one's show.
    await pressKeys("Tab");
    assert.equal(await focused(page), "entry-play");
    await settled(bella, "1");
    await settled(luna, "0");
    await pressKeys("shift+Tab");
    assert.equal(await focused(page), "entry-delete");
    await settled(luna, "1");
    await settled(bella, "0");
    // The pointer shows them as before.
    await pointerTo(win, await middleOf(page, card(bella)));
    await settled(bella, "1");
    await pointerTo(win, await middleOf(page, "h1"));
    await settled(bella, "0");
  });

  test("delete and Clear All rewrite the stored record, which survives a restart", async () => {
    const [luna, bella, jasper] = stored.map((e) => e.id);
    await page.click(`${card(bella)} [data-testid="entry-delete"]`);
    assert.deepEqual(await shownIds(page), [luna, jasper]);
    assert.deepEqual((await page.storedHistory()).map((e) => e.id), [luna, jasper]);
    assert.equal(await page.text('[data-testid="history-count"]'), "2 generations saved");

    // A fresh program on the same data shows what was stored.
    const folder = app.folder;
    assert.equal(await app.closeAndWait(), 0);
    await app.stop();
    app = await startApp({ folder });
    page = new Page(app);
    await page.tab("history");
    await page.waitFor(`document.querySelectorAll('[data-testid="history-card"]').length === 2`, { what: "two cards" });
    assert.deepEqual(await shownIds(page), [luna, jasper]);

    await page.click(`${card(luna)} [data-testid="entry-play"]`);
    await page.click('[data-testid="clear-all"]');
    assert.equal(await page.storedRaw("vonta_history"), "[]");
    assert.equal(await page.text('[data-testid="history-count"]'), "0 generations saved");
    assert.equal(await page.exists('[data-testid="clear-all"]'), false);
    assert.match(await page.text('[data-testid="history-empty"]'), /No generations yet.*Generate speech in Studio to see it here/);
  });
});
