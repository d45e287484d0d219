// Every row of tabs, suggestions and saved links shows a host name and is drawn again on each
// keystroke and state change; parsing the same addresses each time is most of that work.
const HOST_NAMES_KEPT = 2000;
const hostNames = new Map<string, string>();

/** The host name of an address without a leading "www.", or "" when it has none. */
export function hostName(address: string): string {
  let host = hostNames.get(address);
  if (host === undefined) {
    try {
      host = new URL(address).hostname.replace(/^www\./i, "");
    } catch {
      host = "";
    }
    if (hostNames.size >= HOST_NAMES_KEPT) hostNames.clear();
    hostNames.set(address, host);
  }
  return host;
}

export function isWebAddress(address: string): boolean {
  return /^https?:/i.test(address);
}

/** The controller's cached site icon for an address, for http and https addresses only. */
export function faviconRoute(address: string): string | undefined {
  return isWebAddress(address) ? `/favicon?url=${encodeURIComponent(address)}` : undefined;
}
