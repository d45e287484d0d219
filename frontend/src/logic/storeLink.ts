// The Chrome Web Store link rules, as the controller applies them, for the preview and the
// fallback store button.

export const STORE_HOST = "chromewebstore.google.com";
export const LEGACY_STORE_HOST = "chrome.google.com";

/** The store's page of extensions, which the settings open in a new tab. */
export const STORE_EXTENSIONS_PAGE = `https://${STORE_HOST}/category/extensions`;
/** What a store link looks like, for the install-from-link field's placeholder. */
export const STORE_LINK_EXAMPLE = `https://${STORE_HOST}/detail/…`;

export const NOT_A_STORE_LINK = "Paste an HTTPS extension detail link from the Chrome Web Store.";
export const NO_EXTENSION_IN_LINK = "This Chrome Web Store link does not identify an extension.";

export type StoreLinkResult = { id: string } | { error: string };

/** True when the address names a port, including the default one (which URL parsing drops). */
function hasExplicitPort(text: string): boolean {
  const authority = text.replace(/^[a-z][a-z0-9+.-]*:\/\//i, "").split(/[/?#\\]/)[0];
  const host = authority.slice(authority.lastIndexOf("@") + 1);
  return /:[^\]]*$/.test(host);
}

export function storeId(link: string): StoreLinkResult {
  const text = link.trim();
  let url: URL;
  try {
    url = new URL(text);
  } catch {
    return { error: NOT_A_STORE_LINK };
  }
  if (url.protocol !== "https:" || url.username || url.password || url.port || hasExplicitPort(text)) {
    return { error: NOT_A_STORE_LINK };
  }
  const host = url.hostname.toLowerCase();
  if (host !== STORE_HOST && host !== LEGACY_STORE_HOST) return { error: NOT_A_STORE_LINK };
  const pieces = url.pathname.split("/").filter(Boolean);
  const last = pieces[pieces.length - 1] ?? "";
  const detailPage =
    host === STORE_HOST
      ? pieces[0] === "detail"
      : pieces.length >= 2 && pieces[0] === "webstore" && pieces[1] === "detail";
  if (pieces.length > 0 && detailPage && /^[a-p]{32}$/.test(last)) return { id: last };
  return { error: NO_EXTENSION_IN_LINK };
}
