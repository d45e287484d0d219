import { ExternalLink, RefreshCw } from "lucide-preact";
import { restartApp, showUpdateAvailableDialog } from "../../controller/api";
import { poweredByText, taglineText } from "../../logic/engineTexts";
import type { State } from "../../state/types";
import { openAddress } from "../../ui/actions";
import { useEngineInfo } from "../../ui/engineInfo";

/** The maker's web site, credited on the About page. */
const MAKER_NAME = "the Pembrel developers";
const MAKER_SITE = "https://pembrel.app/";

export function AboutPage({ state }: { state: State }) {
  const engine = useEngineInfo();
  const poweredBy = poweredByText(engine);
  return (
    <div class="about-page">
      <img class="about-logo" src="/pembrel-logo.png" width={88} height={88} alt="" />
      <h3>Pembrel</h3>
      <p class="about-version">{`Version ${state.version}`}</p>
      {!state.packaged &&
        (state.updateReady ? (
          <button type="button" class="primary-button" onClick={() => void restartApp()}>
            {`Install Pembrel ${state.updateReady} and Relaunch`}
          </button>
        ) : (
          <button type="button" class="secondary-button" onClick={() => void showUpdateAvailableDialog()}>
            <RefreshCw size={14} aria-hidden="true" />
            Check for updates...
          </button>
        ))}
      <p class="about-tagline">{taglineText(engine)}</p>
      <p class="about-credit">
        Made by {MAKER_NAME}
        <button type="button" class="text-button" onClick={() => void openAddress(MAKER_SITE, true)}>
          <ExternalLink size={13} aria-hidden="true" />
          Visit website
        </button>
      </p>
      {poweredBy && <p class="about-engine">{poweredBy}</p>}
    </div>
  );
}
