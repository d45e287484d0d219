import { Search } from "lucide-preact";
import type { ComponentChildren } from "preact";
import type { IconComponent } from "./IconButton";

interface Props {
  /** The placeholder, which is also the field's accessible name. */
  label: string;
  value: string;
  onInput: (value: string) => void;
  icon?: IconComponent;
  /** A class beside `search-field`, for a field that is placed differently. */
  extraClass?: string;
  /** Buttons inside the field, after the text. */
  children?: ComponentChildren;
}

/** The rounded text field with a leading icon that filters a list as the user types. */
export function SearchField({ label, value, onInput, icon: Icon = Search, extraClass, children }: Props) {
  return (
    <label class={extraClass ? `search-field ${extraClass}` : "search-field"}>
      <Icon size={14} aria-hidden="true" />
      <input
        type="text"
        placeholder={label}
        aria-label={label}
        spellcheck={false}
        value={value}
        onInput={(event) => onInput(event.currentTarget.value)}
      />
      {children}
    </label>
  );
}
