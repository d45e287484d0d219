// The building blocks of the settings pages: sections, rows, toggles and selections.

import { ChevronDown } from "lucide-preact";
import type { ComponentChildren } from "preact";

export function PageHeading({ title, text }: { title: string; text?: string }) {
  return (
    <div class="settings-heading">
      <h3>{title}</h3>
      {text && <p>{text}</p>}
    </div>
  );
}

/** A titled card; `level` 3 on a page without a heading of its own, so no heading level is skipped. */
export function Section({
  title,
  level = 4,
  children,
}: {
  title?: string;
  level?: 3 | 4;
  children?: ComponentChildren;
}) {
  const Heading = level === 3 ? "h3" : "h4";
  return (
    <section class="settings-section">
      {title && <Heading class="settings-section-title">{title}</Heading>}
      <div class="settings-card">{children}</div>
    </section>
  );
}

interface RowProps {
  title: string;
  detail?: string;
  children?: ComponentChildren;
  class?: string;
}

/** A title, an optional grey detail line and a control at the right. */
export function Row({ title, detail, children, class: className }: RowProps) {
  return (
    <div class={`settings-row ${className ?? ""}`}>
      <div class="settings-row-text">
        <div class="settings-row-title">{title}</div>
        {detail && <div class="settings-row-detail">{detail}</div>}
      </div>
      {children && <div class="settings-row-control">{children}</div>}
    </div>
  );
}

interface ToggleProps {
  label: string;
  checked: boolean;
  title?: string;
  disabled?: boolean;
  onChange(checked: boolean): void;
}

/** A switch that flips its value when pressed. */
export function Toggle({ label, checked, title, disabled, onChange }: ToggleProps) {
  return (
    <button
      type="button"
      role="switch"
      class="toggle"
      aria-checked={checked}
      aria-label={label}
      title={title}
      disabled={disabled}
      onClick={() => onChange(!checked)}
    >
      <span class="toggle-knob" />
    </button>
  );
}

export interface Option {
  value: string;
  label: string;
}

interface SelectProps {
  label: string;
  value: string;
  options: readonly Option[];
  onChange(value: string): void;
}

export function Select({ label, value, options, onChange }: SelectProps) {
  return (
    <span class="select">
      <select aria-label={label} value={value} onChange={(event) => onChange(event.currentTarget.value)}>
        {options.map((option) => (
          <option key={option.value} value={option.value}>
            {option.label}
          </option>
        ))}
      </select>
      <ChevronDown size={14} aria-hidden="true" />
    </span>
  );
}
