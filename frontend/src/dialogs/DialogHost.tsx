// Where the browser window's dialogs live. The panels' code loads the first time one opens, so
// the window starts without it; the extension dialogs are small and always at hand.
import { useEffect, useState } from "preact/hooks";
import type { State } from "../state/types";
import { closePanel } from "../ui/actions";
import { errorMessage, showToast } from "../ui/toast";
import type { ViewState } from "../ui/viewState";
import { ExtensionDialogs } from "./ExtensionDialogs";

type PanelModule = typeof import("./PanelDialog");

let panels: PanelModule | undefined;
let loading: Promise<PanelModule> | undefined;

function loadPanels(): Promise<PanelModule> {
  loading ??= import("./PanelDialog").then((module) => (panels = module));
  return loading;
}

/** The panels' module once it has loaded; starts loading it while a panel is wanted. */
function usePanels(wanted: boolean): PanelModule | undefined {
  const [, setLoaded] = useState(0);
  useEffect(() => {
    if (!wanted || panels) return;
    loadPanels().then(
      () => setLoaded((n) => n + 1),
      (error) => {
        loading = undefined;
        closePanel();
        showToast(errorMessage(error));
      },
    );
  }, [wanted]);
  return panels;
}

export function DialogHost({ state, ui }: { state: State; ui: ViewState }) {
  const module = usePanels(!!ui.panel);
  return (
    <>
      {ui.panel && module && <module.PanelDialog panel={ui.panel} state={state} />}
      <ExtensionDialogs ui={ui} />
    </>
  );
}
