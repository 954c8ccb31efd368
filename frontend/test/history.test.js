import { describe, expect, it } from 'vitest';
import {
  clockTime,
  countLine,
  dayLabel,
  entryTitle,
  groupByDay,
  listToWrite,
  shownEntries,
  suggestedFileName,
} from '../src/pages/history/logic.js';

// The test settings (vite.config.js) run every case in America/New_York with
// US English, so that local midnights and the daylight-saving change are
// those of a known zone.
const at = (y, m, d, h = 0, min = 0, s = 0, ms = 0) => new Date(y, m - 1, d, h, min, s, ms).getTime();
const DAY = 86_400_000;

function entry(id, text, voice, createdAt) {
  return { id, text, voice, speed: 1, duration: 2, audioBase64: '', createdAt };
}

describe('shown list', () => {
  const list = [
    entry('a', 'Hello there', 'Jasper', 100),
    entry('b', 'A story about luna moths', 'Bella', 300),
    entry('c', 'Good night', 'Luna', 200),
    entry('d', 'Same time, stored first', 'Leo', 300),
  ];
  const shown = (search) => shownEntries(list, search).map((e) => e.id);

  it.each([
    ['empty', '', ['b', 'd', 'c', 'a']],
    ['spaces only', '   ', ['b', 'd', 'c', 'a']],
    ['a voice in lower case', 'luna', ['b', 'c']],
    ['upper case text', 'HELLO', ['a']],
    ['a leading space, which must match too', ' luna', ['b']],
    ['a trailing space', 'good ', ['c']],
    ['nothing matching', 'zebra', []],
  ])('search %s', (_, search, ids) => {
    expect(shown(search)).toEqual(ids);
  });

  it('sorts newest first and keeps stored order for equal times', () => {
    const ties = [entry('x', 't', 'Leo', 5), entry('y', 't', 'Leo', 5), entry('z', 't', 'Leo', 9)];
    expect(shownEntries(ties, '').map((e) => e.id)).toEqual(['z', 'x', 'y']);
    expect(ties.map((e) => e.id)).toEqual(['x', 'y', 'z']);
  });

  it('with no entries shows nothing, whatever the search', () => {
    expect(shownEntries([], '  ')).toEqual([]);
  });
});

describe('day labels', () => {
  const now = at(2026, 3, 10, 15, 30);
  const midnight = at(2026, 3, 10);

  it.each([
    ['local midnight today', midnight, 'Today'],
    ['a time later than now', now + DAY, 'Today'],
    ['a millisecond before midnight', midnight - 1, 'Yesterday'],
    ['one day before midnight', midnight - DAY, 'Yesterday'],
    ['a millisecond before that', midnight - DAY - 1, 'March 8, 2026'],
    ['an older day', at(2026, 3, 5, 12), 'March 5, 2026'],
  ])('%s', (_, createdAt, label) => {
    expect(dayLabel(createdAt, now)).toBe(label);
  });

  it('counts back 86,400,000 ms from midnight across the clock change', () => {
    // 8 March 2026 has 23 hours in New York, so 86,400,000 ms before the
    // 9th's midnight is 23:00 on the 7th, and that still counts as yesterday.
    const nowAfterChange = at(2026, 3, 9, 10);
    const midnight9 = at(2026, 3, 9);
    expect(dayLabel(midnight9 - DAY, nowAfterChange)).toBe('Yesterday');
    expect(new Date(midnight9 - DAY).getDate()).toBe(7);
    expect(dayLabel(midnight9 - DAY - 1, nowAfterChange)).toBe('March 7, 2026');
  });

  it('groups sorted entries by consecutive labels', () => {
    const sorted = [
      entry('t1', 't', 'Leo', now),
      entry('t2', 't', 'Leo', midnight),
      entry('y1', 't', 'Leo', midnight - 10),
      entry('o1', 't', 'Leo', at(2026, 3, 1, 9)),
      entry('o2', 't', 'Leo', at(2026, 3, 1, 8)),
    ];
    expect(groupByDay(sorted, now).map((g) => [g.label, g.items.map((e) => e.id)])).toEqual([
      ['Today', ['t1', 't2']],
      ['Yesterday', ['y1']],
      ['March 1, 2026', ['o1', 'o2']],
    ]);
  });

  it('writes the clock time with two-digit hours and minutes', () => {
    expect(clockTime(at(2026, 3, 5, 9, 5))).toBe('09:05 AM');
    expect(clockTime(at(2026, 3, 5, 21, 45))).toBe('09:45 PM');
  });
});

describe('cards', () => {
  it.each([
    ['short', 'Hello', 'Hello'],
    ['exactly 80 units', 'x'.repeat(80), 'x'.repeat(80)],
    ['81 units', 'y'.repeat(81), `${'y'.repeat(80)}…`],
    // Code units, not characters: each emoji is two units.
    ['astral characters', '😀'.repeat(41), `${'😀'.repeat(40)}…`],
  ])('title of a %s text', (_, text, title) => {
    expect(entryTitle(text)).toBe(title);
  });

  it.each([
    [{ voice: 'Bella', id: '1765843200123-abc' }, 'vonta-bella-176584.wav'],
    [{ voice: 'Jasper', id: '17-x' }, 'vonta-jasper-17-x.wav'],
  ])('suggests a file name for %o', (e, name) => {
    expect(suggestedFileName(e)).toBe(name);
  });

  it.each([
    [0, '0 generations saved'],
    [1, '1 generation saved'],
    [2, '2 generations saved'],
  ])('count line for %s', (count, line) => {
    expect(countLine(count)).toBe(line);
  });
});

describe('write-back', () => {
  const seen = new Set(['a', 'b', 'c']);
  const e = (id) => entry(id, id, 'Leo', 0);

  it('keeps entries appended after History opened, in front', () => {
    expect(listToWrite([e('new'), e('a'), e('b'), e('c')], [e('a'), e('c')], seen).map((x) => x.id)).toEqual([
      'new',
      'a',
      'c',
    ]);
  });

  it('does not bring back entries History deleted or cleared', () => {
    expect(listToWrite([e('a'), e('b'), e('c')], [e('a')], seen).map((x) => x.id)).toEqual(['a']);
    expect(listToWrite([e('a'), e('b')], [], seen)).toEqual([]);
  });

  it('writes its own list when the stored record cannot be read', () => {
    expect(listToWrite([], [e('a')], seen).map((x) => x.id)).toEqual(['a']);
  });
});
