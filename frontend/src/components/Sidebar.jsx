import Icon from './Icon.jsx';

export const TABS = [
  { value: 'studio', label: 'Studio', icon: 'edit_note' },
  { value: 'history', label: 'History', icon: 'history' },
  { value: 'settings', label: 'Settings', icon: 'settings' },
];

export default function Sidebar({ activeTab, setActiveTab }) {
  return (
    <aside
      data-testid="sidebar"
      className="relative z-10 h-full w-20 lg:w-64 shrink-0 flex flex-col justify-between py-6 px-4 lg:px-6 bg-surface border-r-2 border-orange-100 shadow-neostyle"
    >
      <div>
        <div className="flex items-center justify-center lg:justify-start gap-3 mb-10">
          <div className="w-10 h-10 shrink-0">
            <img src="/logo.png" alt="Vonta" className="w-full h-full object-contain rounded-xl" />
          </div>
          <span className="hidden lg:inline font-display font-bold text-2xl tracking-tight">Vonta</span>
        </div>
        <nav className="flex flex-col gap-4">
          {TABS.map((tab) => {
            const active = tab.value === activeTab;
            return (
              <button
                key={tab.value}
                type="button"
                data-tab={tab.value}
                onClick={() => setActiveTab(tab.value)}
                className={`sidebar-item group w-full flex items-center justify-center lg:justify-start gap-3 p-3 rounded-2xl transition-colors ${
                  active ? 'active' : 'text-text-muted hover:bg-orange-50'
                }`}
              >
                <Icon name={tab.icon} className="text-2xl group-hover:text-primary" />
                <span className="hidden lg:inline font-bold">{tab.label}</span>
              </button>
            );
          })}
        </nav>
      </div>
      <div className="hidden lg:block text-left text-xs text-text-muted font-mono">Vonta v1.0.0</div>
    </aside>
  );
}
