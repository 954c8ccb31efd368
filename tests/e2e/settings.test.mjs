// Settings in the real desktop program: the working copy, the stored record
// and its effect on Studio.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { startApp } from "./lib/app.mjs";
import { Page, cancelDialog, holdDisplay } from "./lib/page.mjs";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const chosenVoices = (page, testId) =>
  page.script(`return [...document.querySelectorAll('[data-testid="${testId}"][data-selected="true"]')].map((e) => e.dataset.voice);`);

describe("Settings", () => {
  let app;
  let page;
  let release;
  before(async () => {
    release = await holdDisplay();
    app = await startApp({ models: "absent" });
    page = new Page(app);
    await page.tab("settings");
    await page.waitFor(`document.querySelector('[data-testid="save-changes"]')`);
  });
  after(async () => {
    await app?.stop();
    await release?.();
  });

  test("with nothing stored shows Jasper, the folder placeholder and the About facts", async () => {
    assert.deepEqual(await chosenVoices(page, "default-voice"), ["Jasper"]);
    assert.equal(await page.script(`return document.querySelector('[data-testid="output-dir"]').value;`), "");
    assert.equal(await page.attr('[data-testid="output-dir"]', "placeholder"), "(not set — prompt on download)");
    assert.deepEqual(await page.texts('[data-testid="about-row"]'), [
      "Version1.0.0",
      "ModelKittenTTS nano",
      "InferenceCPU-only",
      "ConnectivityOffline",
    ]);
    await page.screenshot("settings");
  });

  test("a voice chosen but not saved is not stored and does not reach Studio", async () => {
    await page.click('[data-testid="default-voice"][data-voice="Luna"]');
    assert.deepEqual(await chosenVoices(page, "default-voice"), ["Luna"]);
    await page.tab("studio");
    assert.deepEqual(await chosenVoices(page, "voice-card"), ["Jasper"]);
    assert.equal(await page.storedRaw("vonta_settings"), null);
    await page.tab("settings");
    assert.deepEqual(await chosenVoices(page, "default-voice"), ["Jasper"]);
  });

  test("Browse cancelled changes nothing", async () => {
    await page.click('[data-testid="browse"]');
    await cancelDialog("Choose output directory");
    await sleep(500);
    assert.equal(await page.script(`return document.querySelector('[data-testid="output-dir"]').value;`), "");
    assert.equal(await page.storedRaw("vonta_settings"), null);
  });

  test("the saved default voice becomes Studio's selection", async () => {
    await page.click('[data-testid="default-voice"][data-voice="Luna"]');
    await page.click('[data-testid="save-changes"]');
    assert.match(await page.text('[data-testid="save-changes"]'), /Saved!$/);
    assert.equal(await page.storedRaw("vonta_settings"), '{"defaultVoice":"Luna","outputDir":""}');
    await page.tab("studio");
    assert.deepEqual(await chosenVoices(page, "voice-card"), ["Luna"]);
    await page.tab("settings");
    assert.deepEqual(await chosenVoices(page, "default-voice"), ["Luna"]);
  });

  test("Reset Defaults writes Jasper and an empty folder at once", async () => {
    await page.setStored("vonta_settings", '{"defaultVoice":"Kiki","outputDir":"/tmp/out"}');
    await page.tab("studio");
    await page.tab("settings");
    assert.equal(await page.script(`return document.querySelector('[data-testid="output-dir"]').value;`), "/tmp/out");
    await page.click('[data-testid="reset-defaults"]');
    assert.equal(await page.storedRaw("vonta_settings"), '{"defaultVoice":"Jasper","outputDir":""}');
    assert.deepEqual(await chosenVoices(page, "default-voice"), ["Jasper"]);
    assert.equal(await page.script(`return document.querySelector('[data-testid="output-dir"]').value;`), "");
    assert.match(await page.text('[data-testid="save-changes"]'), /Saved!$/);
    await page.waitFor(`document.querySelector('[data-testid="save-changes"]').textContent.endsWith("Save Changes")`, {
      what: "the saved mark to go",
      timeoutMs: 5000,
    });
  });

  test("a stored voice outside the list marks no button and is written back unchanged", async () => {
    await page.setStored("vonta_settings", '{"defaultVoice":"Zed","outputDir":""}');
    await page.tab("studio");
    assert.deepEqual(await chosenVoices(page, "voice-card"), []);
    await page.tab("settings");
    assert.deepEqual(await chosenVoices(page, "default-voice"), []);
    await page.click('[data-testid="save-changes"]');
    assert.equal(await page.storedRaw("vonta_settings"), '{"defaultVoice":"Zed","outputDir":""}');
  });
});
