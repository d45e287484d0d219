import { Globe, Puzzle, ShieldCheck, TriangleAlert } from "lucide-preact";
import { useLayoutEffect, useRef } from "preact/hooks";
import { command } from "../controller/api";
import { desktopMode } from "../controller/connection";
import { bindingFor, keyText } from "../logic/keys";
import type { PermissionPrompt as Prompt } from "../logic/permissionPrompt";
import { pageShown } from "../logic/tabs";
import { hostName } from "../logic/url";
import type { State, Tab } from "../state/types";
import { editActiveAddress, newTabWithPanel, openAddressPanel, prepareExtension } from "../ui/actions";
import type { ViewState } from "../ui/viewState";
import { AddressPanel } from "./AddressPanel";
import { PermissionPrompt } from "./PermissionPrompt";
import type { StoreCandidate } from "./useStoreFallback";

function KeyChips({ text }: { text: string }) {
  return (
    <span class="key-chips">
      {text.split(" ").map((part, index) => (
        // biome-ignore lint/suspicious/noArrayIndexKey: the parts of one key's text never move
        <kbd key={index}>{part}</kbd>
      ))}
    </span>
  );
}

function StartScreen({ state, tab }: { state: State; tab?: Tab }) {
  const unloaded = !!tab?.unloaded && !!tab.url;
  const key = bindingFor(state.shortcuts, unloaded ? "reload" : "open-address");
  const run = () => {
    if (tab && unloaded) void command("reload", tab.id);
    else if (tab) openAddressPanel(tab.id, "");
    else void newTabWithPanel(false);
  };
  return (
    <div class="start-screen">
      <button type="button" class="start-hint" onClick={run}>
        {key ? (
          <>
            <span>Press</span>
            <KeyChips text={keyText(key)} />
            <span>{unloaded ? "to Reload" : "to Start"}</span>
          </>
        ) : (
          <span>{unloaded ? "Reload" : "Open…"}</span>
        )}
      </button>
      {tab?.private && (
        <p class="private-note">
          <ShieldCheck size={15} aria-hidden="true" />
          <span>Browsing history is not saved in private tabs.</span>
        </p>
      )}
    </div>
  );
}

function ErrorPanel({ tab }: { tab: Tab }) {
  const retry = useRef<HTMLButtonElement>(null);
  // With the keyboard here and nothing else chosen, Enter tries again.
  // biome-ignore lint/correctness/useExhaustiveDependencies: another tab or another error offers its retry button again
  useLayoutEffect(() => {
    if (document.activeElement === document.body) retry.current?.focus({ preventScroll: true });
  }, [tab.id, tab.error]);
  return (
    <div class="page-message error-panel" role="alert">
      <TriangleAlert size={30} class="page-message-icon" aria-hidden="true" />
      <h2>This page couldn’t be opened</h2>
      <p>{tab.error}</p>
      <button ref={retry} type="button" class="primary-button" onClick={() => void command("reload", tab.id)}>
        Try Again
      </button>
    </div>
  );
}

function PreviewPlaceholder({ tab }: { tab: Tab }) {
  return (
    <div class="page-message preview-page">
      <Globe size={34} class="page-message-icon" aria-hidden="true" />
      <h2>{hostName(tab.url) || tab.url}</h2>
      <p>Websites open in the Pembrel desktop app.</p>
      <p class="secondary">This preview shows the browser interface.</p>
      <button type="button" class="secondary-button" onClick={editActiveAddress}>
        Edit address
      </button>
    </div>
  );
}

function StoreFallbackButton({ state, candidate }: { state: State; candidate: StoreCandidate }) {
  const installed = state.extensions.some((extension) => extension.id === candidate.id);
  const installing = state.installing === candidate.id;
  const label = installed ? "Added to Pembrel" : installing ? "Installing…" : "Add to Pembrel";
  return (
    <button
      type="button"
      class="store-fallback"
      data-region="store"
      disabled={installed || !!state.installing}
      onClick={() => void prepareExtension(candidate.url)}
    >
      <Puzzle size={16} aria-hidden="true" />
      <span>{label}</span>
    </button>
  );
}

export function PageArea({
  state,
  ui,
  tab,
  storeCandidate,
  prompt,
}: {
  state: State;
  ui: ViewState;
  tab?: Tab;
  storeCandidate: StoreCandidate | null;
  prompt: Prompt | null;
}) {
  const shown = pageShown(tab);
  const entry = tab ? ui.addressEntries[tab.id] : undefined;
  let content = null;
  if (shown && tab?.error) content = <ErrorPanel tab={tab} />;
  else if (shown && tab && !desktopMode) content = <PreviewPlaceholder tab={tab} />;
  else if (!shown) content = <StartScreen state={state} tab={tab} />;
  return (
    <main
      class={`browser-viewport${shown && desktopMode && !tab?.error ? " showing-page" : ""}`}
      data-native-webview="true"
    >
      {content}
      {storeCandidate && <StoreFallbackButton state={state} candidate={storeCandidate} />}
      {prompt && <PermissionPrompt prompt={prompt} />}
      {tab && entry && !state.packaged && <AddressPanel state={state} tab={tab} entry={entry} />}
    </main>
  );
}
