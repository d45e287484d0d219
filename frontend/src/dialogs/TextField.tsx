import type { Ref } from "preact";

interface Props {
  /** The caption above the field, which names it. */
  label: string;
  value: string;
  onInput: (value: string) => void;
  type?: "text" | "url";
  placeholder?: string;
  required?: boolean;
  maxLength?: number;
  spellcheck?: boolean;
  autocomplete?: "off";
  inputRef?: Ref<HTMLInputElement>;
}

/** A captioned one-line text field of a dialog's form. */
export function TextField({ label, value, onInput, type = "text", inputRef, ...input }: Props) {
  return (
    <label class="field">
      <span class="field-label">{label}</span>
      <input
        class="text-input"
        {...input}
        // Spelled out for each kind: the input's typings differ by type.
        {...(type === "url" ? { type: "url" as const } : { type: "text" as const })}
        ref={inputRef}
        value={value}
        onInput={(event) => onInput(event.currentTarget.value)}
      />
    </label>
  );
}
