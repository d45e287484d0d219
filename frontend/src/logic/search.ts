import type { Settings } from "../state/types";

/** Search address templates by engine; "%s" stands for the escaped search text. */
export const SEARCH_ENGINES: Readonly<Record<string, string>> = {
  google: "https://www.google.com/search?q=%s",
  duckduckgo: "https://duckduckgo.com/?q=%s",
  bing: "https://www.bing.com/search?q=%s",
  ecosia: "https://www.ecosia.org/search?q=%s",
  startpage: "https://www.startpage.com/sp/search?query=%s",
  kagi: "https://kagi.com/search?q=%s",
  brave: "https://search.brave.com/search?q=%s",
  qwant: "https://www.qwant.com/?q=%s",
  yahoo: "https://search.yahoo.com/search?p=%s",
  baidu: "https://www.baidu.com/s?wd=%s",
  yandex: "https://yandex.com/search/?text=%s",
};

/** Query-component escaping: every UTF-8 byte but letters, digits and "-_.~" as %XX. */
export function escapeSearchText(text: string): string {
  let out = "";
  for (const byte of new TextEncoder().encode(text)) {
    const char = String.fromCharCode(byte);
    out += /[A-Za-z0-9\-_.~]/.test(char) ? char : `%${byte.toString(16).toUpperCase().padStart(2, "0")}`;
  }
  return out;
}

export function searchAddress(text: string, settings: Pick<Settings, "searchEngine" | "customSearchURL">): string {
  const template =
    settings.searchEngine === "custom" && settings.customSearchURL.includes("%s")
      ? settings.customSearchURL
      : (SEARCH_ENGINES[settings.searchEngine] ?? SEARCH_ENGINES.google);
  return template.split("%s").join(escapeSearchText(text));
}

const HOST_LIKE = /^(localhost|\d{1,3}(\.\d{1,3}){3}|[a-z0-9-]+(\.[a-z0-9-]+)+)(:\d+)?([/?#]\S*)?$/i;

/** What the preview makes of typed text: an address as typed, a host with a scheme, or a search. */
export function resolvePreviewAddress(
  typed: string,
  settings: Pick<Settings, "searchEngine" | "customSearchURL">,
): string {
  const text = typed.trim();
  if (/^(https?|file|about):/i.test(text)) return text;
  if (HOST_LIKE.test(text)) return (/^(localhost|127\.)/i.test(text) ? "http://" : "https://") + text;
  return searchAddress(text, settings);
}
