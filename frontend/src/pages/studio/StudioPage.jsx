import { useEffect, useRef, useState } from 'react';
import Icon from '../../components/Icon.jsx';
import Card from '../../components/Card.jsx';
import CardHeader from '../../components/CardHeader.jsx';
import ErrorBanner from '../../components/ErrorBanner.jsx';
import PageHeader from '../../components/PageHeader.jsx';
import SecondaryButton from '../../components/SecondaryButton.jsx';
import SoftCircle from '../../components/SoftCircle.jsx';
import VoiceButton from '../../components/VoiceButton.jsx';
import Player from './Player.jsx';
import Portrait, { ChosenCheck } from './Portrait.jsx';
import TextCard from './TextCard.jsx';
import { downloadWav, generateSpeech, initTts, readClipboardText } from '../../api/backend.js';
import { decodeAudio } from '../../lib/audio.js';
import { errorText } from '../../lib/errors.js';
import { LIGHT_ORANGE, LIGHT_PURPLE } from '../../lib/glow.js';
import { makeEntryId } from '../../lib/ids.js';
import { progressPercent, seekTarget } from '../../lib/player.js';
import { useMounted } from '../../lib/useMounted.js';
import { usePlayback } from '../../lib/usePlayback.js';
import { appendHistoryEntry } from '../../lib/records.js';
import { VOICES } from '../../lib/voices.js';

export const SAMPLE_TEXT =
  'The quick brown fox jumps over the lazy dog. But in this digital age, the fox prefers to stream his adventures in 4K resolution while the dog blogs about sustainable bone burying practices.';
// The player's one track.
const RECORDING = 'recording';

function StatusLine({ engineReady, errorMessage }) {
  let dot = 'bg-yellow-400 animate-pulse';
  let label = 'Loading engine…';
  if (engineReady) {
    dot = 'bg-green-500';
    label = 'Engine ready';
  } else if (errorMessage) {
    dot = 'bg-red-500';
    label = 'Engine error';
  }
  return (
    <div className="flex items-center gap-2 text-sm text-text-muted">
      <span className={`w-2 h-2 rounded-full ${dot}`} />
      <span data-testid="engine-status">{label}</span>
    </div>
  );
}

