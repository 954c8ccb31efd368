import { describe, expect, it } from 'vitest';
import {
  HISTORY_KEY,
  SETTINGS_KEY,
  appendHistoryEntry,
  isShowableEntry,
  loadHistory,
  loadSettings,
  saveHistory,
  saveSettings,
  settingsOutputDir,
  settingsVoice,
} from '../src/lib/records.js';
import { FakeStorage } from './support/storage.js';

function entry(n, audioChars = 10) {
  return {
    id: `${1700000000000 + n}-abc${n}`,
    text: `text ${n}`,
    voice: 'Jasper',
    speed: 1,
    duration: 1.5,
    audioBase64: 'A'.repeat(audioChars),
    createdAt: 1700000000000 + n,
  };
}

const stored = (storage) => storage.getItem(HISTORY_KEY);
const ids = (list) => list.map((e) => e.id);

describe('history record', () => {
  it('reads nothing stored, the empty text, non-JSON and non-lists as an empty list', () => {
    for (const raw of [null, '', '{not json', '{"a":1}', '42', '"text"', 'null']) {
      const storage = new FakeStorage();
      if (raw !== null) storage.setItem(HISTORY_KEY, raw);
      expect(loadHistory(storage), String(raw)).toEqual([]);
    }
  });

  it('appends at the front in compact JSON with the fields in order', () => {
    const storage = new FakeStorage();
    appendHistoryEntry(entry(1), storage);
    appendHistoryEntry(entry(2), storage);
    expect(ids(loadHistory(storage))).toEqual([entry(2).id, entry(1).id]);
    expect(stored(storage)).toBe(JSON.stringify([entry(2), entry(1)]));
    expect(stored(storage)).toMatch(/^\[\{"id":.*"text":.*"voice":.*"speed":.*"duration":.*"audioBase64":.*"createdAt":/);
  });

  it('counts a stored empty text as no record', () => {
    const storage = new FakeStorage();
    storage.setItem(HISTORY_KEY, '');
    appendHistoryEntry(entry(1), storage);
    expect(loadHistory(storage)).toEqual([entry(1)]);
  });

  it('keeps 200 entries, dropping the oldest', () => {
    const storage = new FakeStorage();
    const full = Array.from({ length: 200 }, (_, i) => entry(200 - i));
    saveHistory(full, storage);
    appendHistoryEntry(entry(999), storage);
    const list = loadHistory(storage);
    expect(list).toHaveLength(200);
    expect(list[0].id).toBe(entry(999).id);
    expect(list[199].id).toBe(entry(2).id);
    expect(ids(list)).not.toContain(entry(1).id);
  });

  it.each([
    ['not JSON', '{broken'],
    ['JSON but not a list', '{"id":"x"}'],
  ])('leaves a record that is %s untouched and drops the entry', (_, raw) => {
    const storage = new FakeStorage();
    storage.setItem(HISTORY_KEY, raw);
    appendHistoryEntry(entry(1), storage);
    expect(stored(storage)).toBe(raw);
    // History writes its (empty) list back when it opens; appends work again.
    saveHistory(loadHistory(storage), storage);
    expect(stored(storage)).toBe('[]');
    appendHistoryEntry(entry(1), storage);
    expect(loadHistory(storage)).toEqual([entry(1)]);
  });

  it('drops the oldest entries until the new one fits the quota', () => {
    const audio = 1000;
    const one = JSON.stringify(entry(0, audio)).length;
    // Room for the key and three entries, not four.
    const storage = new FakeStorage({ quota: HISTORY_KEY.length + 2 + 3 * one + 2 + 10 });
    for (let n = 1; n <= 3; n += 1) appendHistoryEntry(entry(n, audio), storage);
    expect(ids(loadHistory(storage))).toEqual([entry(3).id, entry(2).id, entry(1).id]);

    appendHistoryEntry(entry(4, audio), storage);
    expect(ids(loadHistory(storage))).toEqual([entry(4).id, entry(3).id, entry(2).id]);
    appendHistoryEntry(entry(5, audio), storage);
    expect(ids(loadHistory(storage))).toEqual([entry(5).id, entry(4).id, entry(3).id]);
  });

  it('makes room when other records share the quota', () => {
    const audio = 1000;
    const one = JSON.stringify(entry(0, audio)).length;
    const storage = new FakeStorage({ quota: HISTORY_KEY.length + 4 * one + 20 });
    storage.setItem('other', 'x'.repeat(2 * one));
    appendHistoryEntry(entry(1, audio), storage);
    appendHistoryEntry(entry(2, audio), storage);
    expect(ids(loadHistory(storage))).toEqual([entry(2).id, entry(1).id]);
    appendHistoryEntry(entry(3, audio), storage);
    expect(ids(loadHistory(storage))).toEqual([entry(3).id, entry(2).id]);
    expect(storage.getItem('other')).toHaveLength(2 * one);
  });

  it('drops only the new entry when it cannot fit alone', () => {
    const storage = new FakeStorage({ quota: 5000 });
    appendHistoryEntry(entry(1, 100), storage);
    const before = stored(storage);
    appendHistoryEntry(entry(2, 6000), storage);
    expect(stored(storage)).toBe(before);
  });

  it('drops at once an entry that a refused text shows cannot fit, until the settings change', () => {
    const storage = new FakeStorage({ quota: 5000 });
    const tried = [];
    const write = storage.setItem.bind(storage);
    storage.setItem = (key, value) => {
      tried.push(key);
      write(key, value);
    };
    appendHistoryEntry(entry(1, 100), storage);
    appendHistoryEntry(entry(2, 6000), storage);
    const before = stored(storage);
    tried.length = 0;

    appendHistoryEntry(entry(3, 6000), storage);
    expect(tried).toEqual([]);
    expect(stored(storage)).toBe(before);
    // Shorter entries are still tried, and fit.
    appendHistoryEntry(entry(4, 100), storage);
    expect(ids(loadHistory(storage))).toEqual([entry(4).id, entry(1).id]);

    // A smaller settings record leaves more room: long entries are tried again.
    storage.quota = 20000;
    saveSettings({ defaultVoice: 'Luna', outputDir: '' }, storage);
    appendHistoryEntry(entry(5, 6000), storage);
    expect(ids(loadHistory(storage))).toEqual([entry(5).id, entry(4).id, entry(1).id]);
  });

  it('absorbs a storage that refuses every write', () => {
    const refusing = () => Object.assign(new Error('denied'), { name: 'SecurityError' });
    const storage = new FakeStorage({ refuse: refusing });
    expect(() => appendHistoryEntry(entry(1), storage)).not.toThrow();
    expect(() => saveHistory([entry(1)], storage)).not.toThrow();
    expect(stored(storage)).toBeNull();
  });

  it('leaves the record as it was when a history write is refused for its quota', () => {
    const storage = new FakeStorage({ quota: 400 });
    saveHistory([entry(1)], storage);
    const before = stored(storage);
    saveHistory([entry(2, 1000), entry(1)], storage);
    expect(stored(storage)).toBe(before);
  });
});

describe('settings record', () => {
  const defaults = { defaultVoice: 'Jasper', outputDir: '' };

  it.each([
    ['nothing stored', null, defaults],
    ['the empty text', '', defaults],
    ['text that is not JSON', '{oops', defaults],
    ['a list', '["Luna"]', defaults],
    ['a number', '7', defaults],
    ['null', 'null', defaults],
    ['an object without defaultVoice', '{"outputDir":"/tmp"}', { outputDir: '/tmp' }],
    ['an object with an unknown voice', '{"defaultVoice":"Zed","outputDir":""}', { defaultVoice: 'Zed', outputDir: '' }],
  ])('reads %s', (_, raw, expected) => {
    const storage = new FakeStorage();
    if (raw !== null) storage.setItem(SETTINGS_KEY, raw);
    expect(loadSettings(storage)).toEqual(expected);
  });

  it('gives a fresh defaults object each time', () => {
    const storage = new FakeStorage();
    const first = loadSettings(storage);
    first.defaultVoice = 'Luna';
    expect(loadSettings(storage).defaultVoice).toBe('Jasper');
  });

  it('writes keys in the object order and keeps unknown keys', () => {
    const storage = new FakeStorage();
    storage.setItem(SETTINGS_KEY, '{"theme":"dark","defaultVoice":"Leo","outputDir":""}');
    const settings = loadSettings(storage);
    settings.defaultVoice = 'Luna';
    saveSettings(settings, storage);
    expect(storage.getItem(SETTINGS_KEY)).toBe('{"theme":"dark","defaultVoice":"Luna","outputDir":""}');
    saveSettings({ defaultVoice: 'Jasper', outputDir: '' }, storage);
    expect(storage.getItem(SETTINGS_KEY)).toBe('{"defaultVoice":"Jasper","outputDir":""}');
  });

  it('reports a refused write to the caller', () => {
    const storage = new FakeStorage({ quota: 10 });
    expect(() => saveSettings({ defaultVoice: 'Luna', outputDir: '' }, storage)).toThrow(/quota/);
    expect(storage.getItem(SETTINGS_KEY)).toBeNull();
  });
});

describe('elements of the history record that can be shown', () => {
  const cases = [
    ['a whole entry', entry(1), true],
    ['an entry with fields of its own besides', { ...entry(1), extra: [1] }, true],
    ['a recording of length 0', { ...entry(1), duration: 0 }, true],
    ['null', null, false],
    ['a number', 5, false],
    ['a text', 'entry', false],
    ['a list', [entry(1)], false],
    ['an object without the fields', { id: 'foreign' }, false],
    ['an empty id', { ...entry(1), id: '' }, false],
    ['a numeric id', { ...entry(1), id: 17 }, false],
    ['a text that is not a text', { ...entry(1), text: 5 }, false],
    ['a missing voice', { ...entry(1), voice: undefined }, false],
    ['a speed written as a text', { ...entry(1), speed: '1' }, false],
    ['a speed that is not a number', { ...entry(1), speed: NaN }, false],
    ['an endless duration', { ...entry(1), duration: Infinity }, false],
    ['a negative duration', { ...entry(1), duration: -1 }, false],
    ['audio that is not a text', { ...entry(1), audioBase64: null }, false],
    ['a time written as a text', { ...entry(1), createdAt: '2026-03-05' }, false],
    ['a time beyond what a date holds', { ...entry(1), createdAt: 8.64e15 + 1 }, false],
  ];
  it.each(cases)('%s', (_, element, showable) => {
    expect(isShowableEntry(element)).toBe(showable);
  });

  it('appends before foreign elements and keeps them as they were', () => {
    const storage = new FakeStorage();
    const foreign = [null, { id: 'foreign' }, entry(1), 5];
    storage.setItem(HISTORY_KEY, JSON.stringify(foreign));
    appendHistoryEntry(entry(2), storage);
    expect(JSON.parse(stored(storage))).toEqual([entry(2), ...foreign]);
  });
});

describe('settings fields of the wrong type', () => {
  it.each([
    [{ defaultVoice: 'Luna', outputDir: '/music' }, 'Luna', '/music'],
    [{}, undefined, ''],
    [{ defaultVoice: 42, outputDir: { path: '/x' } }, undefined, ''],
    [{ defaultVoice: null, outputDir: null }, undefined, ''],
    [{ defaultVoice: ['Luna'], outputDir: 7 }, undefined, ''],
  ])('%j reads voice %j and folder %j', (settings, voice, folder) => {
    expect(settingsVoice(settings)).toBe(voice);
    expect(settingsOutputDir(settings)).toBe(folder);
  });
});
