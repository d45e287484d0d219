// A tab as the controller publishes it. Plain JavaScript so that the preview, the end-to-end
// scenarios and the benchmarks (the last two run in Node without a TypeScript step) build their
// tabs from this one record.

/** A tab at rest: loaded, not pinned, not private, silent at full volume and normal zoom. */
export function tabRecord(id, url, title, extra = {}) {
  return {
    id,
    url,
    title,
    private: false,
    pinned: false,
    unloaded: false,
    loading: false,
    canGoBack: false,
    canGoForward: false,
    muted: false,
    volume: 1,
    audible: false,
    zoom: 1,
    ...extra,
  };
}
