import { Download as DownloadIcon, ExternalLink, File, FileWarning, FolderOpen, X } from "lucide-preact";
import { command } from "../controller/api";
import { downloadCountText, downloadStatusText } from "../logic/downloads";
import type { Download, State } from "../state/types";
import { IconButton } from "../views/IconButton";
import { EmptyState } from "./EmptyState";

/** What can be done with a download in its state, as the row's buttons. */
function rowActions({ id, state }: Download) {
  if (state === "downloading")
    return [{ icon: X, label: "Cancel download", run: () => command("cancel-download", id) }];
  if (state === "completed")
    return [
      { icon: ExternalLink, label: "Open download", run: () => command("open-download", id) },
      { icon: FolderOpen, label: "Show in folder", run: () => command("show-download", id) },
    ];
  return [];
}

function DownloadRow({ download }: { download: Download }) {
  const downloading = download.state === "downloading";
  const actions = rowActions(download);
  const failed = !!download.error || download.state === "interrupted" || download.state === "cancelled";
  const Icon = failed ? FileWarning : File;
  return (
    <li class={`list-row download-row state-${download.state}`}>
      <span class="icon-tile download-icon" aria-hidden="true">
        <Icon size={20} />
      </span>
      <span class="list-row-text">
        <span class="list-row-title" title={download.path || download.filename}>
          {download.filename}
        </span>
        <span class={`list-row-detail ${download.error ? "error-text" : ""}`}>{downloadStatusText(download)}</span>
        {downloading &&
          (download.total > 0 ? (
            <progress
              class="progress"
              max={download.total}
              value={download.received}
              aria-label={`Progress of ${download.filename}`}
            />
          ) : (
            <progress class="progress" aria-label={`Progress of ${download.filename}`} />
          ))}
      </span>
      <span class="row-actions">
        {actions.map(({ icon, label, run }) => (
          <IconButton key={label} icon={icon} size={15} label={label} onClick={() => void run()} />
        ))}
      </span>
    </li>
  );
}

export function DownloadsDialog({ state }: { state: State }) {
  const downloads = state.downloads;
  return (
    <div class="list-dialog">
      <div class="dialog-toolbar">
        <span class="toolbar-count">{downloadCountText(downloads.length)}</span>
        <button
          type="button"
          class="secondary-button"
          disabled={downloads.length === 0}
          onClick={() => void command("clear-downloads")}
        >
          Clear Finished
        </button>
      </div>
      {downloads.length === 0 ? (
        <EmptyState icon={DownloadIcon} title="No downloads yet" text="Files you download will appear here." />
      ) : (
        <ul class="item-list">
          {downloads.map((download) => (
            <DownloadRow key={download.id} download={download} />
          ))}
        </ul>
      )}
    </div>
  );
}
