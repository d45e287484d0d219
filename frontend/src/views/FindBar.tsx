import { ChevronDown, ChevronUp, Search, X } from "lucide-preact";
import { useEffect, useLayoutEffect, useRef, useState } from "preact/hooks";
import { command } from "../controller/api";
import { closeFindBar } from "../ui/actions";
import { patchView } from "../ui/viewState";
import { IconButton } from "./IconButton";

interface FindResult {
  tabId: string;
  found: boolean;
  error: string;
}

function search(query: string, backward: boolean): void {
  void command("find", "", JSON.stringify({ query, backward }));
}

export function FindBar({ query }: { query: string }) {
  const field = useRef<HTMLInputElement>(null);
  const [result, setResult] = useState<FindResult | null>(null);

  useLayoutEffect(() => {
    field.current?.focus();
    field.current?.select();
  }, []);

  useEffect(() => {
    const onResult = (event: Event) => {
      setResult((event as CustomEvent<FindResult>).detail ?? null);
      // The page took the focus while searching; typing goes on in the field.
      field.current?.focus({ preventScroll: true });
    };
    window.addEventListener("pembrel:find-result", onResult);
    return () => window.removeEventListener("pembrel:find-result", onResult);
  }, []);

  const status = result && query ? (result.error ? result.error : result.found ? "" : "No matches") : "";

  return (
    <div class="find-bar" role="search">
      <Search size={14} class="find-icon" aria-hidden="true" />
      <input
        ref={field}
        type="text"
        placeholder="Find in page"
        aria-label="Find in page"
        spellcheck={false}
        value={query}
        onInput={(event) => {
          patchView({ findQuery: event.currentTarget.value });
          setResult(null);
        }}
        onKeyDown={(event) => {
          if (event.key === "Enter") {
            event.preventDefault();
            search(query, event.shiftKey);
          }
        }}
      />
      {status && <span class="find-status">{status}</span>}
      <IconButton icon={ChevronUp} size={15} label="Previous match" onClick={() => search(query, true)} />
      <IconButton icon={ChevronDown} size={15} label="Next match" onClick={() => search(query, false)} />
      <IconButton icon={X} size={15} label="Close find" onClick={closeFindBar} />
    </div>
  );
}