export default function StudioPage({ defaultVoice = 'Jasper' }) {
  // The text itself lives in its card; the page keeps whether it is blank.
  const textCard = useRef(null);
  const [hasText, setHasText] = useState(SAMPLE_TEXT.trim() !== '');
  const [voice, setVoice] = useState(defaultVoice ?? 'Jasper');
  const [speed, setSpeed] = useState(1);
  const [stabilityBoost, setStabilityBoost] = useState(true);
  const [isGenerating, setIsGenerating] = useState(false);
  const [engineReady, setEngineReady] = useState(false);
  const [errorMessage, setErrorMessage] = useState(null);
  const [audioBase64, setAudioBase64] = useState(null);
  const [duration, setDuration] = useState(0);
  // Redraws on a new recording; the buffer itself lives in the player.
  const [hasAudio, setHasAudio] = useState(false);
  const playback = usePlayback();
  const { isPlaying, currentTime } = playback.view(RECORDING);
  const mounted = useMounted();

  useEffect(() => {
    initTts().then(
      () => mounted.current && setEngineReady(true),
      (error) => mounted.current && setErrorMessage(`Engine init failed: ${errorText(error)}`),
    );
  }, [mounted]);

  const onPlayPause = () => {
    if (!hasAudio) return;
    if (isPlaying) playback.pause(RECORDING);
    else playback.play(RECORDING, { duration });
  };

  const onSeek = (event) => {
    if (duration === 0 || !hasAudio) return;
    const rect = event.currentTarget.getBoundingClientRect();
    playback.seek(RECORDING, seekTarget(event.clientX, rect.left, rect.width, duration));
  };

  const onDownload = async () => {
    if (!audioBase64) return;
    try {
      await downloadWav(audioBase64, `vonta-${voice.toLowerCase()}.wav`);
    } catch (error) {
      if (mounted.current) setErrorMessage(`Save failed: ${errorText(error)}`);
    }
  };

  const canGenerate = engineReady && !isGenerating && hasText;

  const onGenerate = async (event) => {
    if (!canGenerate) return;
    setErrorMessage(null);
    setIsGenerating(true);
    playback.unload(RECORDING);
    setAudioBase64(null);
    setHasAudio(false);
    const live = () => mounted.current;
    // The text as typed up to the click, with keys that were still on their way.
    const typed = await textCard.current.afterTyping(event);
    const request = { text: typed.trim(), voice, speed };
    if (request.text === '') {
      if (live()) setIsGenerating(false);
      return;
    }
    try {
      const answer = await generateSpeech(request.text, request.voice, request.speed);
      if (live()) {
        setAudioBase64(answer.audio_base64);
        setDuration(answer.duration_secs);
      }
      const decoded = await decodeAudio(answer.audio_base64);
      if (live()) {
        playback.load(RECORDING, decoded);
        setHasAudio(true);
      }
      const id = makeEntryId();
      appendHistoryEntry({
        id,
        text: request.text,
        voice: request.voice,
        speed: request.speed,
        duration: answer.duration_secs,
        audioBase64: answer.audio_base64,
        createdAt: Date.now(),
      });
    } catch (error) {
      if (live()) setErrorMessage(`Generation failed: ${errorText(error)}`);
    } finally {
      if (live()) setIsGenerating(false);
    }
  };

  // Paste and Clear replace the text once the keys typed before the click are in.
  const onPaste = async (event) => {
    try {
      const [pasted] = await Promise.all([readClipboardText(), textCard.current.afterTyping(event)]);
      // A clipboard with no text, or an empty one, leaves the user's text as
      // it is: a paste of nothing would only lose it.
      if (mounted.current && typeof pasted === 'string' && pasted !== '') textCard.current.replace(pasted);
    } catch {
      // An unreadable clipboard changes nothing.
    }
  };

  const onClear = async (event) => {
    await textCard.current.afterTyping(event);
    if (mounted.current) textCard.current.replace('');
  };

  // Pressing a button leaves the keyboard focus in the text box, so that keys
  // typed just before the press, and still on their way, land there too.
  const keepTyping = (event) => {
    if (event.button === 0 && event.target.closest('button') && textCard.current?.hasFocus()) event.preventDefault();
  };

  const progress = progressPercent(currentTime, duration);

  return (
    <main className="relative flex-1 h-full overflow-hidden flex flex-col" onMouseDown={keepTyping}>
      <SoftCircle diameter={384} blur={64} colour={LIGHT_ORANGE} opacity={0.25} place={{ top: -80, right: -80 }} />
      <SoftCircle diameter={384} blur={64} colour={LIGHT_PURPLE} opacity={0.2} place={{ bottom: -80, left: 160 }} />

      <PageHeader title="Studio" tight below={<StatusLine engineReady={engineReady} errorMessage={errorMessage} />}>
        <SecondaryButton icon="content_paste" label="Paste" onClick={onPaste} testId="paste-button" />
        <SecondaryButton icon="delete_sweep" label="Clear" onClick={onClear} testId="clear-button" />
      </PageHeader>

      {errorMessage && <ErrorBanner message={errorMessage} onClose={() => setErrorMessage(null)} />}

      <div className="relative flex-1 min-h-0 flex gap-6 px-8 pb-8">
        <section className="flex-1 min-w-0 flex flex-col gap-4">
          <TextCard ref={textCard} initialText={SAMPLE_TEXT} onBlankChange={(blank) => setHasText(!blank)} />

          <Player
            hasAudio={hasAudio}
            isPlaying={isPlaying}
            currentTime={currentTime}
            duration={duration}
            progress={progress}
            voice={voice}
            onPlayPause={onPlayPause}
            onSeek={onSeek}
            onDownload={onDownload}
          />
        </section>

        {/* 288 px of cards with 12 px of room all round, where the focus rings
            (as wide as 9 px while the press effect's transition draws them in)
            and the cards' shadows are drawn whole, and the scroll bar's
            gutter beyond that room. The margins keep the cards in place. */}
        <aside className="page-scroll w-[calc(18rem+2rem)] shrink-0 -my-3 -ml-3 -mr-5 p-3 flex flex-col gap-4">
          <button
            type="button"
            data-testid="generate-button"
            disabled={!canGenerate}
            onClick={onGenerate}
            className={`squishy-btn group w-full py-4 rounded-2xl font-display font-bold text-lg flex items-center justify-center gap-2 shadow-button-depth ${
              canGenerate ? 'bg-primary hover:bg-primaryDark text-white' : 'bg-gray-200 text-gray-400 cursor-not-allowed'
            }`}
          >
            {isGenerating ? (
              <>
                <Icon name="progress_activity" className="text-2xl animate-spin-stepped" />
                Generating…
              </>
            ) : (
              <>
                <Icon name="autorenew" className="text-2xl group-hover:animate-spin" />
                Generate Speech
              </>
            )}
          </button>

          <Card className="p-5">
            <CardHeader icon="record_voice_over" title="Voice">
              <span className="px-3 py-1 rounded-full bg-orange-50 text-xs font-bold text-primary">{`${VOICES.length} voices`}</span>
            </CardHeader>
            <div className="grid grid-cols-4 gap-2">
              {VOICES.map((v) => {
                const chosen = v.name === voice;
                return (
                  <VoiceButton
                    key={v.name}
                    voice={v}
                    chosen={chosen}
                    onChoose={setVoice}
                    testId="voice-card"
                    className="flex flex-col items-center gap-1"
                  >
                    {/* The check stands beside the circle, outside its clipping, and grows with it. */}
                    <div className={`relative transition-all ${chosen ? 'scale-105' : ''}`}>
                      <div
                        className={`relative w-[52px] h-[52px] rounded-full border-2 overflow-hidden transition-all ${
                          chosen ? 'border-primary shadow-button-depth' : 'border-transparent hover:border-orange-200'
                        }`}
                      >
                        <Portrait voice={v} chosen={chosen} className="w-full h-full" />
                      </div>
                      {chosen && <ChosenCheck />}
                    </div>
                    <span className={`text-[11px] ${chosen ? 'font-bold text-primary' : 'text-text-muted'}`}>{v.name}</span>
                  </VoiceButton>
                );
              })}
            </div>
          </Card>

          <Card className="p-5 flex flex-col gap-4">
            <div className="flex items-center gap-2 font-bold">
              <Icon name="tune" className="text-xl text-primary" />
              Parameters
            </div>
            <div>
              <div className="flex items-center justify-between text-sm font-bold">
                <span>Speed</span>
                <span data-testid="speed-value" className="text-primary">{`${speed.toFixed(2)}x`}</span>
              </div>
              <input
                type="range"
                data-testid="speed-slider"
                min={0.5}
                max={2}
                step={0.05}
                value={speed}
                onChange={(event) => setSpeed(Number(event.target.value))}
                className="w-full mt-2 accent-primary"
              />
              <div className="flex justify-between text-xs text-gray-400">
                <span>0.5x</span>
                <span>1x</span>
                <span>2x</span>
              </div>
            </div>
            <div className="border-t border-gray-100" />
            <div className="flex items-center justify-between">
              <div>
                <div className="text-sm font-bold">Stability Boost</div>
                <div className="text-xs text-text-muted">Reduce artifacts in long text</div>
              </div>
              <button
                type="button"
                role="switch"
                aria-checked={stabilityBoost}
                data-testid="stability-switch"
                onClick={() => setStabilityBoost((on) => !on)}
                className={`relative w-11 h-6 shrink-0 rounded-full transition-colors ${stabilityBoost ? 'bg-primary' : 'bg-gray-300'}`}
              >
                <span
                  className={`absolute top-1 w-4 h-4 rounded-full bg-white transition-all ${stabilityBoost ? 'right-1' : 'left-1'}`}
                />
              </button>
            </div>
          </Card>

          <Card corners="small" className="p-3 flex gap-2">
            <button type="button" className="flex-1 py-2 rounded-xl bg-text text-white text-sm font-bold">.WAV</button>
            <button type="button" disabled title="Coming soon" className="flex-1 py-2 rounded-xl text-sm font-bold opacity-40 cursor-not-allowed">
              .MP3
            </button>
            <button type="button" disabled title="Coming soon" className="flex-1 py-2 rounded-xl text-sm font-bold opacity-40 cursor-not-allowed">
              .OGG
            </button>
          </Card>
        </aside>
      </div>
    </main>
  );
}
