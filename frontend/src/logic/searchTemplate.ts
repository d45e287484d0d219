import { SEARCH_ENGINES } from "./search";

export const TEMPLATE_MESSAGE = "Enter an http:// or https:// URL with %s for the search terms.";
export const TEMPLATE_EXAMPLE = "https://example.com/search?q=%s";

/** The template that "Custom…" starts from when none is set. */
export const DEFAULT_CUSTOM_TEMPLATE = SEARCH_ENGINES.google;

const SCHEME_PREFIX = /^[a-zA-Z][a-zA-Z0-9+.-]*:/;

function parse(text: string): URL | string {
  try {
    return new URL(text);
  } catch (error) {
    return error instanceof Error ? error.message : String(error);
  }
}

/**
 * Why a custom search template cannot be saved, or "" when it can: it must contain %s, be an
 * http or https address, and keep %s out of the host (the host must not change with the terms).
 * An address that does not parse gives the parser's own message.
 */
export function searchTemplateError(template: string): string {
  const text = template.trim();
  if (!text.includes("%s") || /\s/.test(text) || !SCHEME_PREFIX.test(text)) return TEMPLATE_MESSAGE;
  const first = parse(text.split("%s").join("first"));
  const second = parse(text.split("%s").join("second"));
  if (typeof first === "string") return first;
  if (typeof second === "string") return second;
  if (first.protocol !== "http:" && first.protocol !== "https:") return TEMPLATE_MESSAGE;
  if (!first.host || first.host !== second.host || first.username || first.password) return TEMPLATE_MESSAGE;
  return "";
}
