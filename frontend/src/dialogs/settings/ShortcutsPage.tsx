import { useState } from "preact/hooks";
import { command, commandOrThrow } from "../../controller/api";
import { recordKey } from "../../logic/keyRecording";
import { keyText } from "../../logic/keys";
import { shortcutGroups } from "../../logic/shortcutGroups";
import type { Shortcut, State } from "../../state/types";
import { errorMessage } from "../../ui/toast";
import { SearchField } from "../../views/SearchField";
import { PageHeading } from "./controls";

interface RecorderProps {
  shortcut: Shortcut;
  recording: boolean;
  onRecording(recording: boolean): void;
  onResult(error: string): void;
}

function Recorder({ shortcut, recording, onRecording, onResult }: RecorderProps) {
  const send = async (value: string) => {
    try {
      await commandOrThrow("set-shortcut", shortcut.id, value);
      onResult("");
      onRecording(false);
    } catch (error) {
      onResult(errorMessage(error));
    }
  };
  const onKeyDown = (event: KeyboardEvent) => {
    if (!recording) return;
    event.preventDefault();
    event.stopPropagation();
    const outcome = recordKey(event);
    switch (outcome.kind) {
      case "ignore":
        return;
      case "cancel":
        onRecording(false);
        return;
      case "clear":
        void send("");
        return;
      case "set":
        void send(JSON.stringify(outcome.key));
    }
  };
  const text = recording ? "Type shortcut…" : shortcut.key ? keyText(shortcut.key) : "Not Set";
  return (
    <button
      type="button"
      class={`key-recorder ${recording ? "recording" : ""} ${shortcut.key ? "" : "unset"}`}
      title="Press to record a shortcut. Delete clears it and Escape cancels."
      aria-label={`${shortcut.title}: ${text}`}
      aria-pressed={recording}
      onClick={() => onRecording(!recording)}
      onBlur={() => recording && onRecording(false)}
      onKeyDown={onKeyDown}
      onKeyUp={(event) => {
        if (!recording) return;
        event.preventDefault();
        event.stopPropagation();
      }}
    >
      {text}
    </button>
  );
}

export function ShortcutsPage({ state }: { state: State }) {
  const [query, setQuery] = useState("");
  const [recording, setRecording] = useState<string | null>(null);
  const [errors, setErrors] = useState<Record<string, string>>({});
  const groups = shortcutGroups(state.shortcuts, query);
  const customised = state.shortcuts.some((shortcut) => shortcut.customized);
  const setError = (id: string, error: string) => setErrors((current) => ({ ...current, [id]: error }));

  return (
    <>
      <PageHeading
        title="Shortcuts"
        text="Click a shortcut, then press a new key combination. Press Delete to clear or Escape to cancel."
      />
      <div class="settings-toolbar">
        <SearchField label="Search shortcuts" value={query} onInput={setQuery} />
        <button
          type="button"
          class="secondary-button"
          disabled={!customised}
          onClick={() => void command("reset-shortcuts")}
        >
          Restore Defaults
        </button>
      </div>
      {groups.length === 0 && <p class="settings-empty">No matching shortcuts.</p>}
      {groups.map(([group, shortcuts]) => (
        <section class="settings-section" key={group}>
          <h4 class="settings-section-title">{group}</h4>
          <div class="settings-card">
            {shortcuts.map((shortcut) => (
              <div class="shortcut-row" key={shortcut.id}>
                <div class="shortcut-main">
                  <span class="shortcut-title">{shortcut.title}</span>
                  <button
                    type="button"
                    class="text-button"
                    disabled={!shortcut.customized}
                    onClick={() => void command("reset-shortcut", shortcut.id)}
                  >
                    Reset
                  </button>
                  <Recorder
                    shortcut={shortcut}
                    recording={recording === shortcut.id}
                    onRecording={(on) => {
                      setRecording((current) => (on ? shortcut.id : current === shortcut.id ? null : current));
                      if (on) setError(shortcut.id, "");
                    }}
                    onResult={(error) => setError(shortcut.id, error)}
                  />
                </div>
                {errors[shortcut.id] && (
                  <p class="field-error" role="alert">
                    {errors[shortcut.id]}
                  </p>
                )}
              </div>
            ))}
          </div>
        </section>
      ))}
    </>
  );
}
