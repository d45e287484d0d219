import { ChevronDown, History, Search, Trash2 } from "lucide-preact";
import { useMemo, useState } from "preact/hooks";
import { command } from "../controller/api";
import { filterHistory, historyItems } from "../logic/history";
import { hostName } from "../logic/url";
import type { State, Visit } from "../state/types";
import { openAddress } from "../ui/actions";
import { IconButton } from "../views/IconButton";
import { SearchField } from "../views/SearchField";
import { SiteIcon } from "../views/SiteIcon";
import { EmptyState } from "./EmptyState";

const CLEAR_CHOICES = [
  { days: "1", label: "Older than 1 day" },
  { days: "7", label: "Older than 7 days" },
  { days: "30", label: "Older than 30 days" },
  { days: "0", label: "All history" },
];

function ClearHistory() {
  return (
    <span class="select">
      <select
        aria-label="Clear History…"
        value=""
        onChange={(event) => {
          const days = event.currentTarget.value;
          // Back to the placeholder at once: the choice is an action, not a setting.
          event.currentTarget.value = "";
          if (days) void command("clear-history", "", days);
        }}
      >
        <option value="" disabled>
          Clear History…
        </option>
        {CLEAR_CHOICES.map(({ days, label }) => (
          <option key={days} value={days}>
            {label}
          </option>
        ))}
      </select>
      <ChevronDown size={14} aria-hidden="true" />
    </span>
  );
}

function VisitRow({ visit, time }: { visit: Visit; time: string }) {
  const title = visit.title || hostName(visit.url);
  return (
    <li class="list-row history-row">
      <button type="button" class="list-row-main" title={visit.url} onClick={() => void openAddress(visit.url, true)}>
        <SiteIcon url={visit.url} />
        <span class="list-row-text">
          <span class="list-row-title">{title}</span>
          <span class="list-row-detail">{visit.url}</span>
        </span>
        <time class="list-row-time" dateTime={visit.visitedAt}>
          {time}
        </time>
      </button>
      <IconButton
        icon={Trash2}
        size={14}
        label={`Delete ${title} from history`}
        title="Delete from history"
        onClick={() => void command("delete-history", visit.id)}
      />
    </li>
  );
}

export function HistoryDialog({ state }: { state: State }) {
  const [query, setQuery] = useState("");
  const items = useMemo(() => historyItems(filterHistory(state.history, query)), [state.history, query]);
  return (
    <div class="list-dialog">
      <div class="dialog-toolbar">
        <SearchField label="Search history" value={query} onInput={setQuery} />
        <ClearHistory />
      </div>
      {items.length === 0 ? (
        query.trim() ? (
          <EmptyState icon={Search} title="No matching pages" text="Try a different title or website address." />
        ) : (
          <EmptyState
            icon={History}
            title="Your history starts here"
            text="Websites you visit will appear here. Private tabs stay private."
          />
        )
      ) : (
        <ul class="item-list">
          {items.map((item) =>
            item.kind === "day" ? (
              <li key={item.key} class="list-heading">
                <span role="heading" aria-level={3}>
                  {item.label}
                </span>
              </li>
            ) : (
              <VisitRow key={item.visit.id} visit={item.visit} time={item.time} />
            ),
          )}
        </ul>
      )}
    </div>
  );
}
