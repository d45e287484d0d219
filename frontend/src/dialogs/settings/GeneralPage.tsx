import { Check } from "lucide-preact";
import { useEffect, useState } from "preact/hooks";
import { command, updateSettings, updateSettingsOrThrow } from "../../controller/api";
import { defaultBrowserText } from "../../logic/engineTexts";
import { DEFAULT_CUSTOM_TEMPLATE, searchTemplateError, TEMPLATE_EXAMPLE } from "../../logic/searchTemplate";
import type { Settings, State, TabLayout } from "../../state/types";
import { useEngineInfo } from "../../ui/engineInfo";
import { errorMessage, showToast } from "../../ui/toast";
import { type Option, Row, Section, Select, Toggle } from "./controls";

const THEMES: Option[] = [
  { value: "system", label: "System" },
  { value: "light", label: "Light" },
  { value: "dark", label: "Dark" },
];

const ENGINES: Option[] = [
  { value: "google", label: "Google" },
  { value: "duckduckgo", label: "DuckDuckGo" },
  { value: "bing", label: "Bing" },
  { value: "brave", label: "Brave" },
  { value: "ecosia", label: "Ecosia" },
  { value: "kagi", label: "Kagi" },
  { value: "custom", label: "Custom…" },
];

/** The offered engines, plus the current one when the settings name another engine. */
function engineOptions(current: string): Option[] {
  if (ENGINES.some((option) => option.value === current)) return ENGINES;
  const label = current.charAt(0).toUpperCase() + current.slice(1);
  return [...ENGINES.slice(0, -1), { value: current, label }, ENGINES[ENGINES.length - 1]];
}

function LayoutPicture({ layout }: { layout: TabLayout }) {
  return (
    <span class={`layout-picture picture-${layout}`} aria-hidden="true">
      <span class="layout-tabs">
        <i />
        <i />
        <i />
      </span>
      <span class="layout-page" />
    </span>
  );
}

function LayoutChoice({ settings }: { settings: Settings }) {
  const choices: { layout: TabLayout; label: string }[] = [
    { layout: "sidebar", label: "Sidebar Tabs" },
    { layout: "top", label: "Top Tabs" },
  ];
  return (
    <div class="layout-choices">
      {choices.map(({ layout, label }) => {
        const chosen = settings.tabLayout === layout;
        return (
          <button
            key={layout}
            type="button"
            class={`layout-choice ${chosen ? "chosen" : ""}`}
            aria-pressed={chosen}
            onClick={() => void updateSettings({ tabLayout: layout, sidebarVisible: true })}
          >
            <LayoutPicture layout={layout} />
            <span class="layout-label">
              {chosen && <Check size={13} aria-hidden="true" />}
              {label}
            </span>
          </button>
        );
      })}
    </div>
  );
}

function CustomSearchForm({ template }: { template: string }) {
  const [text, setText] = useState(template);
  useEffect(() => setText(template), [template]);
  const save = async () => {
    const problem = searchTemplateError(text);
    if (problem) {
      showToast(problem);
      return;
    }
    try {
      await updateSettingsOrThrow({ customSearchURL: text.trim() });
      showToast("Search URL saved");
    } catch (error) {
      showToast(errorMessage(error));
    }
  };
  return (
    <div class="settings-row stacked">
      <div class="settings-row-title">Custom search URL</div>
      <form
        class="inline-form"
        onSubmit={(event) => {
          event.preventDefault();
          void save();
        }}
      >
        <input
          class="text-input"
          type="text"
          aria-label="Custom search URL"
          spellcheck={false}
          placeholder={TEMPLATE_EXAMPLE}
          value={text}
          onInput={(event) => setText(event.currentTarget.value)}
        />
        <button type="submit" class="secondary-button">
          Save
        </button>
      </form>
      <div class="settings-row-detail">Use %s where the search terms should appear.</div>
    </div>
  );
}

function chooseEngine(settings: Settings, engine: string): void {
  if (engine === "custom") {
    void updateSettings({
      searchEngine: "custom",
      customSearchURL: settings.customSearchURL || DEFAULT_CUSTOM_TEMPLATE,
    });
  } else {
    void updateSettings({ searchEngine: engine });
  }
}

export function GeneralPage({ state }: { state: State }) {
  const settings = state.settings;
  const engine = useEngineInfo();
  return (
    <>
      <Section title="Appearance" level={3}>
        <Row title="Tab layout" detail="Choose where your tabs live." class="layout-row">
          <LayoutChoice settings={settings} />
        </Row>
        <Row title="Transparent border" detail="You can still drag the window from its edges.">
          <Toggle
            label="Transparent border"
            checked={settings.transparentBorder}
            onChange={(on) => void updateSettings({ transparentBorder: on })}
          />
        </Row>
        <Row title="Appearance">
          <Select
            label="Appearance"
            value={settings.theme}
            options={THEMES}
            onChange={(theme) => void updateSettings({ theme: theme as Settings["theme"] })}
          />
        </Row>
      </Section>
      <Section title="Defaults" level={3}>
        <Row title="Default search engine" detail="Used for searches from the address panel.">
          <Select
            label="Default search engine"
            value={settings.searchEngine}
            options={engineOptions(settings.searchEngine)}
            onChange={(engine) => chooseEngine(settings, engine)}
          />
        </Row>
        {settings.searchEngine === "custom" && <CustomSearchForm template={settings.customSearchURL} />}
        <Row title="Default browser" detail={defaultBrowserText(engine)}>
          <button type="button" class="secondary-button" onClick={() => void command("default-browser")}>
            Make Default
          </button>
        </Row>
        <Row title="Always on top">
          <Toggle
            label="Always on top"
            checked={settings.alwaysOnTop}
            onChange={(on) => void updateSettings({ alwaysOnTop: on })}
          />
        </Row>
      </Section>
      <Section title="Downloads" level={3}>
        <Row
          title="Save downloaded files to"
          detail={settings.downloadDirectory || "Downloads folder"}
          class="path-row"
        >
          <button type="button" class="secondary-button" onClick={() => void command("choose-download-directory")}>
            Choose…
          </button>
        </Row>
        <Row title="Default Downloads folder">
          <button type="button" class="secondary-button" onClick={() => void command("default-download-directory")}>
            Use Default
          </button>
        </Row>
      </Section>
    </>
  );
}
