// What the settings and About pages say about the engine and the system the browser runs on.
// The desktop app reports both; nothing here names a platform of its own.

export interface EngineInfo {
  /** "WebKitGTK 2.50.4"; empty when unknown. */
  engine: string;
  /** "Linux"; empty when unknown. */
  system: string;
  /** Who asks the user when a permission's answer is "ask". */
  prompter: string;
  /** The system must allow camera and microphone as well. */
  systemGrantsDevices: boolean;
  /** The system's own settings choose the default browser. */
  defaultBrowserInSettings: boolean;
}

/** The preview, or a desktop app that did not answer. */
export const UNKNOWN_ENGINE: EngineInfo = {
  engine: "",
  system: "",
  prompter: "Pembrel",
  systemGrantsDevices: false,
  defaultBrowserInSettings: false,
};

/** The controller's answer to "engine-info"; members that are missing or mistyped stay unknown. */
export function readEngineInfo(text: string): EngineInfo {
  let data: unknown;
  try {
    data = JSON.parse(text);
  } catch {
    return UNKNOWN_ENGINE;
  }
  if (typeof data !== "object" || data === null) return UNKNOWN_ENGINE;
  const value = data as Record<string, unknown>;
  const textOf = (name: keyof EngineInfo, fallback: string) =>
    typeof value[name] === "string" && value[name] ? (value[name] as string) : fallback;
  return {
    engine: textOf("engine", ""),
    system: textOf("system", ""),
    prompter: textOf("prompter", UNKNOWN_ENGINE.prompter),
    systemGrantsDevices: value.systemGrantsDevices === true,
    defaultBrowserInSettings: value.defaultBrowserInSettings === true,
  };
}

export function taglineText(info: EngineInfo): string {
  return info.system ? `A tiny browser for ${info.system}.` : "A tiny browser.";
}

/** Empty when the engine is not known. */
export function poweredByText(info: EngineInfo): string {
  return info.engine ? `Powered by ${info.engine}` : "";
}

export function privacyIntroText(info: EngineInfo): string {
  const intro = "Choose what websites can access.";
  return info.systemGrantsDevices && info.system
    ? `${intro} ${info.system} also needs to allow Pembrel to use these devices.`
    : intro;
}

export function askNoteText(info: EngineInfo): string {
  return `With Ask, ${info.prompter} asks you when a website wants access.`;
}

export function defaultBrowserText(info: EngineInfo): string {
  return info.defaultBrowserInSettings && info.system
    ? `Open ${info.system} settings to choose Pembrel.`
    : "Make Pembrel the browser that opens your web links.";
}
