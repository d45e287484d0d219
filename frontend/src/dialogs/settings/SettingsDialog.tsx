import { Settings as Gear, Keyboard, Puzzle, Shield } from "lucide-preact";
import type { ComponentType } from "preact";
import type { State } from "../../state/types";
import { openSettings } from "../../ui/actions";
import type { Panel, SettingsPage } from "../../ui/viewState";
import { AboutPage } from "./AboutPage";
import { ExtensionsPage } from "./ExtensionsPage";
import { GeneralPage } from "./GeneralPage";
import { PrivacyPage } from "./PrivacyPage";
import { ShortcutsPage } from "./ShortcutsPage";

const LogoIcon = () => <img src="/pembrel-logo.png" width={16} height={16} alt="" />;

const PAGES: { page: SettingsPage; icon: ComponentType<{ size?: number }>; body: ComponentType<{ state: State }> }[] = [
  { page: "General", icon: Gear, body: GeneralPage },
  { page: "Shortcuts", icon: Keyboard, body: ShortcutsPage },
  { page: "Extensions", icon: Puzzle, body: ExtensionsPage },
  { page: "Privacy", icon: Shield, body: PrivacyPage },
  { page: "About", icon: LogoIcon, body: AboutPage },
];

export function SettingsDialog({ state, panel }: { state: State; panel: Extract<Panel, { kind: "settings" }> }) {
  const current = PAGES.find(({ page }) => page === panel.page) ?? PAGES[0];
  const Body = current.body;
  return (
    <div class="settings">
      <nav class="settings-nav" aria-label="Settings pages">
        {PAGES.map(({ page, icon: Icon }) => (
          <button
            key={page}
            type="button"
            class={`settings-nav-item ${page === current.page ? "selected" : ""}`}
            aria-current={page === current.page ? "page" : undefined}
            onClick={() => openSettings(page)}
          >
            <Icon size={16} />
            {page}
          </button>
        ))}
      </nav>
      <div class={`settings-page page-${current.page.toLowerCase()}`} key={current.page}>
        <Body state={state} />
      </div>
    </div>
  );
}
