import { useState } from 'react';
import Icon from '../../components/Icon.jsx';
import Card from '../../components/Card.jsx';
import CardHeader from '../../components/CardHeader.jsx';
import PageHeader from '../../components/PageHeader.jsx';
import VoiceButton from '../../components/VoiceButton.jsx';
import SecondaryButton from '../../components/SecondaryButton.jsx';
import { openDialog } from '../../api/backend.js';
import { defaultSettings, loadSettings, saveSettings, settingsOutputDir, settingsVoice } from '../../lib/records.js';
import { useMounted } from '../../lib/useMounted.js';
import { VOICES } from '../../lib/voices.js';
import Backdrop from '../../components/Backdrop.jsx';

const SAVED_MS = 2000;

export const ABOUT_ROWS = [
  ['Version', '1.0.0'],
  ['Model', 'KittenTTS nano'],
  ['Inference', 'CPU-only'],
  ['Connectivity', 'Offline'],
];

export default function SettingsPage() {
  const [settings, setSettings] = useState(loadSettings);
  const [saved, setSaved] = useState(false);
  const mounted = useMounted();

  // Each successful write starts its own timer and none is cancelled, so the
  // first to expire clears the flag.
  const write = (next) => {
    try {
      saveSettings(next);
    } catch {
      return;
    }
    setSaved(true);
    setTimeout(() => {
      if (mounted.current) setSaved(false);
    }, SAVED_MS);
  };

  const onBrowse = async () => {
    let chosen;
    try {
      chosen = await openDialog({ directory: true, multiple: false, title: 'Choose output directory' });
    } catch {
      return;
    }
    if (typeof chosen === 'string' && mounted.current) {
      setSettings((current) => ({ ...current, outputDir: chosen }));
    }
  };

  const onReset = () => {
    const defaults = defaultSettings();
    setSettings(defaults);
    write(defaults);
  };

  return (
    <main className="relative flex-1 h-full overflow-hidden flex flex-col">
      <Backdrop />

      <PageHeader title="Settings" below={<p className="text-sm text-text-muted">Manage application preferences.</p>}>
        <SecondaryButton icon="restart_alt" label="Reset Defaults" onClick={onReset} testId="reset-defaults" />
        <button
          type="button"
          data-testid="save-changes"
          onClick={() => write(settings)}
          className={`squishy-btn shrink-0 whitespace-nowrap flex items-center gap-2 px-4 py-2 rounded-xl text-white font-bold text-sm shadow-button-depth ${
            saved ? 'bg-green-500' : 'bg-primary hover:bg-primaryDark'
          }`}
        >
          <Icon name={saved ? 'check' : 'save'} className="text-xl" />
          {saved ? 'Saved!' : 'Save Changes'}
        </button>
      </PageHeader>

      {/* 24 px on the right, and the 8 px gutter of the scroll bar beyond them. */}
      {/* The voice card is at least as tall as the area and grows with its grid. */}
      <div className="page-scroll relative flex-1 min-h-0 pl-8 pr-6 pb-8 flex items-start gap-6">
        <div className="w-80 shrink-0 flex flex-col gap-6">
          <Card as="section" className="p-7">
            <CardHeader icon="folder_open" title="Output Directory" iconClass="bg-orange-50 text-primary" />
            <input
              type="text"
              readOnly
              data-testid="output-dir"
              value={settingsOutputDir(settings)}
              placeholder="(not set — prompt on download)"
              className="w-full rounded-xl bg-gray-50 border-2 border-gray-100 focus:border-primary focus:ring-0 px-3 text-xs font-mono text-text-muted shadow-inner-depth"
            />
            <SecondaryButton icon="folder_open" label="Browse" onClick={onBrowse} testId="browse" className="mt-3 w-full justify-center" />
            <p className="mt-3 text-xs text-text-muted">Leave blank to be prompted on each download.</p>
          </Card>

          <Card as="section" className="p-6">
            <CardHeader icon="info" title="About" iconClass="bg-gray-100 text-text-muted" />
            <div className="flex flex-col gap-2 text-sm text-text-muted">
              {ABOUT_ROWS.map(([label, value]) => (
                <div key={label} data-testid="about-row" className="flex justify-between">
                  <span>{label}</span>
                  <span className="font-bold font-mono text-text">{value}</span>
                </div>
              ))}
            </div>
          </Card>
        </div>

        <Card as="section" className="flex-1 min-w-0 min-h-full p-7">
          <CardHeader icon="record_voice_over" title="Default Voice" iconClass="bg-blue-50 text-blue-500" />
          {/* Four columns, or fewer where four would be too narrow for the descriptions. */}
          <div className="grid grid-cols-[repeat(auto-fill,minmax(max(7.5rem,calc((100%_-_3rem)/4)),1fr))] gap-4">
            {VOICES.map((voice) => {
              const chosen = voice.name === settingsVoice(settings);
              return (
                <VoiceButton
                  key={voice.name}
                  voice={voice}
                  chosen={chosen}
                  onChoose={(name) => setSettings((current) => ({ ...current, defaultVoice: name }))}
                  testId="default-voice"
                  className={`min-w-0 min-h-[90px] rounded-2xl border-2 p-4 text-left flex flex-col break-words transition-colors ${
                    chosen ? 'border-primary bg-orange-50 shadow-neostyle' : 'border-gray-100 bg-white hover:bg-orange-50'
                  }`}
                >
                  <span className={`font-bold ${chosen ? 'text-primary' : ''}`}>{voice.name}</span>
                  <span className="text-xs text-text-muted">{voice.description}</span>
                  {chosen && <Icon name="check_circle" filled className="mt-auto text-xl text-primary" />}
                </VoiceButton>
              );
            })}
          </div>
          <p className="mt-5 text-xs text-text-muted">This voice will be pre-selected when you open Studio.</p>
        </Card>
      </div>
    </main>
  );
}
