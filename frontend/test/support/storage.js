// A local storage like the web view's: text values under text keys, with a
// quota counted over keys plus values. A write past the quota throws the
// browser's QuotaExceededError and changes nothing.

export function quotaError() {
  const error = new Error('The quota has been exceeded.');
  error.name = 'QuotaExceededError';
  error.code = 22;
  return error;
}

export class FakeStorage {
  constructor({ quota = Infinity, refuse = null } = {}) {
    this.map = new Map();
    this.quota = quota;
    this.refuse = refuse;
    this.writes = 0;
  }

  usedWith(key, value) {
    let used = 0;
    for (const [k, v] of this.map) if (k !== key) used += k.length + v.length;
    return used + key.length + value.length;
  }

  getItem(key) {
    return this.map.has(key) ? this.map.get(key) : null;
  }

  setItem(key, value) {
    const text = String(value);
    if (this.refuse) throw this.refuse();
    if (this.usedWith(key, text) > this.quota) throw quotaError();
    this.writes += 1;
    this.map.set(key, text);
  }

  removeItem(key) {
    this.map.delete(key);
  }
}
