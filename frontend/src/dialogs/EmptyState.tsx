import type { IconComponent } from "../views/IconButton";

interface Props {
  icon: IconComponent;
  title: string;
  text: string;
}

/** What a list dialog shows when it has nothing to list. */
export function EmptyState({ icon: Icon, title, text }: Props) {
  return (
    <div class="empty-state">
      <Icon size={28} class="empty-icon" />
      <p class="empty-title">{title}</p>
      <p class="empty-text">{text}</p>
    </div>
  );
}
