// From the Base64 text of a WAV file to an AudioBuffer, and the few calls on
// buffer sources that both players make.

// The one format the engine writes: a 44-byte header, then 16-bit mono PCM
// at 24 kHz.
export const WAV_HEADER_BYTES = 44;
export const WAV_SAMPLE_RATE = 24000;

const LITTLE_ENDIAN = new Uint8Array(new Uint16Array([1]).buffer)[0] === 1;

function fallbackBase64ToBytes(text) {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i += 1) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

/**
 * Standard Base64 to bytes, by the web view's decoder (white space is
 * ignored). `Uint8Array.fromBase64` decodes in one native call; `atob` and a
 * loop over every character stand in where it is missing.
 */
export function base64ToBytes(text) {
  if (typeof Uint8Array.fromBase64 === 'function') return Uint8Array.fromBase64(text);
  return fallbackBase64ToBytes(text);
}

function tagAt(view, at, tag) {
  for (let i = 0; i < 4; i += 1) {
    if (view.getUint8(at + i) !== tag.charCodeAt(i)) return false;
  }
  return true;
}

/**
 * The number of samples of a WAV file in the engine's own format, or null
 * for any other file. The data chunk runs to the end of the file, as the
 * engine writes it (and as the back end counts the duration).
 */
export function engineWavSampleCount(bytes) {
  if (bytes.length < WAV_HEADER_BYTES) return null;
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const ours =
    tagAt(view, 0, 'RIFF') &&
    tagAt(view, 8, 'WAVE') &&
    tagAt(view, 12, 'fmt ') &&
    view.getUint32(16, true) === 16 &&
    view.getUint16(20, true) === 1 &&
    view.getUint16(22, true) === 1 &&
    view.getUint32(24, true) === WAV_SAMPLE_RATE &&
    view.getUint16(34, true) === 16 &&
    tagAt(view, 36, 'data');
  return ours ? Math.floor((bytes.length - WAV_HEADER_BYTES) / 2) : null;
}

/** Writes the file's 16-bit samples into `out` as numbers from -1 to 1. */
export function readEngineWavSamples(bytes, out) {
  const count = out.length;
  const start = bytes.byteOffset + WAV_HEADER_BYTES;
  const scale = 1 / 32768;
  if (LITTLE_ENDIAN && start % 2 === 0) {
    const pcm = new Int16Array(bytes.buffer, start, count);
    for (let i = 0; i < count; i += 1) out[i] = pcm[i] * scale;
  } else {
    const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    for (let i = 0; i < count; i += 1) out[i] = view.getInt16(WAV_HEADER_BYTES + 2 * i, true) * scale;
  }
  return out;
}

/**
 * Decodes the Base64 text of a WAV file. The engine's own recordings become
 * an AudioBuffer straight from their samples; the web view's decoder, in an
 * audio context made for this one decoding, resamples through the media
 * framework and takes seconds for long recordings, so it serves only other
 * files (and an empty recording, which no AudioBuffer can hold).
 */
export async function decodeAudio(base64) {
  const bytes = base64ToBytes(base64);
  const count = engineWavSampleCount(bytes);
  if (count) {
    // Straight into the buffer's own channel, with no copy in between.
    const buffer = new AudioBuffer({ length: count, numberOfChannels: 1, sampleRate: WAV_SAMPLE_RATE });
    readEngineWavSamples(bytes, buffer.getChannelData(0));
    return buffer;
  }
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
