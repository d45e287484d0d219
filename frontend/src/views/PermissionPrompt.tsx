import { ShieldQuestionMark } from "lucide-preact";
import { useLayoutEffect, useRef } from "preact/hooks";
import { command } from "../controller/api";
import { type PermissionPrompt as Prompt, promptText } from "../logic/permissionPrompt";

/** The question the active tab's page asks, shown over the page until the user answers. */
export function PermissionPrompt({ prompt }: { prompt: Prompt }) {
  const block = useRef<HTMLButtonElement>(null);
  const text = promptText(prompt);

  // The question takes the keyboard; the safe answer is the one Enter gives.
  // biome-ignore lint/correctness/useExhaustiveDependencies: each new question takes the keyboard again
  useLayoutEffect(() => {
    block.current?.focus({ preventScroll: true });
  }, [prompt.tabId, prompt.kind, prompt.url]);

  const answer = (allow: boolean) => void command("answer-permission", prompt.tabId, allow ? "allow" : "deny");

  return (
    <div class="permission-prompt" role="alertdialog" aria-label={text} data-region="prompt">
      <ShieldQuestionMark size={18} class="permission-icon" aria-hidden="true" />
      <p>{text}</p>
      <div class="permission-actions">
        <button ref={block} type="button" class="secondary-button" onClick={() => answer(false)}>
          Block
        </button>
        <button type="button" class="primary-button" onClick={() => answer(true)}>
          Allow
        </button>
      </div>
    </div>
  );
}
