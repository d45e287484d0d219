import { useEffect, useRef } from "preact/hooks";
import { command } from "../../controller/api";
import { patchView, view } from "../../ui/viewState";

const CLOSE_AFTER_LEAVE_MS = 1500;
const RECHECK_WHILE_DRAGGING_MS = 250;

function sendVolume(tabId: string, percent: number, dragging: boolean): void {
  void command("set-volume", tabId, JSON.stringify({ volume: percent / 100, dragging }));
}

export function closeVolumeSlider(): void {
  patchView({ volumeTab: null, volumeDrag: null });
}

/**
 * Closes the slider a while after the pointer has left its row, but never while it is being
 * dragged. Returns the handlers for the row.
 */
export function useSliderAutoClose(tabId: string, open: boolean) {
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);
  useEffect(() => {
    if (!open) clearTimeout(timer.current);
  }, [open]);
  const schedule = (delay: number) => {
    clearTimeout(timer.current);
    timer.current = setTimeout(() => {
      const current = view.get();
      if (current.volumeTab !== tabId) return;
      if (current.volumeDrag !== null) schedule(RECHECK_WHILE_DRAGGING_MS);
      else closeVolumeSlider();
    }, delay);
  };
  return {
    onPointerLeave: () => open && schedule(CLOSE_AFTER_LEAVE_MS),
    onPointerEnter: () => clearTimeout(timer.current),
  };
}

export function VolumeSlider({ tabId, volume, title }: { tabId: string; volume: number; title: string }) {
  const { volumeDrag } = view.get();
  const value = volumeDrag ?? Math.round(volume * 100);
  const release = (event: Event) => {
    const percent = Number((event.currentTarget as HTMLInputElement).value);
    patchView({ volumeDrag: null });
    sendVolume(tabId, percent, false);
  };
  return (
    <input
      class="volume-slider"
      type="range"
      min={0}
      max={100}
      step={1}
      value={value}
      aria-label={`Volume of ${title}`}
      onClick={(event) => event.stopPropagation()}
      onDblClick={(event) => event.stopPropagation()}
      onInput={(event) => {
        const percent = Number(event.currentTarget.value);
        patchView({ volumeDrag: percent });
        sendVolume(tabId, percent, true);
      }}
      onPointerUp={release}
      onKeyUp={(event) => {
        if (event.key !== "Escape") release(event);
      }}
    />
  );
}
