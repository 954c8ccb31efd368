// A minimal W3C WebDriver client over Node's fetch: just what the end-to-end
// tests use.

export class WebDriverError extends Error {
  constructor(error, message) {
    super(`${error}: ${message}`);
    this.error = error;
  }
}

export class WebDriver {
  constructor(baseUrl) {
    this.baseUrl = baseUrl.replace(/\/$/, "");
    this.sessionId = null;
    this.timeoutMs = 120000;
  }

  async request(method, path, body) {
    // A command that hangs fails within a bounded time rather than after the
    // HTTP client's five-minute header timeout.
    const response = await fetch(this.baseUrl + path, {
      method,
      signal: AbortSignal.timeout(this.timeoutMs),
      headers: body === undefined ? {} : { "Content-Type": "application/json; charset=utf-8" },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const text = await response.text();
    let payload;
    try {
      payload = JSON.parse(text);
    } catch {
      throw new WebDriverError("invalid response", `${response.status} ${text}`);
    }
    const value = payload.value;
    if (!response.ok) {
      throw new WebDriverError(value?.error ?? `HTTP ${response.status}`, value?.message ?? text);
    }
    return value;
  }

  session(path) {
    if (!this.sessionId) throw new Error("no session");
    return `/session/${this.sessionId}${path}`;
  }

  async status() {
    return this.request("GET", "/status");
  }

  async newSession(alwaysMatch) {
    const value = await this.request("POST", "/session", { capabilities: { alwaysMatch } });
    this.sessionId = value.sessionId;
    return value;
  }

  async deleteSession() {
    if (!this.sessionId) return;
    try {
      await this.request("DELETE", this.session(""));
    } finally {
      this.sessionId = null;
    }
  }

  title() { return this.request("GET", this.session("/title")); }
  currentUrl() { return this.request("GET", this.session("/url")); }
  windowRect() { return this.request("GET", this.session("/window/rect")); }
  setWindowRect(rect) { return this.request("POST", this.session("/window/rect"), rect); }
  closeWindow() { return this.request("DELETE", this.session("/window")); }
  // Reloads the page and returns once the new one has loaded.
  refresh() { return this.request("POST", this.session("/refresh"), {}); }

  executeScript(script, args = []) {
    return this.request("POST", this.session("/execute/sync"), { script, args });
  }

  // The script's last argument is the callback that ends it.
  executeAsyncScript(script, args = []) {
    return this.request("POST", this.session("/execute/async"), { script, args });
  }

  async setScriptTimeout(ms) {
    return this.request("POST", this.session("/timeouts"), { script: ms });
  }
}
