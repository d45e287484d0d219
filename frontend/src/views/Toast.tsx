import { X } from "lucide-preact";
import { useObservable } from "../state/useObservable";
import { scheduleMeasure } from "../ui/measurement";
import { dismissToast, toast } from "../ui/toast";

export function Toast() {
  const message = useObservable(toast);
  if (!message) return null;
  return (
    // A region over the page views; measured again once it has risen into its place.
    <div class="toast" role="status" data-region="toast" onAnimationEnd={scheduleMeasure}>
      <span>{message}</span>
      <button type="button" class="icon-button small" aria-label="Dismiss notification" title="Dismiss notification" onClick={dismissToast}>
        <X size={14} />
      </button>
    </div>
  );
}
