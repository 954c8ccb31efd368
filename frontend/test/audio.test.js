import { afterEach, describe, expect, it, vi } from 'vitest';
import { base64ToBytes, decodeAudio, engineWavSampleCount, readEngineWavSamples } from '../src/lib/audio.js';

function engineWavSamples(bytes) {
  const count = engineWavSampleCount(bytes);
  return count === null ? null : readEngineWavSamples(bytes, new Float32Array(count));
}

// A WAV file as the engine writes it, with `samples` as its 16-bit data.
function engineWav(samples, { rate = 24000, channels = 1, bits = 16, format = 1 } = {}) {
  const bytes = Buffer.alloc(44 + samples.length * 2);
  bytes.write('RIFF', 0);
  bytes.writeUInt32LE(36 + samples.length * 2, 4);
  bytes.write('WAVEfmt ', 8);
  bytes.writeUInt32LE(16, 16);
  bytes.writeUInt16LE(format, 20);
  bytes.writeUInt16LE(channels, 22);
  bytes.writeUInt32LE(rate, 24);
  bytes.writeUInt32LE(rate * channels * 2, 28);
  bytes.writeUInt16LE(channels * 2, 32);
  bytes.writeUInt16LE(bits, 34);
  bytes.write('data', 36);
  bytes.writeUInt32LE(samples.length * 2, 40);
  samples.forEach((s, i) => bytes.writeInt16LE(s, 44 + 2 * i));
  return new Uint8Array(bytes);
}

describe('the engine\'s WAV samples', () => {
  it('reads 16-bit samples as numbers from -1 to 1', () => {
    const samples = engineWavSamples(engineWav([0, 16384, -16384, 32767, -32768]));
    expect([...samples]).toEqual([0, 0.5, -0.5, 32767 / 32768, -1]);
  });

  it('reads samples from bytes that start at an odd place in their buffer', () => {
    const wav = engineWav([1000, -1000]);
    const shifted = new Uint8Array(wav.length + 1);
    shifted.set(wav, 1);
    expect([...engineWavSamples(shifted.subarray(1))]).toEqual([1000 / 32768, -1000 / 32768]);
  });

  it('drops a last odd byte, as the back end counts the duration', () => {
    const wav = engineWav([8192, 8192]);
    const longer = new Uint8Array(wav.length + 1);
    longer.set(wav);
    expect(engineWavSamples(longer)).toHaveLength(2);
  });

  it('reads an empty recording as no samples', () => {
    expect(engineWavSamples(engineWav([]))).toHaveLength(0);
  });

  it.each([
    ['another sample rate', engineWav([1], { rate: 44100 })],
    ['two channels', engineWav([1, 2], { channels: 2 })],
    ['8-bit samples', engineWav([1], { bits: 8 })],
    ['floating-point samples', engineWav([1], { format: 3 })],
    ['a header cut short', engineWav([]).subarray(0, 40)],
    ['no RIFF tag', new Uint8Array(64)],
  ])('leaves %s to the web view\'s decoder', (_, bytes) => {
    expect(engineWavSamples(bytes)).toBeNull();
  });
});

describe('Base64 to bytes', () => {
  afterEach(() => vi.unstubAllGlobals());

  it.each([
    ['', []],
    ['AA==', [0]],
    ['/+8=', [255, 239]],
    ['SGk= ', [72, 105]],
  ])('decodes %j with the web view\'s decoder or without it', (text, bytes) => {
    expect([...base64ToBytes(text)]).toEqual(bytes);
    vi.stubGlobal('Uint8Array', Object.assign(class extends Uint8Array {}, { fromBase64: undefined }));
    expect([...base64ToBytes(text)]).toEqual(bytes);
  });
});

// The web view's decoder as the Base64 proposal has it, over Node's: a
// standard alphabet, white space skipped, and a write into an array that
// stops where the array ends.
function setFromBase64(text) {
  const clean = text.replace(/[\t\n\f\r ]/g, '');
  if (!/^[A-Za-z0-9+/]*={0,2}$/.test(clean) || clean.length % 4 === 1) throw new SyntaxError('bad Base64');
  const bytes = Buffer.from(clean, 'base64');
  const written = Math.min(bytes.length, this.length);
  this.set(bytes.subarray(0, written));
  return { read: written === bytes.length ? text.length : Math.floor((written / 3) * 4), written };
}

class FakeAudioBuffer {
  constructor({ length, numberOfChannels, sampleRate }) {
    Object.assign(this, { length, numberOfChannels, sampleRate, channel: new Float32Array(length) });
  }

  getChannelData() {
    return this.channel;
  }
}

describe('decoding a recording', () => {
  afterEach(() => {
    vi.unstubAllGlobals();
    delete Uint8Array.prototype.setFromBase64;
  });

  // Every value, the extremes among them, in an order that shows a sample
  // read after its place was written over.
  const samples = Array.from({ length: 4099 }, (_, i) => ((i * 7919) % 65536) - 32768);
  samples[5] = 32767;

  const wav = (list) => Buffer.from(engineWav(list)).toString('base64');
  it.each([
    ['plain Base64', samples, wav(samples), true, true],
    ['Base64 with white space', samples, wav(samples).replace(/(.{76})/g, '$1\n'), true, false],
    ['a recording too short to decode within its buffer', samples.slice(0, 21), wav(samples.slice(0, 21)), true, false],
    ['a web view without a decoder that writes into an array', samples, wav(samples), false, false],
  ])('reads the same samples from %s', async (_, expected, text, canWrite, inPlace) => {
    vi.stubGlobal('AudioBuffer', FakeAudioBuffer);
    const decodedWhole = [];
    const fromBase64 = (t) => {
      if (t.length > 60) decodedWhole.push(t.length);
      return new Uint8Array(Buffer.from(t, 'base64'));
    };
    vi.stubGlobal('Uint8Array', Object.assign(class extends Uint8Array {}, { fromBase64 }));
    if (canWrite) Uint8Array.prototype.setFromBase64 = setFromBase64;
    const buffer = await decodeAudio(text);
    expect(decodedWhole).toHaveLength(inPlace ? 0 : 1);
    expect(buffer.sampleRate).toBe(24000);
    expect([...buffer.getChannelData(0)]).toEqual(expected.map((sample) => Math.fround(sample / 32768)));
  });
});
