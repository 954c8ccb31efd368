// Starts the desktop program under WebKitWebDriver for a test, in a folder of
// its own: a copy of the program (so that a models folder can be put beside
// it or not), an empty working folder and HOME / XDG folders inside, so that
// the page's local storage belongs to the test alone.
import { execFile, spawn } from "node:child_process";
import { existsSync, rmSync } from "node:fs";
import { chmod, copyFile, mkdir, mkdtemp, readdir, readFile, readlink, rm, symlink, writeFile } from "node:fs/promises";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";
import { WebDriver } from "./webdriver.mjs";

const here = dirname(fileURLToPath(import.meta.url));
export const sourceDir = resolve(here, "../../..");
export const buildDir = resolve(process.env.VONTA_BUILD_DIR ?? join(sourceDir, "build"));
export const programPath = join(buildDir, "vonta-desktop");
export const testModelsDir = join(buildDir, "test-models");

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const run = promisify(execFile);

function freePort() {
  return new Promise((resolvePort, reject) => {
    const server = createServer();
    server.unref();
    server.on("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolvePort(port));
    });
  });
}

// Every folder made here goes when the test file's process ends, so that a
// stopped program's folder can still serve a second start on the same data.
const madeFolders = new Set();
process.once("exit", () => {
  for (const root of madeFolders) rmSync(root, { recursive: true, force: true });
});

// A temp folder for one program run; pass it to startApp again to start a
// fresh program on the same data (local storage). With models "present" the
// models folder links the stand-ins of `modelsFrom` (the tests' own by default).
export async function makeAppFolder({ models = "absent", root, modelsFrom = testModelsDir } = {}) {
  if (!root) {
    root = await mkdtemp(join(tmpdir(), "vonta-e2e-"));
    madeFolders.add(root);
  }
  const bin = join(root, "bin");
  const work = join(root, "work");
  await mkdir(bin, { recursive: true });
  await mkdir(work, { recursive: true });
  await copyFile(programPath, join(bin, "vonta-desktop"));
  await chmod(join(bin, "vonta-desktop"), 0o755);
  const modelFolder = join(bin, "models");
  await rm(modelFolder, { recursive: true, force: true });
  if (models === "present") {
    await mkdir(modelFolder);
    for (const name of ["kitten_tts_nano_v0_8.onnx", "voices.npz"]) {
      await symlink(join(modelsFrom, name), join(modelFolder, name));
    }
  }
  return { root, bin, work, modelFolder };
}

// Runs the program through a small launcher that records its exit status,
// since the driver, not the test, is the program's parent.
async function writeLauncher(folder, env) {
  const launcher = join(folder.root, "launch.sh");
  const statusFile = join(folder.root, `status-${Date.now()}`);
  const quote = (s) => `'${String(s).replace(/'/g, `'\\''`)}'`;
  const exports = Object.entries(env)
    .map(([k, v]) => `export ${k}=${quote(v)}`)
    .join("\n");
  await writeFile(
    launcher,
    `#!/bin/sh\n${exports}\ncd ${quote(folder.work)} || exit 99\n` +
      `${quote(join(folder.bin, "vonta-desktop"))} 2>>${quote(join(folder.root, "stderr.txt"))}\n` +
      // Builtins only: the test may give the program a PATH of its own.
      `echo $? > ${quote(statusFile)}\n`,
  );
  await chmod(launcher, 0o755);
  return { launcher, statusFile };
}

// Removes a folder that makeAppFolder made, before the process ends.
export async function removeAppFolder(folder) {
  await rm(folder.root, { recursive: true, force: true });
  madeFolders.delete(folder.root);
}

// A process as /proc tells it: {pid, parent, state, argv}; null once gone.
// A zombie ("Z") has ended, though its entry stays until it is reaped.
export async function processInfo(pid) {
  try {
    const stat = await readFile(`/proc/${pid}/stat`, "utf8");
    // The name in parentheses may hold blanks; the fields after it do not.
    const [state, parent] = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
    const cmdline = await readFile(`/proc/${pid}/cmdline`, "utf8").catch(() => "");
    return { pid, parent: Number(parent), state, argv: cmdline.split("\0").filter(Boolean) };
  } catch {
    return null;
  }
}

// The files that a process holds open, as the paths they name.
export async function openFiles(pid) {
  const names = await readdir(`/proc/${pid}/fd`).catch(() => []);
  return (await Promise.all(names.map((fd) => readlink(`/proc/${pid}/fd/${fd}`).catch(() => "")))).filter(Boolean);
}

