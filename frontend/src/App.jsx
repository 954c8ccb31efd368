import { useState } from 'react';
import Sidebar from './components/Sidebar.jsx';
import StudioPage from './pages/studio/StudioPage.jsx';
import HistoryPage from './pages/history/HistoryPage.jsx';
import SettingsPage from './pages/settings/SettingsPage.jsx';
import { loadSettings, settingsVoice } from './lib/records.js';
import PageBoundary from './components/PageBoundary.jsx';

function storedDefaultVoice() {
  return settingsVoice(loadSettings());
}

export default function App() {
  const [activeTab, setActiveTabState] = useState('studio');
  // Read when the tab becomes "studio", so a voice saved in Settings is the
  // one Studio opens with.
  const [studioVoice, setStudioVoice] = useState(storedDefaultVoice);

  const setActiveTab = (tab) => {
    if (tab === activeTab) return;
    if (tab === 'studio') setStudioVoice(storedDefaultVoice());
    setActiveTabState(tab);
  };

  return (
    <div className="flex w-full h-full overflow-hidden">
      <Sidebar activeTab={activeTab} setActiveTab={setActiveTab} />
      {/* A page that fails to draw leaves the sidebar and the other pages usable. */}
      <PageBoundary key={activeTab}>
        {activeTab === 'studio' && <StudioPage defaultVoice={studioVoice} />}
        {activeTab === 'history' && <HistoryPage />}
        {activeTab === 'settings' && <SettingsPage />}
      </PageBoundary>
    </div>
  );
}
