import { X } from "lucide-preact";
import { useObservable } from "../state/useObservable";
import { dismissToast, toast } from "../ui/toast";

export function Toast() {
  const message = useObservable(toast);
  if (!message) return null;
  return (
    <div class="toast" role="status">
      <span>{message}</span>
      <button type="button" class="icon-button small" aria-label="Dismiss notification" title="Dismiss notification" onClick={dismissToast}>
        <X size={14} />
      </button>
    </div>
  );
}
