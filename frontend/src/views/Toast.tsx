import { X } from "lucide-preact";
import { useObservable } from "../state/useObservable";
import { scheduleMeasure } from "../ui/measurement";
import { dismissToast, toast } from "../ui/toast";
import { IconButton } from "./IconButton";

export function Toast() {
  const message = useObservable(toast);
  return (
    // The live region stays in the document so that a screen reader announces each new message;
    // the bar inside it is a region over the page views, measured again once it has risen into place.
    <div class="toast-live" role="status" aria-live="polite">
      {message && (
        <div class="toast" data-region="toast" onAnimationEnd={scheduleMeasure}>
          <span>{message}</span>
          <IconButton icon={X} size={14} label="Dismiss notification" onClick={dismissToast} />
        </div>
      )}
    </div>
  );
}
