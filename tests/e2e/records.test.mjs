// Stored records that the page did not write (another version of the
// program, a hand edit, a damaged profile): the pages stay whole, show what
// they can and keep the rest; a page that throws leaves the others usable.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { programForSuite } from "./lib/page.mjs";

// A WAV in the engine's format: 44-byte header, 0.5 s of 16-bit mono at 24 kHz.
function wavBase64(seconds = 0.5) {
  const samples = Math.round(seconds * 24000);
  const wav = Buffer.alloc(44 + samples * 2);
  wav.write("RIFF", 0);
  wav.writeUInt32LE(36 + samples * 2, 4);
  wav.write("WAVEfmt ", 8);
  wav.writeUInt32LE(16, 16);
  wav.writeUInt16LE(1, 20);
  wav.writeUInt16LE(1, 22);
  wav.writeUInt32LE(24000, 24);
  wav.writeUInt32LE(48000, 28);
  wav.writeUInt16LE(2, 32);
  wav.writeUInt16LE(16, 34);
  wav.write("data", 36);
  wav.writeUInt32LE(samples * 2, 40);
  for (let i = 0; i < samples; i += 1) wav.writeInt16LE(Math.round(8000 * Math.sin(i / 10)), 44 + 2 * i);
  return wav.toString("base64");
}

const now = Date.now();
const valid = (n) => ({
  id: `${now - n * 1000}-abc${n}`,
  text: `Entry number ${n}.`,
  voice: "Bella",
  speed: 1.25,
  duration: 0.5,
  audioBase64: wavBase64(),
  createdAt: now - n * 1000,
});
const FOREIGN = [
  null,
  5,
  "text",
  [1, 2],
  { id: "foreign" },
  { id: "typed", text: 5, voice: null, speed: "fast", duration: "long", audioBase64: 3, createdAt: "yesterday" },
  { ...valid(9), id: "no-date", createdAt: 1e300 },
  { ...valid(8), id: "no-speed", speed: "1" },
];
const RECORD = [valid(1), FOREIGN[0], FOREIGN[1], valid(2), FOREIGN[2], FOREIGN[3], FOREIGN[4], valid(3), ...FOREIGN.slice(5)];

const shownIds = (page) =>
  page.script(`return [...document.querySelectorAll('[data-testid="history-card"]')].map((c) => c.dataset.id);`);
const shownText = (page) => page.script(`return document.body.innerText;`);
const TRACES = /\bNaN\b|invalid date|\bundefined\b|\bnull\b|\[object/i;

describe("Records the page did not write", () => {
  const program = programForSuite({ models: "absent" });

  test("History shows the valid entries, skips the rest and keeps it in place", async () => {
    const { page } = program;
    // History reads the record each time it opens.
    await page.setStored("vonta_history", JSON.stringify(RECORD));
    await page.tab("history");
    await page.waitFor(`document.querySelector('[data-testid="history-count"]')`);
    assert.deepEqual(await shownIds(page), [valid(1).id, valid(2).id, valid(3).id]);
    assert.equal(await page.text('[data-testid="history-count"]'), "3 generations saved");
    assert.doesNotMatch(await shownText(page), TRACES);
    await page.screenshot("records-foreign-history");
    // Opening writes the record back: the foreign elements stay where they were.
    assert.deepEqual(await page.storedHistory(), RECORD);

    // A valid entry plays through the same path as a generated one.
    const card = `[data-testid="history-card"][data-id="${valid(2).id}"]`;
    await page.click(`${card} [data-testid="entry-play"]`);
    await page.waitFor(`document.querySelector(arguments[0] + ' [data-testid="entry-progress"]') !== null`, {
      args: [card],
      what: "the entry's progress",
    });

    // Deleting removes that entry alone.
    await page.click(`${card} [data-testid="entry-delete"]`);
    assert.deepEqual(await shownIds(page), [valid(1).id, valid(3).id]);
    assert.deepEqual(await page.storedHistory(), RECORD.filter((e) => e?.id !== valid(2).id));

    // Clear All empties the record, foreign elements included.
    await page.click('[data-testid="clear-all"]');
    assert.equal(await page.storedRaw("vonta_history"), "[]");
  });

  test("History with only foreign elements shows the empty state and keeps them", async () => {
    const { page } = program;
    await page.tab("studio");
    await page.setStored("vonta_history", JSON.stringify(FOREIGN));
    await page.tab("history");
    await page.waitFor(`document.querySelector('[data-testid="history-empty"]')`, { what: "the empty state" });
    assert.equal(await page.text('[data-testid="history-count"]'), "0 generations saved");
    assert.equal(await page.exists('[data-testid="clear-all"]'), false);
    assert.doesNotMatch(await shownText(page), TRACES);
    assert.deepEqual(await page.storedHistory(), FOREIGN);
  });

  test("a record that is not a list reads as empty, and History replaces it", async () => {
    const { page } = program;
    for (const raw of ["null", "5", '{"id":"x"}', '"text"', "not json"]) {
      await page.tab("studio");
      await page.setStored("vonta_history", raw);
      await page.tab("history");
      await page.waitFor(`document.querySelector('[data-testid="history-empty"]')`, { what: `the empty state for ${raw}` });
      assert.doesNotMatch(await shownText(page), TRACES, raw);
      assert.equal(await page.storedRaw("vonta_history"), "[]", raw);
    }
  });

  test("Settings of the wrong types read as missing and are written back as they were", async () => {
    const { page } = program;
    const stored = { defaultVoice: 42, outputDir: { path: "/x" }, theme: "dark" };
    await page.setStored("vonta_settings", JSON.stringify(stored));
    await page.tab("settings");
    await page.waitFor(`document.querySelector('[data-testid="output-dir"]')`);
    assert.deepEqual(
      await page.script(`return [...document.querySelectorAll('[data-testid="default-voice"][data-selected="true"]')].length;`),
      0,
    );
    assert.equal(await page.script(`return document.querySelector('[data-testid="output-dir"]').value;`), "");
    assert.doesNotMatch(await shownText(page), TRACES);
    await page.click('[data-testid="save-changes"]');
    assert.deepEqual(JSON.parse(await page.storedRaw("vonta_settings")), stored);

    await page.tab("studio");
    assert.deepEqual(
      await page.script(`return [...document.querySelectorAll('[data-testid="voice-card"][data-selected="true"]')].map((e) => e.dataset.voice);`),
      ["Jasper"],
    );
    assert.doesNotMatch(await shownText(page), TRACES);
    await page.setStored("vonta_settings", "");
  });

  test("a page that throws while it draws leaves the sidebar and the other pages usable", async () => {
    const { page } = program;
    await page.setStored("vonta_history", JSON.stringify([valid(1)]));
    // History draws each entry's clock time; make that fail.
    await page.script(`window.__clock = Date.prototype.toLocaleTimeString;
                       Date.prototype.toLocaleTimeString = () => { throw new Error("clock broken"); };`);
    try {
      await page.tab("history");
      await page.waitFor(`document.querySelector('[data-testid="page-failed"]')`, { what: "the failed page" });
      assert.equal(await page.exists('[data-testid="sidebar"]'), true);
      await page.screenshot("records-page-failed");
      await page.tab("settings");
      await page.waitFor(`document.querySelector('[data-testid="save-changes"]')`, { what: "Settings" });
      assert.equal(await page.exists('[data-testid="page-failed"]'), false);
    } finally {
      await page.script(`Date.prototype.toLocaleTimeString = window.__clock;`);
    }
    await page.tab("history");
    await page.waitFor(`document.querySelectorAll('[data-testid="history-card"]').length === 1`, { what: "History again" });
  });
});
