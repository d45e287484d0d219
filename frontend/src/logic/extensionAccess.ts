import type { Extension } from "../state/types";

/** The access lines of an extension, as the install review wrote them. */
export function accessSummary(permissions: readonly string[], websiteAccess: readonly string[]): string {
  const lines = [
    ...permissions.map((permission) => `• ${permission}`),
    ...websiteAccess.map(
      (pattern) => `• Read and change data on ${pattern === "<all_urls>" ? "all websites" : pattern}`,
    ),
  ];
  return lines.length ? lines.join("\n") : "No website access or additional permissions requested.";
}

export function hasAccessLines(extension: Extension): boolean {
  return (extension.permissions?.length ?? 0) > 0 || (extension.websiteAccess?.length ?? 0) > 0;
}
