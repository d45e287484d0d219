import type { ComponentType } from "preact";

export interface MenuItem {
  /** No title makes a separator. */
  title?: string;
  icon?: ComponentType<{ size?: number | string; class?: string }>;
  /** A small picture in place of the icon (site icons in the overflow list). */
  image?: string;
  shortcut?: string;
  disabled?: boolean;
  checked?: boolean;
  /** "radio" for items of a choice, "check" for toggles. */
  kind?: "radio" | "check";
  danger?: boolean;
  submenu?: MenuItem[];
  run?: () => void;
  /** Middle-click action (closing a tab from the overflow list). */
  secondary?: () => void;
}

export const separator: MenuItem = {};

export function isSeparator(item: MenuItem): boolean {
  return !item.title;
}
