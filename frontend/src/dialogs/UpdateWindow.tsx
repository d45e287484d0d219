import { LoaderCircle } from "lucide-preact";
import type { ComponentChildren } from "preact";
import { useEffect, useRef, useState } from "preact/hooks";
import { cancelUpdate, checkUpdates, closeOwnWindow, doUpdate, restartApp, setOwnWindowSize } from "../controller/api";
import { listen } from "../controller/connection";
import {
  afterCheck,
  afterDownload,
  progressPercent,
  readUpdateCheck,
  readUpdateResult,
  startDownload,
  type UpdateCheck,
  type UpdateStep,
  type UpdateView,
} from "../logic/updateFlow";
import { SecondaryWindow } from "./secondaryWindow";

/** How long the check's spinner stays after the answer, so the window does not flicker. */
const SETTLE_MS = 1000;

function Progress({ percent }: { percent: number }) {
  return <progress class="progress" max={100} value={percent} aria-label="Update download" />;
}

function Layout({
  title,
  children,
  buttons,
}: {
  title: string;
  children?: ComponentChildren;
  buttons?: ComponentChildren;
}) {
  return (
    <div class="update-content">
      <div class="update-main">
        <img class="update-logo" src="/pembrel-logo.png" width={44} height={44} alt="" />
        <div class="update-text">
          <h2>{title}</h2>
          {children}
        </div>
      </div>
      {buttons && <div class="dialog-buttons">{buttons}</div>}
    </div>
  );
}

function Close({ label }: { label: string }) {
  return (
    <button type="button" class="secondary-button" onClick={() => void closeOwnWindow()}>
      {label}
    </button>
  );
}

export function UpdateWindow() {
  const [view, setView] = useState<UpdateView>({ status: "checking-for-update" });
  const [check, setCheck] = useState<UpdateCheck | null>(null);
  const [percent, setPercent] = useState(0);
  const alive = useRef(true);

  const apply = ({ view: next, size }: UpdateStep) => {
    setView(next);
    void setOwnWindowSize(size.width, size.height);
  };

  // biome-ignore lint/correctness/useExhaustiveDependencies: the check runs once, when the window opens
  useEffect(() => {
    let stopListening: (() => void) | undefined;
    let settle: ReturnType<typeof setTimeout> | undefined;
    void (async () => {
      let answer: UpdateCheck | null = null;
      try {
        stopListening = await listen("UpdateDownloadProgress", (value) => setPercent(progressPercent(value)));
        answer = readUpdateCheck(await checkUpdates());
        setCheck(answer);
      } catch {
        // No connection or a failed check: both show the check's error.
        answer = null;
      }
      if (!alive.current) return stopListening?.();
      settle = setTimeout(() => alive.current && apply(afterCheck(answer)), SETTLE_MS);
    })();
    return () => {
      alive.current = false;
      clearTimeout(settle);
      stopListening?.();
    };
  }, []);

  const install = async () => {
    if (!check) return;
    setPercent(0);
    apply(startDownload());
    let outcome: UpdateView | "close";
    try {
      outcome = afterDownload(readUpdateResult(await doUpdate(check.URL, check.BinarySignatureURL)));
    } catch {
      outcome = afterDownload(null);
    }
    if (outcome === "close") void closeOwnWindow();
    else setView(outcome);
  };

  let content: ComponentChildren;
  switch (view.status) {
    case "checking-for-update":
      content = (
        <Layout title="Checking for updates...">
          <LoaderCircle size={20} class="spinning" aria-hidden="true" />
        </Layout>
      );
      break;
    case "idle":
      content = (
        <Layout title="You are up to date!">
          <p>{`Pembrel ${check?.CurrentVersion ?? ""} is currently the newest version available.`}</p>
        </Layout>
      );
      break;
    case "update-available":
      content = (
        <Layout
          title="A new version of Pembrel is available!"
          buttons={
            <>
              <Close label="Remind Me Later" />
              <button type="button" class="primary-button" onClick={() => void install()}>
                Install Update
              </button>
            </>
          }
        >
          <p>{`Pembrel ${check?.LatestVersion ?? ""} is now available — you have ${check?.CurrentVersion ?? ""}. Would you like to download it now?`}</p>
          <h3>Release notes</h3>
          <div
            class="release-notes"
            // biome-ignore lint/a11y/noNoninteractiveTabindex: long notes scroll, and a scrolling region must be reachable by the keyboard
            tabIndex={0}
          >
            {check?.ReleaseNotes}
          </div>
        </Layout>
      );
      break;
    case "downloading":
      content = (
        <Layout
          title="Downloading update..."
          buttons={
            <>
              <span class="progress-text">{`${percent}% downloaded`}</span>
              <button type="button" class="secondary-button" onClick={() => void cancelUpdate()}>
                Cancel
              </button>
            </>
          }
        >
          <Progress percent={percent} />
        </Layout>
      );
      break;
    case "downloaded":
      content = (
        <Layout
          title="Download finished"
          buttons={
            <>
              <span class="progress-text">100% downloaded</span>
              <button type="button" class="primary-button" onClick={() => void restartApp()}>
                Restart
              </button>
            </>
          }
        >
          <Progress percent={100} />
        </Layout>
      );
      break;
    case "error":
      content = (
        <Layout title="Update Error!" buttons={<Close label={view.failed === "check" ? "Close" : "Cancel Update"} />}>
          <p>
            {view.failed === "check"
              ? "Pembrel could not check for updates. Please try again later."
              : "An error occurred while downloading the update. Please try again later."}
          </p>
        </Layout>
      );
      break;
  }

  return (
    <SecondaryWindow label="Pembrel update" class={`update-window status-${view.status}`}>
      {content}
    </SecondaryWindow>
  );
}
