"""End-to-end checks of the Windows programs under Wine.

usage: e2e_windows.py BUILD_DIR

Runs inspect.exe and vonta-invoke.exe (built in BUILD_DIR) with the stand-in
model in BUILD_DIR/test-models, Microsoft's onnxruntime.dll, and a recording
stand-in for eSpeak NG installed in the Wine prefix (WINEPREFIX) under
"C:\\Program Files\\eSpeak NG". Prints one line per check and a closing
"windows-e2e: N passed, M failed"; exits non-zero when any check fails.
"""
import base64
import json
import os
import shutil
import subprocess
import sys
import tempfile

BUILD = os.path.abspath(sys.argv[1])
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
PREFIX = os.environ["WINEPREFIX"]
DRIVE_C = os.path.join(PREFIX, "drive_c")
FIXED = os.path.join(DRIVE_C, "Program Files", "eSpeak NG")
FIXED_X86 = os.path.join(DRIVE_C, "Program Files (x86)", "eSpeak NG")
ORT_DLL = os.path.join(ROOT, "third_party", "onnxruntime", "win64", "onnxruntime.dll")
FAKE = os.path.join(BUILD, "tests", "windows", "vonta_fake_espeak.exe")
MODELS = os.path.join(BUILD, "test-models")

passed = 0
failed = 0


def win(path):
    """The Wine (drive Z:) form of a Unix path."""
    return "Z:" + path.replace("/", "\\")


def check(name, condition, detail=""):
    global passed, failed
    if condition:
        passed += 1
        print("ok   " + name)
    else:
        failed += 1
        print("FAIL " + name + ("\n     " + detail if detail else ""))


def wine(program, cwd, stdin_text="", env_extra=None):
    env = dict(os.environ)
    env.pop("ORT_DYLIB_PATH", None)
    env["WINEDEBUG"] = "-all"
    env.update(env_extra or {})
    run = subprocess.run(["wine", program], cwd=cwd, input=stdin_text.encode(), capture_output=True, env=env)
    return run.returncode, run.stdout.decode("utf-8", "replace"), run.stderr.decode("utf-8", "replace")


def invoke(app, cwd, calls, env_extra=None):
    lines = "".join(json.dumps(c) + "\n" for c in calls)
    code, out, err = wine(os.path.join(app, "vonta-invoke.exe"), cwd, lines, env_extra)
    answers = [json.loads(l) for l in out.replace("\r", "").splitlines() if l.strip()]
    return answers, err


def install(folder, fail_text=None):
    os.makedirs(folder, exist_ok=True)
    shutil.copy(FAKE, os.path.join(folder, "espeak-ng.exe"))
    if fail_text is not None:
        with open(os.path.join(folder, "fail.txt"), "w") as f:
            f.write(fail_text)


def uninstall(folder):
    shutil.rmtree(folder, ignore_errors=True)


def read_log(path):
    if not os.path.exists(path):
        return []
    with open(path, encoding="utf-8") as f:
        return [json.loads(l) for l in f if l.strip()]


