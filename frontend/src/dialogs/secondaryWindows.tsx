// The two secondary windows the same page can render. Their full contents are dialogs of their
// own; until then each shows its frame and can be closed.
import { useEffect } from "preact/hooks";
import { closeOwnWindow } from "../controller/api";
import { connection } from "../controller/connection";
import { snapshot } from "../state/store";

function useThemeFromSettings(): void {
  useEffect(() => {
    const apply = () => (document.documentElement.dataset.theme = snapshot.get().settings.theme);
    apply();
    void connection().then(apply, () => undefined);
    return snapshot.subscribe(apply);
  }, []);
}

function SecondaryWindow({ title, label }: { title: string; label: string }) {
  useThemeFromSettings();
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => event.key === "Escape" && void closeOwnWindow();
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);
  return (
    <div class="secondary-window" role="dialog" aria-label={label}>
      <header class="dialog-title">
        <img src="/pembrel-logo.png" width={20} height={20} alt="" />
        <h2>{title}</h2>
        <button type="button" class="secondary-button" onClick={() => void closeOwnWindow()}>
          Close
        </button>
      </header>
    </div>
  );
}

export function MakeAppWindow() {
  return <SecondaryWindow title="Make an App" label="Make an App" />;
}

export function UpdateWindow() {
  return <SecondaryWindow title="Pembrel update" label="Pembrel update" />;
}
