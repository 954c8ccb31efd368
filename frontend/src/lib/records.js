// The two local-storage records: the history list and the settings object.
// Every operation takes the storage as an optional last argument so that the
// rules can be exercised against a storage that refuses writes.

export const HISTORY_KEY = 'vonta_history';
export const SETTINGS_KEY = 'vonta_settings';
export const HISTORY_LIMIT = 200;

export function defaultSettings() {
  return { defaultVoice: 'Jasper', outputDir: '' };
}

function pageStorage() {
  return globalThis.localStorage;
}

/** True when a storage write failed because the origin's quota is used up. */
export function isQuotaError(error) {
  if (!error || typeof error !== 'object') return false;
  return (
    error.name === 'QuotaExceededError' ||
    error.name === 'NS_ERROR_DOM_QUOTA_REACHED' ||
    error.code === 22 ||
    error.code === 1014
  );
}

/**
 * Reads the stored history as a list: empty when nothing is stored, null
 * when the record is JSON but not a list, so that callers can tell "nothing
 * stored" from "leave the record alone". A record that is not JSON throws
 * (`JSON.parse`'s error); every caller catches it and treats it as unusable.
 */
function readHistoryList(storage) {
  const raw = storage.getItem(HISTORY_KEY);
  if (raw === null || raw === '') return [];
  const parsed = JSON.parse(raw);
  return Array.isArray(parsed) ? parsed : null;
}

// The shortest history text that a storage refused for its quota since the
// page started, with the settings text stored beside it then. The quota
// counts both records and the page writes no others, so while the settings
// text stays the same, a history text at least as long is refused again. A
// recording of a few minutes is tens of megabytes of Base64 against a quota
// of a few: its entry is then dropped at once, instead of its JSON being
// written out each time only to be refused.
const refusals = new WeakMap();

function noteRefused(storage, length) {
  const known = refusals.get(storage);
  const settings = storage.getItem(SETTINGS_KEY);
  if (known === undefined || known.settings !== settings || length < known.length) {
    refusals.set(storage, { length, settings });
  }
}

/** True when a history text of `length` characters is known not to fit. */
function knownTooLong(storage, length) {
  const known = refusals.get(storage);
  return known !== undefined && length >= known.length && known.settings === storage.getItem(SETTINGS_KEY);
}

function writeHistoryText(storage, text) {
  try {
    storage.setItem(HISTORY_KEY, text);
    return true;
  } catch (error) {
    if (!isQuotaError(error)) throw error;
    noteRefused(storage, text.length);
    return false;
  }
}

/**
 * Writes the longest newest-first prefix of `list` that the storage accepts.
 * Each entry carries its whole recording, so the quota, not the 200-entry
 * limit, is what usually bounds the record: rather than refusing every new
 * generation once the storage is full, the oldest entries make room. Answers
 * the number of entries written (0 when even the first does not fit).
 */
function writeFittingPrefix(storage, list) {
  // The whole list first, written out once; the entries one by one only
  // when it does not fit.
  if (writeHistoryText(storage, JSON.stringify(list))) return list.length;
  const parts = list.map((entry) => JSON.stringify(entry));
  const attempt = (count) => {
    const text = `[${parts.slice(0, count).join(',')}]`;
    return !knownTooLong(storage, text.length) && writeHistoryText(storage, text);
  };
  // A shorter prefix is never larger, so the largest count that fits can be
  // found by bisection instead of one costly attempt per dropped entry.
  let fits = 0;
  let refused = list.length;
  while (refused - fits > 1) {
    const mid = Math.floor((fits + refused) / 2);
    if (attempt(mid)) fits = mid;
    else refused = mid;
  }
  // Successful attempts only ever grow, and a refused one changes nothing
  // stored, so the record now holds exactly the first `fits` entries.
  return fits;
}

/**
 * The length of the shortest history text that holds `entry`: the entry
 * alone, with its recording's Base64 counted without writing it out (Base64
 * needs no escapes; any other text is longer, not shorter, once escaped).
 */
function shortestRecordWith(entry) {
  const audio = entry.audioBase64;
  if (typeof audio !== 'string') return JSON.stringify([entry]).length;
  return JSON.stringify([{ ...entry, audioBase64: '' }]).length + audio.length;
}

/** Puts `entry` first in the stored history; every failure is absorbed. */
export function appendHistoryEntry(entry, storage = pageStorage()) {
  try {
    if (knownTooLong(storage, shortestRecordWith(entry))) return;
    const list = readHistoryList(storage);
    if (list === null) return;
    list.unshift(entry);
    if (list.length > HISTORY_LIMIT) list.length = HISTORY_LIMIT;
    writeFittingPrefix(storage, list);
  } catch {
    // The record stays as it was and the entry is dropped, without a message.
  }
}

/** The stored history in stored order; anything unusable reads as empty. */
export function loadHistory(storage = pageStorage()) {
  try {
    return readHistoryList(storage) ?? [];
  } catch {
    return [];
  }
}

/** Replaces the stored history; a refused write leaves the record as it was. */
export function saveHistory(list, storage = pageStorage()) {
  try {
    writeHistoryText(storage, JSON.stringify(list));
  } catch {
    // Nothing is shown; the caller goes on with the list it holds.
  }
}

/** The stored settings object as stored, or the defaults. */
export function loadSettings(storage = pageStorage()) {
  try {
    const raw = storage.getItem(SETTINGS_KEY);
    if (raw === null || raw === '') return defaultSettings();
    const parsed = JSON.parse(raw);
    if (parsed !== null && typeof parsed === 'object' && !Array.isArray(parsed)) return parsed;
  } catch {
    // Falls through to the defaults.
  }
  return defaultSettings();
}

const isText = (value) => typeof value === 'string';
// Also bounds a time to what a Date can hold, so that it never shows as an invalid date.
const isFiniteNumber = (value) => typeof value === 'number' && Number.isFinite(value);
const MAX_TIME_MS = 8.64e15;

/**
 * True for a stored history element that the page can show: an object with
 * every field of an entry, each of its type. Other versions of the program,
 * hand edits or a damaged profile can leave anything in the list; the page
 * shows none of that, and keeps it as it is (see HistoryPage's writes).
 */
export function isShowableEntry(entry) {
  return (
    entry !== null &&
    typeof entry === 'object' &&
    !Array.isArray(entry) &&
    isText(entry.id) &&
    entry.id !== '' &&
    isText(entry.text) &&
    isText(entry.voice) &&
    isFiniteNumber(entry.speed) &&
    isFiniteNumber(entry.duration) &&
    entry.duration >= 0 &&
    isText(entry.audioBase64) &&
    isFiniteNumber(entry.createdAt) &&
    Math.abs(entry.createdAt) <= MAX_TIME_MS
  );
}

/** The stored default voice when it is a text; otherwise none, as when it is missing. */
export function settingsVoice(settings) {
  return isText(settings?.defaultVoice) ? settings.defaultVoice : undefined;
}

/** The stored output folder when it is a text; otherwise empty. */
export function settingsOutputDir(settings) {
  return isText(settings?.outputDir) ? settings.outputDir : '';
}

/** Replaces the stored settings; a refused write throws to the caller. */
export function saveSettings(settings, storage = pageStorage()) {
  storage.setItem(SETTINGS_KEY, JSON.stringify(settings));
}
