/** Standard Base64 to bytes, by the web view's decoder (white space is ignored). */
export function base64ToBytes(text) {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i += 1) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

/** Decodes the Base64 text of a WAV file in an audio context made for this one decoding. */
export async function decodeAudio(base64) {
  const bytes = base64ToBytes(base64);
  const context = new AudioContext();
  try {
    return await context.decodeAudioData(bytes.buffer);
  } finally {
    // A context holds an output device; this one is never used again.
    context.close().catch(() => {});
  }
}

/** Starts a new source for `buffer` on `context`, `offset` seconds in. */
export function startSource(context, buffer, offset, onEnded) {
  const source = context.createBufferSource();
  source.buffer = buffer;
  source.connect(context.destination);
  source.onended = () => onEnded(source);
  source.start(0, offset);
  return source;
}

export function stopQuietly(source) {
  try {
    source.onended = null;
    source.stop();
  } catch {
    // Stopping a source that already ended raises; there is nothing to undo.
  }
}
