import { useEffect, useLayoutEffect, useRef, useState } from "preact/hooks";
import { closeOwnWindow, commandOrThrow } from "../controller/api";
import { errorMessage } from "../ui/toast";
import { SecondaryWindow } from "./secondaryWindow";
import { TextField } from "./TextField";

export const ADDRESS_MESSAGE = "Enter an http:// or https:// website address.";

/** The address in its normal form, or null when it is not an http or https address. */
export function appAddress(text: string): string | null {
  try {
    const url = new URL(text.trim());
    return url.protocol === "http:" || url.protocol === "https:" ? url.href : null;
  } catch {
    return null;
  }
}

function Check({
  label,
  detail,
  checked,
  onChange,
}: {
  label: string;
  detail: string;
  checked: boolean;
  onChange(on: boolean): void;
}) {
  return (
    <label class="check-row">
      <input type="checkbox" checked={checked} onChange={(event) => onChange(event.currentTarget.checked)} />
      <span>
        <span class="check-label">{label}</span>
        <span class="check-detail">{detail}</span>
      </span>
    </label>
  );
}

export function MakeAppWindow() {
  const query = new URLSearchParams(location.search);
  const [name, setName] = useState(query.get("name") ?? "");
  const [address, setAddress] = useState(query.get("url") ?? "");
  const [separateProfile, setSeparateProfile] = useState(true);
  const [desktopShortcut, setDesktopShortcut] = useState(true);
  const [working, setWorking] = useState(false);
  const [error, setError] = useState("");
  const nameField = useRef<HTMLInputElement>(null);

  useLayoutEffect(() => nameField.current?.focus(), []);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => event.key === "Escape" && void closeOwnWindow();
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);

  const create = async () => {
    const url = appAddress(address);
    if (!url) {
      setError(ADDRESS_MESSAGE);
      return;
    }
    setWorking(true);
    setError("");
    try {
      await commandOrThrow(
        "make-app",
        "",
        JSON.stringify({ name: name.trim(), url, separateProfile, desktopShortcut }),
      );
      await closeOwnWindow();
    } catch (failure) {
      setError(errorMessage(failure));
    } finally {
      setWorking(false);
    }
  };

  return (
    <SecondaryWindow label="Make an App" class="make-app-window" title="Make an App">
      <form
        class="make-app-form"
        noValidate
        onSubmit={(event) => {
          event.preventDefault();
          void create();
        }}
      >
        <div class="make-app-intro">
          <img src="/pembrel-logo.png" width={48} height={48} alt="" />
          <p>Give a website a place of its own on your desktop.</p>
        </div>
        <TextField
          label="App name"
          placeholder="My App"
          required
          maxLength={100}
          inputRef={nameField}
          value={name}
          onInput={setName}
        />
        <TextField
          label="Website address"
          type="url"
          required
          spellcheck={false}
          placeholder="https://"
          value={address}
          onInput={setAddress}
        />
        <div class="check-group">
          <Check
            label="Keep website data separate"
            detail="Use an independent profile for this app."
            checked={separateProfile}
            onChange={setSeparateProfile}
          />
          <Check
            label="Create a desktop shortcut"
            detail="Open this app from your desktop."
            checked={desktopShortcut}
            onChange={setDesktopShortcut}
          />
        </div>
        {error && (
          <p class="form-error" role="alert">
            {error}
          </p>
        )}
        <div class="dialog-buttons">
          <button type="button" class="secondary-button" onClick={() => void closeOwnWindow()}>
            Cancel
          </button>
          <button type="submit" class="primary-button" disabled={working || !name.trim() || !address.trim()}>
            {working ? "Creating…" : "Create App"}
          </button>
        </div>
      </form>
    </SecondaryWindow>
  );
}