export const hasEnded = (info) => info === null || info.state === "Z" || info.state === "X";

// Every live process of the system, as processInfo tells it.
export async function allProcesses() {
  const pids = (await readdir("/proc")).filter((name) => /^\d+$/.test(name)).map(Number);
  return (await Promise.all(pids.map(processInfo))).filter((info) => !hasEnded(info));
}

export class App {
  constructor(folder, driverProcess, driver, statusFile) {
    this.folder = folder;
    this.driverProcess = driverProcess;
    this.driver = driver;
    this.statusFile = statusFile;
  }

  // Calls the page's bridge: {settled: "fulfilled", value} or
  // {settled: "rejected", reason, type} with the rejection as it came.
  async invoke(command, args = {}) {
    return this.driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       window.vontaBridge.invoke(arguments[0], arguments[1]).then(
         (value) => done({ settled: "fulfilled", value: value === undefined ? null : value }),
         (reason) => done({ settled: "rejected", reason, type: typeof reason }));`,
      [command, args],
    );
  }

  // The X server's own copy of the window, as 8-bit RGB. The driver's
  // screenshot waits for a fresh frame of the web view, which under Xvfb at
  // times never comes; the tests run one program at a time, so the newest
  // window is the one on top.
  async screenshot(path) {
    const { x, y, width, height } = await this.driver.windowRect();
    await run("import", ["-window", "root", "-crop", `${width}x${height}+${x}+${y}`, "+repage", `PNG24:${path}`]);
    return path;
  }

  // Closes the window and waits for the program's exit status; fails when
  // the program is still running after `timeoutMs`.
  async closeAndWait(timeoutMs = 30000) {
    try {
      await this.driver.closeWindow();
    } catch {
      // The session may end with its only window; the status tells.
    }
    const end = Date.now() + timeoutMs;
    for (;;) {
      if (Date.now() > end) throw new Error(`the program did not end within ${timeoutMs} ms of closing its window`);
      // The launcher writes the status with one `echo`: wait for its line end.
      if (existsSync(this.statusFile)) {
        const text = await readFile(this.statusFile, "utf8");
        if (text.endsWith("\n")) return Number(text.trim());
      }
      await sleep(50);
    }
  }

  // The program's process id: the one process that runs this folder's copy
  // of it.
  async pid() {
    const path = join(this.folder.bin, "vonta-desktop");
    const found = (await allProcesses()).filter((p) => p.argv[0] === path);
    if (found.length !== 1) throw new Error(`${found.length} processes run ${path}`);
    return found[0].pid;
  }

  // What the program wrote to its standard error.
  async stderr() {
    return readFile(join(this.folder.root, "stderr.txt"), "utf8").catch(() => "");
  }

  // Ends the session and the driver. The folder stays (for a second start on
  // the same data) until the test file's process ends.
  async stop() {
    await this.driver.deleteSession().catch(() => {});
    this.driverProcess.kill("SIGTERM");
    await new Promise((r) => (this.driverProcess.exitCode !== null ? r() : this.driverProcess.once("exit", r)));
  }
}

export async function startApp({ models = "absent", modelsFrom, folder, env = {} } = {}) {
  folder ??= await makeAppFolder({ models, modelsFrom });
  const home = join(folder.root, "home");
  const { launcher, statusFile } = await writeLauncher(folder, {
    HOME: home,
    XDG_DATA_HOME: join(home, "data"),
    XDG_CACHE_HOME: join(home, "cache"),
    XDG_CONFIG_HOME: join(home, "config"),
    ...env,
  });
  const port = await freePort();
  const driverProcess = spawn("WebKitWebDriver", [`--port=${port}`], { stdio: ["ignore", "ignore", "inherit"] });
  const driver = new WebDriver(`http://127.0.0.1:${port}`);
  const end = Date.now() + 30000;
  for (;;) {
    if (driverProcess.exitCode !== null) throw new Error("WebKitWebDriver ended at start");
    if (Date.now() > end) throw new Error("WebKitWebDriver did not become ready");
    try {
      if ((await driver.status()).ready) break;
    } catch {
      // not listening yet
    }
    await sleep(50);
  }
  await driver.newSession({ "webkitgtk:browserOptions": { binary: launcher, args: [] } });
  await driver.setScriptTimeout(60000);
  // The page's own script runs after the document is parsed; wait for it.
  await driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     if (document.readyState === "complete") done(); else addEventListener("load", () => done());`,
  );
  return new App(folder, driverProcess, driver, statusFile);
}
