// The History page's pure rules: what is shown, how it is grouped and named.

const DAY_MS = 86_400_000;
const TITLE_LIMIT = 80;

/** Entries matching the search, newest first; ties keep their stored order. */
export function shownEntries(list, search) {
  let matching = list;
  if (search.trim() !== '') {
    const needle = search.toLowerCase();
    matching = list.filter(
      (entry) =>
        String(entry.text).toLowerCase().includes(needle) ||
        String(entry.voice).toLowerCase().includes(needle),
    );
  }
  // Array.prototype.sort is stable, which keeps equal times in stored order.
  return [...matching].sort((a, b) => b.createdAt - a.createdAt);
}

function localMidnight(now) {
  const day = new Date(now);
  day.setHours(0, 0, 0, 0);
  return day.getTime();
}

export function dayLabel(createdAt, now = Date.now()) {
  const midnight = localMidnight(now);
  if (createdAt >= midnight) return 'Today';
  if (createdAt >= midnight - DAY_MS) return 'Yesterday';
  return new Date(createdAt).toLocaleDateString(undefined, {
    month: 'long',
    day: 'numeric',
    year: 'numeric',
  });
}

export function clockTime(createdAt) {
  return new Date(createdAt).toLocaleTimeString(undefined, { hour: '2-digit', minute: '2-digit' });
}

/** Consecutive sorted entries with the same day label form one group. */
export function groupByDay(sorted, now = Date.now()) {
  const groups = [];
  for (const entry of sorted) {
    const label = dayLabel(entry.createdAt, now);
    const last = groups[groups.length - 1];
    if (last && last.label === label) last.items.push(entry);
    else groups.push({ label, items: [entry] });
  }
  return groups;
}

export function entryTitle(text) {
  return text.length > TITLE_LIMIT ? `${text.slice(0, TITLE_LIMIT)}…` : text;
}

export function suggestedFileName(entry) {
  return `vonta-${entry.voice.toLowerCase()}-${entry.id.slice(0, 6)}.wav`;
}

export function countLine(count) {
  return `${count} generation${count === 1 ? '' : 's'} saved`;
}

/**
 * The list that History writes back. Studio can append while History is
 * open (a generation that finishes after the switch), and History's copy
 * does not hold that entry; so each write re-reads the stored record and
 * keeps, in front, every stored entry whose id History has never seen.
 * Entries History deleted stay seen, so they are not brought back.
 */
export function listToWrite(stored, list, seenIds) {
  const unseen = stored.filter((entry) => !seenIds.has(entry?.id));
  return unseen.length ? [...unseen, ...list] : list;
}
