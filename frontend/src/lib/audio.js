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

/** True when `bytes` begin with the header of the engine's own format. */
function isEngineWavHeader(bytes) {
  if (bytes.length < WAV_HEADER_BYTES) return false;
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  return (
    tagAt(view, 0, 'RIFF') &&
    tagAt(view, 8, 'WAVE') &&
    tagAt(view, 12, 'fmt ') &&
    view.getUint32(16, true) === 16 &&
    view.getUint16(20, true) === 1 &&
    view.getUint16(22, true) === 1 &&
    view.getUint32(24, true) === WAV_SAMPLE_RATE &&
    view.getUint16(34, true) === 16 &&
    tagAt(view, 36, 'data')
  );
}

/**
 * The number of samples of a WAV file in the engine's own format, or null
 * for any other file. The data chunk runs to the end of the file, as the
 * engine writes it (and as the back end counts the duration).
 */
export function engineWavSampleCount(bytes) {
  return isEngineWavHeader(bytes) ? Math.floor((bytes.length - WAV_HEADER_BYTES) / 2) : null;
}

/**
 * Writes the file's 16-bit samples into `out` as numbers from -1 to 1, in
 * order, each read before its number is written (the file may lie within
 * `out` itself, at its end).
 */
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

// The characters of Base64 that hold the whole header.
const HEADER_CHARS = 60;

/**
 * The engine's own recording, as plain Base64, decoded straight into a new
 * AudioBuffer, or null for anything else. The buffer's channel is where the
 * file is decoded to: its bytes go at the end of the channel, and each
 * sample is read before its number is written, over bytes that no later
 * sample needs (sample i lies at or after the place of number i). A
 * separate copy of the file, tens of megabytes for a long recording, costs
 * more to set up than the decoding itself.
 */
function decodeEngineWavInPlace(text) {
  if (!LITTLE_ENDIAN || typeof Uint8Array.prototype.setFromBase64 !== 'function') return null;
  if (text.length % 4 !== 0 || text.length < HEADER_CHARS) return null;
  const padding = text.endsWith('==') ? 2 : text.endsWith('=') ? 1 : 0;
  const size = (text.length / 4) * 3 - padding;
  const count = (size - WAV_HEADER_BYTES) / 2;
  // Fewer samples leave no room for the file within the channel.
  if (!Number.isInteger(count) || 2 * count < WAV_HEADER_BYTES) return null;
  let header;
  try {
    header = Uint8Array.fromBase64(text.slice(0, HEADER_CHARS));
  } catch {
    return null;
  }
  if (!isEngineWavHeader(header)) return null;
  const buffer = new AudioBuffer({ length: count, numberOfChannels: 1, sampleRate: WAV_SAMPLE_RATE });
  const out = buffer.getChannelData(0);
  const at = out.byteOffset + out.byteLength - size;
  const file = new Uint8Array(out.buffer, at, size);
  let decoded;
  try {
    decoded = file.setFromBase64(text);
  } catch {
    return null;
  }
  // White space or other marks: not plain Base64 after all.
  if (decoded.read !== text.length || decoded.written !== size) return null;
  readEngineWavSamples(file, out);
  return buffer;
}

/**
 * Decodes the Base64 text of a WAV file. The engine's own recordings become
 * an AudioBuffer straight from their samples; the web view's decoder, in an
 * audio context made for this one decoding, resamples through the media
 * framework and takes seconds for long recordings, so it serves only other
 * files (and an empty recording, which no AudioBuffer can hold).
 */
export async function decodeAudio(base64) {
  const direct = decodeEngineWavInPlace(base64);
  if (direct) return direct;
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
