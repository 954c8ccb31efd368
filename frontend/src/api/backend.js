// Every call from the page to the desktop program goes through this module.
// The desktop shell places `window.vontaBridge` in the page before any script
// runs; its `invoke` fulfils with the decoded JSON answer and rejects with the
// command's error text.

/**
 * Hands a command to the shell's bridge. Declared async so that a missing
 * bridge rejects like any failed command instead of throwing at the caller.
 */
export async function invoke(command, args = {}, options) {
  return window.vontaBridge.invoke(command, args, options);
}

/**
 * The clipboard's text, read by the desktop shell as its own text fields read
 * it (the web view's own reading misses the forms that many programs offer);
 * null when the clipboard holds no text.
 */
export async function readClipboardText() {
  return window.vontaBridge.readClipboardText();
}

function frozenOptions(options) {
  if (options !== null && typeof options === 'object') Object.freeze(options);
  return options;
}

/** The native folder or file picker; answers a path, or null when cancelled. */
export function openDialog(options = {}) {
  return invoke('plugin:dialog|open', { options: frozenOptions(options) });
}

/** The native save dialog; answers a path, or null when cancelled. */
export function saveDialog(options = {}) {
  return invoke('plugin:dialog|save', { options: frozenOptions(options) });
}

export function initTts() {
  return invoke('init_tts', {});
}

/** Answers `{ audio_base64, duration_secs }`. */
export function generateSpeech(text, voice, speed) {
  return invoke('generate_speech', { text, voice, speed });
}

export function saveAudio(audioBase64, outputPath) {
  return invoke('save_audio', { audioBase64, outputPath });
}

export const WAV_FILTERS = [{ name: 'WAV Audio', extensions: ['wav'] }];

/**
 * Save dialog for a WAV file, then `save_audio`. Answers true when a file was
 * written and false when the user cancelled; failures reject.
 */
export async function downloadWav(audioBase64, defaultPath) {
  const path = await saveDialog({ defaultPath, filters: WAV_FILTERS });
  if (typeof path !== 'string') return false;
  await saveAudio(audioBase64, path);
  return true;
}
