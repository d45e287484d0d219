/** The host name of an address without a leading "www.", or "" when it has none. */
export function hostName(address: string): string {
  try {
    const host = new URL(address).hostname;
    return host.replace(/^www\./i, "");
  } catch {
    return "";
  }
}

export function isWebAddress(address: string): boolean {
  return /^https?:/i.test(address);
}

/** The controller's cached site icon for an address, for http and https addresses only. */
export function faviconRoute(address: string): string | undefined {
  return isWebAddress(address) ? "/favicon?url=" + encodeURIComponent(address) : undefined;
}
