import { ExternalLink, FileArchive, Puzzle, TriangleAlert } from "lucide-preact";
import { useState } from "preact/hooks";
import { command } from "../../controller/api";
import { accessSummary, hasAccessLines } from "../../logic/extensionAccess";
import { STORE_EXTENSIONS_PAGE } from "../../logic/storeLink";
import type { Extension, State } from "../../state/types";
import { chooseExtensionFile, closePanel, openAddress } from "../../ui/actions";
import { patchView } from "../../ui/viewState";
import { PageHeading, Row, Section, Toggle } from "./controls";

function openExtension(extension: Extension, page: "action" | "options"): void {
  closePanel();
  void command("extension-open", extension.id, page);
}

interface CardProps {
  extension: Extension;
  expanded: boolean;
  onExpand(expanded: boolean): void;
}

function ExtensionCard({ extension, expanded, onExpand }: CardProps) {
  const name = extension.name || extension.id;
  return (
    <article class={`settings-card extension-card ${extension.enabled ? "" : "disabled"}`} aria-label={name}>
      <div class="extension-head">
        <span class="icon-tile" aria-hidden="true">
          <Puzzle size={18} />
        </span>
        <div class="extension-name">
          <div class="settings-row-title">{name}</div>
          <div class="settings-row-detail">
            {extension.version}
            {extension.error && (
              <span class="warning-mark" role="img" aria-label={`Warnings for ${name}`} title={`Warnings for ${name}`}>
                <TriangleAlert size={13} />
              </span>
            )}
          </div>
        </div>
        <Toggle
          label={`Enable ${name}`}
          checked={extension.enabled}
          onChange={(on) => void command("extension-enable", extension.id, String(on))}
        />
      </div>
      <Row title="Allow in Private Tabs" class="compact">
        <Toggle
          label={`Allow ${name} in Private Tabs`}
          title="Allow this extension to access private tabs and their website data."
          checked={!!extension.private}
          onChange={(on) => void command("extension-private", extension.id, String(on))}
        />
      </Row>
      {(extension.summary || extension.error) && (
        <div class="extension-text">
          {extension.summary && <p>{extension.summary}</p>}
          {extension.error && <p class="field-error">{extension.error}</p>}
        </div>
      )}
      {expanded && (
        <pre class="access-lines">{accessSummary(extension.permissions ?? [], extension.websiteAccess ?? [])}</pre>
      )}
      <div class="extension-actions">
        {hasAccessLines(extension) && (
          <button type="button" class="text-button" aria-expanded={expanded} onClick={() => onExpand(!expanded)}>
            {expanded ? "Hide Access" : "See Access"}
          </button>
        )}
        {extension.actionPage && (
          <button
            type="button"
            class="text-button"
            disabled={!extension.enabled}
            onClick={() => openExtension(extension, "action")}
          >
            Open Extension
          </button>
        )}
        {extension.optionsPage && (
          <button
            type="button"
            class="text-button"
            disabled={!extension.enabled}
            onClick={() => openExtension(extension, "options")}
          >
            Options…
          </button>
        )}
        <button type="button" class="text-button danger" onClick={() => void command("extension-remove", extension.id)}>
          Remove
        </button>
      </div>
    </article>
  );
}

export function ExtensionsPage({ state }: { state: State }) {
  const [expanded, setExpanded] = useState<string | null>(null);
  if (state.packaged) {
    return (
      <PageHeading
        title="Extensions"
        text="Manage extensions in Pembrel. They also run in apps that share Pembrel’s browsing data."
      />
    );
  }
  const installing = !!state.installing;
  return (
    <>
      <PageHeading
        title="Extensions"
        text="Install compatible Chrome extensions to customize Pembrel. Some extensions use Chrome features that are not available in this browser."
      />
      <Section>
        <Row title="Chrome Web Store" class="store-row">
          <button type="button" class="secondary-button" onClick={() => void openAddress(STORE_EXTENSIONS_PAGE, true)}>
            <ExternalLink size={14} aria-hidden="true" />
            Install from Chrome Web Store
          </button>
          <button
            type="button"
            class="secondary-button"
            disabled={installing}
            onClick={() => patchView({ installLink: "" })}
          >
            {installing ? "Installing…" : "Install from URL"}
          </button>
        </Row>
        <Row title="Add an extension" detail="Choose a ZIP or CRX file, or an extension folder’s manifest.json.">
          <button
            type="button"
            class="secondary-button"
            disabled={installing}
            onClick={() => void chooseExtensionFile()}
          >
            <FileArchive size={14} aria-hidden="true" />
            Install from a file…
          </button>
        </Row>
      </Section>
      <section class="settings-section">
        <h4 class="settings-section-title">Installed extensions</h4>
        {state.extensions.length === 0 ? (
          <div class="settings-card empty-card">No extensions installed yet.</div>
        ) : (
          <div class="extension-list">
            {state.extensions.map((extension, index) => (
              <ExtensionCard
                // biome-ignore lint/suspicious/noArrayIndexKey: a damaged list may hold one ID twice; the position keeps the keys apart
                key={`${extension.id}-${index}`}
                extension={extension}
                expanded={expanded === extension.id}
                onExpand={(open) => setExpanded(open ? extension.id : null)}
              />
            ))}
          </div>
        )}
      </section>
    </>
  );
}
