import type { ComponentType } from "preact";

/** A lucide icon, or anything drawn the same way. */
export type IconComponent = ComponentType<{ size?: number; class?: string; "aria-hidden"?: "true" }>;

interface Props {
  icon: IconComponent;
  /** What a screen reader says; also the tooltip unless `title` says it shorter. */
  label: string;
  title?: string;
  size: number;
  onClick: () => void;
}

/** The small square button of list rows, bars and section headings: an icon and its name. */
export function IconButton({ icon: Icon, label, title = label, size, onClick }: Props) {
  return (
    <button type="button" class="icon-button small" aria-label={label} title={title} onClick={onClick}>
      <Icon size={size} />
    </button>
  );
}
