import { Copy, FileCode, Filter, LoaderCircle } from "lucide-preact";
import { useEffect, useMemo, useState } from "preact/hooks";
import { command } from "../controller/api";
import { sourceLines } from "../logic/sourceLines";
import { activeTab } from "../logic/tabs";
import type { State } from "../state/types";
import { copyToClipboard } from "../ui/actions";
import { SearchField } from "../views/SearchField";
import { EmptyState } from "./EmptyState";

/** The numbers and the text as two aligned columns: two text nodes, however long the source. */
function SourceText({ source, filter }: { source: string; filter: string }) {
  const lines = useMemo(() => sourceLines(source, filter), [source, filter]);
  if (lines.length === 0) return <p class="source-none">No lines contain “{filter}”.</p>;
  return (
    <div class="source-text">
      <pre class="source-numbers" aria-hidden="true">
        {lines.map((line) => line.number).join("\n")}
      </pre>
      <pre class="source-lines">{lines.map((line) => line.text).join("\n")}</pre>
    </div>
  );
}

export function SourceDialog({ state }: { state: State }) {
  const [source, setSource] = useState<string | null>(null);
  const [loading, setLoading] = useState(true);
  const [filter, setFilter] = useState("");
  useEffect(() => {
    let current = true;
    void command("source").then((answer) => {
      if (!current) return;
      setSource(answer || null);
      setLoading(false);
    });
    return () => {
      current = false;
    };
  }, []);
  const address = activeTab(state)?.url ?? "";
  return (
    <div class="source-dialog">
      <div class="dialog-toolbar">
        <span class="source-address" title={address}>
          {address}
        </span>
        <SearchField
          label="Filter source lines"
          icon={Filter}
          extraClass="source-filter"
          value={filter}
          onInput={setFilter}
        />
        <button
          type="button"
          class="secondary-button"
          disabled={!source}
          onClick={() => source && void copyToClipboard(source)}
        >
          <Copy size={14} aria-hidden="true" />
          Copy source
        </button>
      </div>
      <div class="source-body">
        {loading ? (
          <div class="empty-state" role="status">
            <LoaderCircle size={24} class="spinning" />
            <p class="empty-text">Loading source…</p>
          </div>
        ) : source ? (
          <SourceText source={source} filter={filter} />
        ) : (
          <EmptyState
            icon={FileCode}
            title="Source is unavailable"
            text="Open a website in the desktop app to inspect its source."
          />
        )}
      </div>
    </div>
  );
}
