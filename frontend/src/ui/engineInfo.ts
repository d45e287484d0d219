// The engine and system the desktop app reports, asked once per window.
import { useEffect } from "preact/hooks";
import { commandOrThrow } from "../controller/api";
import { type EngineInfo, readEngineInfo, UNKNOWN_ENGINE } from "../logic/engineTexts";
import { Observable } from "../state/store";
import { useObservable } from "../state/useObservable";

const engineInfo = new Observable<EngineInfo>(UNKNOWN_ENGINE);
let asked = false;

export function useEngineInfo(): EngineInfo {
  useEffect(() => {
    if (asked) return;
    asked = true;
    // The preview has no engine; its pages then say nothing about one.
    commandOrThrow("engine-info").then(
      (answer) => engineInfo.set(readEngineInfo(answer)),
      () => undefined,
    );
  }, []);
  return useObservable(engineInfo);
}
