// What a user sees of the small marks of the page, measured in the real
// window: whether the focused element's ring is drawn whole, whether a
// scrolling column's bar leaves its cards alone, whether a chosen initial
// can still be read under its check, and whether monospace text is drawn
// without ligatures. Each answers one line per fault.

// In-page helpers shared by the probes: an element's name for a fault line,
// the reach of its outline and outer shadows on each side, and the boxes
// within which its ancestors let it be drawn.
const HELPERS = `
  const name = (el) => {
    const id = el.dataset && el.dataset.testid ? '[' + el.dataset.testid + ']' : '';
    const voice = el.dataset && el.dataset.voice ? '[' + el.dataset.voice + ']' : '';
    const text = (el.textContent || '').trim().slice(0, 30);
    return el.tagName.toLowerCase() + id + voice + (text ? ' "' + text + '"' : '');
  };
  const clear = (colour) => /rgba\\([^)]*,\\s*0\\)$/.test(colour) || colour === 'transparent';
  // How far the outline and the outer box shadows reach past the border box.
  const reach = (el) => {
    const s = getComputedStyle(el);
    const out = { top: 0, right: 0, bottom: 0, left: 0 };
    if (s.outlineStyle !== 'none' && !clear(s.outlineColor)) {
      const ring = parseFloat(s.outlineWidth) + parseFloat(s.outlineOffset);
      for (const side of Object.keys(out)) out[side] = Math.max(out[side], ring);
    }
    if (s.boxShadow && s.boxShadow !== 'none') {
      // Commas inside rgb() do not part shadows.
      for (const shadow of s.boxShadow.split(/,(?![^(]*\\))/)) {
        if (/inset/.test(shadow)) continue;
        const colour = (shadow.match(/rgba?\\([^)]*\\)/) || ['rgb(0,0,0)'])[0];
        if (clear(colour)) continue;
        const [x = 0, y = 0, blur = 0, spread = 0] = shadow.replace(/rgba?\\([^)]*\\)/, '').match(/-?[0-9.]+px/g).map(parseFloat);
        out.top = Math.max(out.top, spread + blur - y);
        out.bottom = Math.max(out.bottom, spread + blur + y);
        out.left = Math.max(out.left, spread + blur - x);
        out.right = Math.max(out.right, spread + blur + x);
      }
    }
    return out;
  };
  const grown = (el) => {
    const r = el.getBoundingClientRect();
    const g = reach(el);
    return { left: r.left - g.left, top: r.top - g.top, right: r.right + g.right, bottom: r.bottom + g.bottom };
  };
  // The part of an element in which its content is drawn: inside its
  // border, and left of and above its scroll bars.
  const inner = (el) => {
    const r = el.getBoundingClientRect();
    const left = r.left + el.clientLeft;
    const top = r.top + el.clientTop;
    return { left, top, right: left + el.clientWidth, bottom: top + el.clientHeight };
  };
  const clips = (el) => {
    const s = getComputedStyle(el);
    return s.overflowX !== 'visible' || s.overflowY !== 'visible' || /strict|content|paint/.test(s.contain);
  };
  const box = (b) => [b.left, b.top, b.right, b.bottom].map((v) => v.toFixed(1)).join(',');
  const slack = 0.5;
  const outside = (b, limit) =>
    b.left < limit.left - slack || b.top < limit.top - slack || b.right > limit.right + slack || b.bottom > limit.bottom + slack;
`;

// The focused element's outline and shadows must lie inside every ancestor
// that clips what it holds, and inside the window, at every frame from the
// moment the focus arrives until the ring's transitions have ended: the
// press effect's transition of all properties animates the outline too.
export function focusRingFaults(page) {
  return page.asyncScript(`${HELPERS}
    const done = arguments[arguments.length - 1];
    const el = document.activeElement;
    if (!el || el === document.body) return done([]);
    const widest = { left: Infinity, top: Infinity, right: -Infinity, bottom: -Infinity };
    let drawn = '';
    let frames = 0;
    const judge = () => {
      const faults = [];
      const view = { left: 0, top: 0, right: innerWidth, bottom: innerHeight };
      const at = ' at ' + box(el.getBoundingClientRect()) + ' (' + drawn + ') reaches ' + box(widest);
      if (outside(widest, view)) faults.push('the ring of ' + name(el) + at + ' and leaves the window');
      for (let up = el.parentElement; up; up = up.parentElement) {
        if (!clips(up)) continue;
        const limit = inner(up);
        if (outside(widest, limit)) faults.push('the ring of ' + name(el) + at + ' and is cut by ' + name(up) + ' at ' + box(limit));
      }
      done(faults);
    };
    const sample = () => {
      const ring = grown(el);
      for (const side of ['left', 'top']) {
        if (ring[side] < widest[side]) widest[side] = ring[side];
      }
      for (const side of ['right', 'bottom']) {
        if (ring[side] > widest[side]) widest[side] = ring[side];
      }
      const s = getComputedStyle(el);
      drawn = 'outline ' + s.outlineStyle + ' ' + s.outlineWidth + ' at ' + s.outlineOffset + ', transform ' + s.transform;
      frames += 1;
      const moving = el.getAnimations().some((a) => a.playState === 'running');
      if (moving && frames < 60) requestAnimationFrame(sample);
      else judge();
    };
    sample();`);
}

