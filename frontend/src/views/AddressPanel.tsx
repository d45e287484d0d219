import { CornerDownLeft, Globe, Search } from "lucide-preact";
import { useLayoutEffect, useRef } from "preact/hooks";
import {
  buildSuggestions,
  looksLikeAddress,
  type Suggestion,
  sectionTitle,
  typedRowSubtitle,
} from "../logic/suggestions";
import { hostName } from "../logic/url";
import type { State, Tab } from "../state/types";
import { closeAddressPanel, openAddress } from "../ui/actions";
import { type AddressEntry, patchView, view } from "../ui/viewState";
import { SiteIcon } from "./SiteIcon";

const SELECT_DELAY_MS = 30;
const FALLBACK_ICON = { tab: "globe", saved: "bookmark", history: "clock" } as const;

function setEntry(tabId: string, entry: AddressEntry): void {
  patchView({ addressEntries: { ...view.get().addressEntries, [tabId]: entry } });
}

export function AddressPanel({ state, tab, entry }: { state: State; tab: Tab; entry: AddressEntry }) {
  const field = useRef<HTMLInputElement>(null);
  const suggestions = buildSuggestions(entry.text, state.tabs, state.saved, state.history);
  const hasText = entry.text.length > 0;
  const rows = suggestions.length;
  // The field keeps the focus; the chosen row is announced through aria-activedescendant.
  const ids = {
    list: `address-results-${tab.id}`,
    title: `address-title-${tab.id}`,
    option: (row: number) => `address-option-${tab.id}-${row}`,
  };
  const activeRow = entry.selected > 0 ? (entry.selected <= rows ? entry.selected : -1) : hasText ? 0 : -1;
  const keepFieldFocus = (event: PointerEvent) => event.preventDefault();

  // biome-ignore lint/correctness/useExhaustiveDependencies: the field takes the focus and selects its text again when the panel moves to another tab
  useLayoutEffect(() => {
    field.current?.focus();
    const timer = setTimeout(() => field.current?.select(), SELECT_DELAY_MS);
    return () => clearTimeout(timer);
  }, [tab.id]);

  const open = (suggestion?: Suggestion) => {
    const text = suggestion ? suggestion.url : entry.text;
    if (text.trim()) void openAddress(text, false);
  };

  const openSelected = () => {
    const selected = entry.selected > 0 ? suggestions[entry.selected - 1] : undefined;
    if (selected) open(selected);
    else if (entry.text.trim()) open();
    else if (suggestions[0]) open(suggestions[0]);
  };

  const onKeyDown = (event: KeyboardEvent) => {
    switch (event.key) {
      case "ArrowDown":
      case "ArrowUp": {
        event.preventDefault();
        const first = hasText ? 0 : 1;
        const last = rows;
        if (last < first) return;
        const step = event.key === "ArrowDown" ? 1 : -1;
        let next = entry.selected + step;
        if (next > last) next = first;
        if (next < first) next = last;
        setEntry(tab.id, { ...entry, selected: next });
        return;
      }
      case "Enter":
        event.preventDefault();
        openSelected();
        return;
      case "Tab": {
        const chosen = suggestions[Math.max(0, entry.selected - 1)];
        event.preventDefault();
        if (chosen) setEntry(tab.id, { text: chosen.url, selected: 0 });
        return;
      }
      case "Escape":
        event.preventDefault();
        event.stopPropagation();
        closeAddressPanel(tab.id);
        return;
    }
  };

  return (
    <div
      class="address-backdrop"
      onPointerDown={(event) => {
        if (event.target === event.currentTarget) closeAddressPanel(tab.id);
      }}
    >
      <div class="address-panel" role="dialog" aria-modal="true" aria-label="Address">
        <div class="address-field">
          <Search size={17} class="address-field-icon" aria-hidden="true" />
          <input
            ref={field}
            type="text"
            role="combobox"
            aria-expanded="true"
            aria-controls={ids.list}
            aria-autocomplete="list"
            aria-activedescendant={activeRow >= 0 ? ids.option(activeRow) : undefined}
            placeholder="Search or enter address"
            aria-label="Search or enter address"
            spellcheck={false}
            autocomplete="off"
            value={entry.text}
            onInput={(event) => setEntry(tab.id, { text: event.currentTarget.value, selected: 0 })}
            onKeyDown={onKeyDown}
          />
          <button
            type="button"
            class="return-key"
            aria-label="Open address"
            title="Open address"
            onClick={openSelected}
          >
            ↵
          </button>
        </div>
        <div class="address-results">
          <div class="address-section-title" id={ids.title}>
            {sectionTitle(entry.text)}
          </div>
          <div class="address-options" role="listbox" id={ids.list} aria-labelledby={ids.title}>
            {hasText && (
              <div
                id={ids.option(0)}
                role="option"
                aria-selected={entry.selected === 0}
                class={`suggestion typed${entry.selected === 0 ? " selected" : ""}`}
                onPointerDown={keepFieldFocus}
                onPointerMove={() => entry.selected !== 0 && setEntry(tab.id, { ...entry, selected: 0 })}
                onClick={() => open()}
              >
                <span class="suggestion-icon">
                  {looksLikeAddress(entry.text) ? <Globe size={16} /> : <Search size={16} />}
                </span>
                <span class="suggestion-text">
                  <span class="suggestion-title">{entry.text}</span>
                  <span class="suggestion-subtitle">{typedRowSubtitle(entry.text, state.settings)}</span>
                </span>
                {entry.selected === 0 && <CornerDownLeft size={14} class="suggestion-enter" aria-hidden="true" />}
              </div>
            )}
            {suggestions.map((suggestion, index) => {
              const selected = entry.selected === index + 1;
              return (
                <div
                  key={suggestion.url}
                  id={ids.option(index + 1)}
                  role="option"
                  aria-selected={selected}
                  class={`suggestion${selected ? " selected" : ""}`}
                  onPointerDown={keepFieldFocus}
                  onPointerMove={() => !selected && setEntry(tab.id, { ...entry, selected: index + 1 })}
                  onClick={() => open(suggestion)}
                >
                  <span class="suggestion-icon">
                    <SiteIcon
                      favicon={suggestion.favicon}
                      url={suggestion.url}
                      fallback={FALLBACK_ICON[suggestion.kind]}
                    />
                  </span>
                  <span class="suggestion-text">
                    <span class="suggestion-title">{suggestion.title || hostName(suggestion.url)}</span>
                    <span class="suggestion-subtitle">{suggestion.url}</span>
                  </span>
                  {selected && <CornerDownLeft size={14} class="suggestion-enter" aria-hidden="true" />}
                </div>
              );
            })}
          </div>
          {!hasText && rows === 0 && <p class="address-empty">Your recently opened websites will appear here.</p>}
        </div>
        <div class="address-footer">
          <span>
            <kbd>↑↓</kbd> Navigate
          </span>
          <span>
            <kbd>⇥</kbd> Complete
          </span>
          <span>
            <kbd>↵</kbd> Open
          </span>
          <span class="address-footer-end">
            <kbd>Esc</kbd> to close
          </span>
        </div>
      </div>
    </div>
  );
}
