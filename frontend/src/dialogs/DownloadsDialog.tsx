import { Download as DownloadIcon, ExternalLink, File, FileWarning, FolderOpen, X } from "lucide-preact";
import { command } from "../controller/api";
import { downloadCountText, downloadStatusText } from "../logic/downloads";
import type { Download, State } from "../state/types";
import { EmptyState } from "./EmptyState";

function DownloadRow({ download }: { download: Download }) {
  const downloading = download.state === "downloading";
  const failed = !!download.error || download.state === "interrupted" || download.state === "cancelled";
  const Icon = failed ? FileWarning : File;
  return (
    <li class={`list-row download-row state-${download.state}`}>
      <span class="download-icon" aria-hidden="true">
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
        {downloading && (
          <button
            type="button"
            class="icon-button small"
            aria-label="Cancel download"
            title="Cancel download"
            onClick={() => void command("cancel-download", download.id)}
          >
            <X size={15} />
          </button>
        )}
        {download.state === "completed" && (
          <>
            <button
              type="button"
              class="icon-button small"
              aria-label="Open download"
              title="Open download"
              onClick={() => void command("open-download", download.id)}
            >
              <ExternalLink size={15} />
            </button>
            <button
              type="button"
              class="icon-button small"
              aria-label="Show in folder"
              title="Show in folder"
              onClick={() => void command("show-download", download.id)}
            >
              <FolderOpen size={15} />
            </button>
          </>
        )}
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
