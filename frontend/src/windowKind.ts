export type WindowKind = "browser" | "make-app" | "update";

/** Which window this page renders, from its "window" query parameter. */
export function windowKind(search: string): WindowKind {
  const kind = new URLSearchParams(search).get("window");
  return kind === "make-app" || kind === "update" ? kind : "browser";
}
