import { useEffect, useState } from "preact/hooks";
import type { Observable } from "./store";

/** Re-renders the component whenever the observable changes. */
export function useObservable<T>(observable: Observable<T>): T {
  const [, force] = useState(0);
  useEffect(() => observable.subscribe(() => force((n) => n + 1)), [observable]);
  return observable.get();
}