def main():
    work = tempfile.mkdtemp(prefix="vonta-win-e2e-")
    try:
        run_all(work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
        uninstall(FIXED)
        uninstall(FIXED_X86)
    print("windows-e2e: %d passed, %d failed" % (passed, failed))
    sys.exit(1 if failed else 0)


def run_all(work):
    # Layout: work/app holds the program (and later its models folder),
    # work/run is the working folder, work/models is "../models" from there.
    app = os.path.join(work, "app")
    run = os.path.join(work, "run")
    os.makedirs(app)
    os.makedirs(run)
    shutil.copy(os.path.join(BUILD, "tests", "lib", "vonta-invoke.exe"), app)
    ort_env = {"ORT_DYLIB_PATH": win(ORT_DLL)}

    # --- init_tts: the model-folder search, Windows texts ------------------
    answers, _ = invoke(app, run, [{"cmd": "init_tts", "args": {}}], ort_env)
    app_win = win(app)
    check("init_tts without models lists the four candidates",
          answers == [{"err": "Models directory not found. Tried: %s\\models, %s\\models, ../models, models" % (app_win, app_win)}],
          repr(answers))

    # --- inspect.exe -----------------------------------------------------
    inspect_run = os.path.join(work, "inspect-run")
    os.makedirs(inspect_run)
    code, out, err = wine(os.path.join(BUILD, "inspect.exe"), inspect_run, env_extra=ort_env)
    check("inspect without a model exits 1", code == 1, "exit %d" % code)
    check("inspect names the missing model",
          err.replace("\r", "") == 'Error: Error { code: NoSuchFile, msg: "File at `../models/kitten_tts_nano_v0_8.onnx` does not exist" }\n',
          repr(err))
    os.makedirs(os.path.join(work, "models"))
    shutil.copy(os.path.join(MODELS, "kitten_tts_nano_v0_8.onnx"), os.path.join(work, "models"))
    code, out, err = wine(os.path.join(BUILD, "inspect.exe"), inspect_run, env_extra=ort_env)
    expected = (
        "=== MODEL INPUTS ===\n"
        '[0] name: "input_ids"  type: Tensor { ty: Int64, shape: [1, -1], dimension_symbols: SymbolicDimensions(["", ""]) }\n'
        '[1] name: "style"  type: Tensor { ty: Float32, shape: [1, 256], dimension_symbols: SymbolicDimensions(["", ""]) }\n'
        '[2] name: "speed"  type: Tensor { ty: Float32, shape: [1], dimension_symbols: SymbolicDimensions([""]) }\n'
        "\n=== MODEL OUTPUTS ===\n"
        '[0] name: "waveform"  type: Tensor { ty: Float32, shape: [1, -1], dimension_symbols: SymbolicDimensions(["", "num_samples"]) }\n'
    )
    check("inspect prints the stand-in model's report", code == 0 and out == expected,
          "exit %d\n%s\nstderr: %s" % (code, out, err))
    check("inspect writes plain line feeds", "\r" not in out, repr(out[:80]))
    # Unset, the variable is pointed at the build-time folder's library.
    code, unset_out, err = wine(os.path.join(BUILD, "inspect.exe"), inspect_run)
    check("inspect finds onnxruntime.dll in the build-time folder", code == 0 and unset_out == expected,
          "exit %d: %s" % (code, err))
    code, _, err = wine(os.path.join(BUILD, "inspect.exe"), inspect_run,
                        env_extra={"ORT_DYLIB_PATH": win(os.path.join(work, "absent", "onnxruntime.dll"))})
    check("inspect names an unusable library and fails",
          code != 0 and win(os.path.join(work, "absent", "onnxruntime.dll")) in err, "exit %d: %s" % (code, err))

    # "../models" holds the model (copied above) but no voices.npz.
    answers, _ = invoke(app, run, [{"cmd": "init_tts", "args": {}}], ort_env)
    check("init_tts names ../models\\voices.npz",
          answers == [{"err": "voices.npz not found at: ../models\\voices.npz"}], repr(answers))
    shutil.rmtree(os.path.join(work, "models"))

    # --- init_tts + generate_speech end to end -----------------------------
    os.makedirs(os.path.join(app, "models"))
    for name in ("kitten_tts_nano_v0_8.onnx", "voices.npz"):
        shutil.copy(os.path.join(MODELS, name), os.path.join(app, "models"))
    # With ORT_DYLIB_PATH unset the engine loads "onnxruntime.dll", taken
    # beside the program when one lies there.
    answers, _ = invoke(app, run, [{"cmd": "init_tts", "args": {}}])
    text = answers[0].get("err", "") if answers else ""
    check("without onnxruntime.dll anywhere init_tts fails naming it", "onnxruntime.dll" in text, repr(answers))
    shutil.copy(ORT_DLL, app)
    answers, _ = invoke(app, run, [{"cmd": "init_tts", "args": {}}])
    check("onnxruntime.dll beside the program is loaded", answers == [{"ok": "initialized"}], repr(answers))
    os.remove(os.path.join(app, "onnxruntime.dll"))
    install(FIXED)
    # Earlier in the bare-name search (the program's own folder) lies another
    # copy that must not be used while the fixed path has one.
    install(app, fail_text="the copy beside the program was used")
    log = os.path.join(work, "espeak-log.jsonl")
    env = dict(ort_env, VONTA_FAKE_ESPEAK_LOG=win(log))
    chunk = '-x "quoted" text with back\\slashes\\ and C:\\path\\ a trailing back slash\\.'
    speak = {"cmd": "generate_speech", "args": {"text": chunk, "voice": "Jasper", "speed": 1.0}}
    answers, err = invoke(app, run, [{"cmd": "init_tts", "args": {}}, speak, {"cmd": "init_tts", "args": {}}], env)
    check("init_tts builds the engine", len(answers) == 3 and answers[0] == {"ok": "initialized"}, repr(answers) + err)
    result = answers[1].get("ok") if len(answers) > 1 else None
    wav = base64.b64decode(result["audio_base64"]) if isinstance(result, dict) else b""
    check("generate_speech answers a WAV recording",
          wav[:4] == b"RIFF" and wav[8:12] == b"WAVE" and len(wav) > 44
          and abs(result["duration_secs"] - (len(wav) - 44) // 2 / 24000) < 1e-9,
          repr(answers[1:2])[:300])
    check("a second init_tts answers already_initialized", answers[2:] == [{"ok": "already_initialized"}], repr(answers[2:]))
    calls = read_log(log)
    check("eSpeak NG ran once, from the first fixed path",
          len(calls) == 1 and calls[0][0] == "C:\\Program Files\\eSpeak NG\\espeak-ng.exe", repr(calls))
    check("the chunk arrived whole after the end-of-options marker",
          len(calls) == 1 and calls[0][1:3] == ["--ipa", "-q"] and calls[0][-2:] == ["--", chunk], repr(calls))

    # Without the first fixed path: the (x86) one, then the search.
    uninstall(FIXED)
    install(FIXED_X86)
    os.remove(log)
    answers, _ = invoke(app, run, [{"cmd": "init_tts", "args": {}}, speak], env)
    calls = read_log(log)
    check("the second fixed path comes next",
          len(answers) == 2 and "ok" in answers[1] and len(calls) == 1
          and calls[0][0] == "C:\\Program Files (x86)\\eSpeak NG\\espeak-ng.exe", repr(calls) + repr(answers)[:200])
    uninstall(FIXED_X86)
    answers, _ = invoke(app, run, [{"cmd": "init_tts", "args": {}}, speak], env)
    check("then the bare name, found beside the program",
          answers[1:] == [{"err": "espeak-ng error: the copy beside the program was used"}], repr(answers))
    # Its standard error without the "\r\n" of its last line, cut to 4096
    # bytes; with nothing there, its exit status.
    for fail_text, expected in (
            ("no such voice\r\n", "espeak-ng error: no such voice"),
            ("", "espeak-ng error: exited with status 1"),
            ("w" * 100000, "espeak-ng error: " + "w" * (4096 - 17 - 3) + "\u2026")):
        with open(os.path.join(app, "fail.txt"), "w", newline="") as f:
            f.write(fail_text)
        answers, _ = invoke(app, run, [{"cmd": "init_tts", "args": {}}, speak], env)
        check("a failing eSpeak NG's text for %r" % fail_text[:20],
              answers[1:] == [{"err": expected}], repr(answers)[:300])
    os.remove(os.path.join(app, "espeak-ng.exe"))
    os.remove(os.path.join(app, "fail.txt"))
    # A copy in the working folder is not searched.
    install(run)
    answers, _ = invoke(app, run, [{"cmd": "init_tts", "args": {}}, speak], env)
    check("with no copy in the searched folders: program not found",
          answers[1:] == [{"err": "Failed to run espeak-ng: program not found"}], repr(answers))
    uninstall(os.path.join(run, "espeak-ng.exe"))

    # --- save_audio: the file and the system's message ---------------------
    target = os.path.join(work, "saved.wav")
    missing = os.path.join(work, "no-such-folder", "saved.wav")
    answers, _ = invoke(app, run, [
        {"cmd": "save_audio", "args": {"audioBase64": "UklGRg==", "outputPath": win(target)}},
        {"cmd": "save_audio", "args": {"audioBase64": "UklGRg==", "outputPath": win(missing)}},
    ])
    check("save_audio writes the decoded bytes",
          answers[:1] == [{"ok": None}] and open(target, "rb").read() == b"RIFF", repr(answers))
    text = answers[1].get("err", "") if len(answers) > 1 else ""
    check("a missing folder fails with the system's message and code",
          text.startswith("Failed to write file: ") and text.endswith(" (os error 3)")
          and not text[len("Failed to write file: "):-len(" (os error 3)")].endswith((" ", "\r", "\n", "\t"))
          and len(text) > len("Failed to write file:  (os error 3)"), repr(text))


main()