// A column that scrolls keeps its scroll bar in a gutter of its own: the bar
// takes room beside the content instead of lying over it, and what the
// column holds, shadows included, stays left of the bar.
export function scrollGutterFaults(page) {
  return page.script(`${HELPERS}
    const faults = [];
    for (const el of document.querySelectorAll('#root *')) {
      if (el.tagName === 'TEXTAREA' || !el.getClientRects().length) continue;
      const s = getComputedStyle(el);
      if (!['auto', 'scroll'].includes(s.overflowY) || el.scrollHeight <= el.clientHeight) continue;
      const bar = el.offsetWidth - el.clientWidth - parseFloat(s.borderLeftWidth) - parseFloat(s.borderRightWidth);
      if (bar < 1) {
        faults.push(name(el) + ' scrolls with a bar that lies over its content');
        continue;
      }
      const limit = inner(el);
      for (const child of el.children) {
        if (!child.getClientRects().length) continue;
        const b = grown(child);
        if (b.right > limit.right + slack || b.left < limit.left - slack) {
          faults.push(name(child) + ' (' + box(b) + ') runs into the scroll bar or the edge of ' + name(el) + ' (' + box(limit) + ')');
        }
      }
    }
    return faults;`);
}

// On a chosen voice drawn as its initial, the check must not cover the
// letter's ink: the letter's ink box is taken from the font's own metrics
// at the baseline of the drawn line.
export function initialMarkFaults(page) {
  return page.script(`${HELPERS}
    const faults = [];
    for (const mark of document.querySelectorAll('[data-testid="voice-mark"]')) {
      const letter = mark.parentElement.querySelector('[aria-label]');
      if (!letter || letter.tagName === 'IMG') continue;
      const text = letter.firstChild;
      const range = document.createRange();
      range.selectNodeContents(text);
      const line = range.getBoundingClientRect();
      const s = getComputedStyle(letter);
      const context = document.createElement('canvas').getContext('2d');
      context.font = s.font;
      const m = context.measureText(text.textContent);
      // The line's content box is centred on the font's ascent and descent.
      const baseline = line.top + (line.height - (m.fontBoundingBoxAscent + m.fontBoundingBoxDescent)) / 2 + m.fontBoundingBoxAscent;
      const ink = {
        left: line.left - m.actualBoundingBoxLeft,
        right: line.left + m.actualBoundingBoxRight,
        top: baseline - m.actualBoundingBoxAscent,
        bottom: baseline + m.actualBoundingBoxDescent,
      };
      const check = mark.closest('button').querySelector('[data-icon="check_circle"]').getBoundingClientRect();
      const apart = check.right <= ink.left || check.left >= ink.right || check.bottom <= ink.top || check.top >= ink.bottom;
      if (!apart) faults.push('the check of ' + name(mark.closest('button')) + ' (' + box(check) + ') covers its letter (' + box(ink) + ')');
    }
    return faults;`);
}

// Monospace text is shown as its characters, one by one: no ligature.
export function monospaceLigatureFaults(page) {
  return page.script(`${HELPERS}
    const faults = [];
    for (const el of document.querySelectorAll('#root *')) {
      if (!el.getClientRects().length) continue;
      const s = getComputedStyle(el);
      if (!/monospace/.test(s.fontFamily)) continue;
      const hasText = [...el.childNodes].some((n) => n.nodeType === Node.TEXT_NODE && n.textContent.trim()) || el.tagName === 'INPUT';
      if (!hasText) continue;
      const features = s.fontFeatureSettings;
      if (s.fontVariantLigatures !== 'none') {
        faults.push(name(el) + ' is monospace with font-variant-ligatures ' + s.fontVariantLigatures);
      } else if (/"(liga|clig|dlig)"(?! 0)/.test(features)) {
        faults.push(name(el) + ' is monospace with font-feature-settings ' + features);
      }
    }
    return faults;`);
}
