import { Check, ChevronRight, Circle } from "lucide-preact";
import { useEffect, useLayoutEffect, useRef } from "preact/hooks";
import { placeMenu, placeSubmenu } from "../logic/menuPlacement";
import { useObservable } from "../state/useObservable";
import { closeMenus } from "../ui/actions";
import { isSeparator, type MenuItem } from "../ui/menuModel";
import { type OpenSubmenu, patchView, view } from "../ui/viewState";

/** Elements a pointer press may land on without closing the open menu. */
const MENU_SAFE_AREAS = "[data-region='popup'], [data-region='submenu'], .menu-button, .overflow-button";

function enabledButtons(container: HTMLElement | null): HTMLButtonElement[] {
  return container ? [...container.querySelectorAll<HTMLButtonElement>(":scope > .menu-item:not(:disabled)")] : [];
}

const STEPS: Record<string, "first" | "last" | 1 | -1> = { ArrowDown: 1, ArrowUp: -1, Home: "first", End: "last" };

/** Moves the focus through a menu's enabled items for an arrow, Home or End key; false for other keys. */
function moveFocus(container: HTMLElement | null, key: string): boolean {
  const step = STEPS[key];
  if (step === undefined) return false;
  const buttons = enabledButtons(container);
  if (buttons.length === 0) return true;
  const index = buttons.indexOf(document.activeElement as HTMLButtonElement);
  let next: number;
  if (step === "first") next = 0;
  else if (step === "last") next = buttons.length - 1;
  else next = index < 0 ? (step === 1 ? 0 : buttons.length - 1) : (index + step + buttons.length) % buttons.length;
  buttons[next].focus();
  return true;
}

function choose(item: MenuItem): void {
  if (item.disabled || !item.run) return;
  closeMenus();
  item.run();
}

function ItemButton({
  item,
  index,
  open,
  onOpenSubmenu,
}: {
  item: MenuItem;
  index: number;
  open?: boolean;
  onOpenSubmenu?: (index: number, element: HTMLElement, focusFirst: boolean) => void;
}) {
  const Icon = item.icon;
  const role = item.kind === "radio" ? "menuitemradio" : item.kind === "check" ? "menuitemcheckbox" : "menuitem";
  return (
    <button
      type="button"
      class={`menu-item${item.danger ? " danger" : ""}${open ? " open" : ""}`}
      role={role}
      aria-checked={item.kind ? !!item.checked : undefined}
      aria-haspopup={item.submenu ? "menu" : undefined}
      aria-expanded={item.submenu ? !!open : undefined}
      disabled={item.disabled}
      data-index={index}
      onClick={(event) => {
        if (item.submenu) onOpenSubmenu?.(index, event.currentTarget, event.detail === 0);
        else choose(item);
      }}
      onPointerEnter={(event) => {
        if (item.disabled) return;
        // Resting on another item of the parent menu closes its open submenu.
        onOpenSubmenu?.(item.submenu ? index : -1, event.currentTarget, false);
      }}
      onMouseDown={(event) => {
        if (event.button === 1) event.preventDefault();
      }}
      onAuxClick={(event) => {
        if (event.button === 1 && item.secondary) {
          event.preventDefault();
          closeMenus();
          item.secondary();
        }
      }}
    >
      <span class="menu-icon" aria-hidden="true">
        {item.checked ? (
          item.kind === "radio" ? (
            <Circle size={8} fill="currentColor" />
          ) : (
            <Check size={15} />
          )
        ) : item.image ? (
          <img src={item.image} width={16} height={16} alt="" />
        ) : Icon ? (
          <Icon size={15} />
        ) : null}
      </span>
      <span class="menu-title">{item.title}</span>
      {item.shortcut && <span class="menu-shortcut">{item.shortcut}</span>}
      {item.submenu && <ChevronRight size={14} class="menu-chevron" aria-hidden="true" />}
    </button>
  );
}

function Items({
  items,
  openIndex,
  onOpenSubmenu,
}: {
  items: MenuItem[];
  openIndex?: number;
  onOpenSubmenu?: (index: number, element: HTMLElement, focusFirst: boolean) => void;
}) {
  return (
    <>
      {items.map((item, index) =>
        isSeparator(item) ? (
          // biome-ignore lint/suspicious/noArrayIndexKey: a menu's entries stay as they are while it is open: the position is the entry
          <div key={index} class="menu-separator" role="separator" />
        ) : (
          // biome-ignore lint/suspicious/noArrayIndexKey: a menu's entries stay as they are while it is open: the position is the entry
          <ItemButton key={index} item={item} index={index} open={openIndex === index} onOpenSubmenu={onOpenSubmenu} />
        ),
      )}
    </>
  );
}

/** The open context menu (or overflow list) and its submenu. */
export function ContextMenu() {
  const { menu, submenu } = useObservable(view);
  const menuRef = useRef<HTMLDivElement>(null);
  const submenuRef = useRef<HTMLDivElement>(null);

  // biome-ignore lint/correctness/useExhaustiveDependencies: the listeners come and go with the menu opening and closing, not with each of its changes
  useEffect(() => {
    if (!menu) return;
    const onPointerDown = (event: PointerEvent) => {
      if (!(event.target instanceof Element) || !event.target.closest(MENU_SAFE_AREAS)) closeMenus();
    };
    const onBlur = () => closeMenus();
    document.addEventListener("pointerdown", onPointerDown, true);
    window.addEventListener("blur", onBlur);
    return () => {
      document.removeEventListener("pointerdown", onPointerDown, true);
      window.removeEventListener("blur", onBlur);
    };
  }, [!!menu]);

  // A closed menu gives the keyboard back to what had it, unless something else took it meanwhile.
  // biome-ignore lint/correctness/useExhaustiveDependencies: the opener is taken when the menu opens and given the focus back when it closes
  useLayoutEffect(() => {
    if (!menu) return;
    const opener = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    return () => {
      const current = document.activeElement;
      if ((!current || current === document.body) && opener?.isConnected) opener.focus({ preventScroll: true });
    };
  }, [!!menu]);

  useLayoutEffect(() => {
    if (!menu || !menuRef.current) return;
    if (menu.focusFirst) enabledButtons(menuRef.current)[0]?.focus();
    else menuRef.current.focus({ preventScroll: true });
  }, [menu]);

  useLayoutEffect(() => {
    if (submenu?.focusFirst) enabledButtons(submenuRef.current)[0]?.focus();
  }, [submenu]);

  if (!menu) return null;
  const position = placeMenu(menu.x, menu.y, menu.items.length, window.innerWidth, window.innerHeight);
  const submenuItems = submenu ? menu.items[submenu.index]?.submenu : undefined;

  const openSubmenu = (index: number, element: HTMLElement, focusFirst: boolean) => {
    if (index < 0) {
      if (submenu) patchView({ submenu: null });
      return;
    }
    if (!menuRef.current) return;
    const box = menuRef.current.getBoundingClientRect();
    const itemTop = element.getBoundingClientRect().top;
    const placed = placeSubmenu({ left: box.left, right: box.right }, itemTop, window.innerWidth);
    const next: OpenSubmenu = { index, x: placed.x, y: placed.y, focusFirst };
    if (submenu?.index === index && !focusFirst) return;
    patchView({ submenu: next });
  };

  const onMenuKey = (event: KeyboardEvent) => {
    if (moveFocus(menuRef.current, event.key)) {
      event.preventDefault();
    } else if (event.key === "ArrowRight") {
      const focused = document.activeElement as HTMLElement | null;
      const index = Number(focused?.dataset.index);
      if (focused && menu.items[index]?.submenu && !menu.items[index].disabled) {
        event.preventDefault();
        openSubmenu(index, focused, true);
      }
    }
  };

  const onSubmenuKey = (event: KeyboardEvent) => {
    event.stopPropagation();
    if (moveFocus(submenuRef.current, event.key)) {
      event.preventDefault();
    } else if (event.key === "ArrowLeft") {
      event.preventDefault();
      const parentIndex = submenu?.index;
      patchView({ submenu: null });
      menuRef.current?.querySelector<HTMLElement>(`[data-index='${parentIndex}']`)?.focus();
    } else if (event.key === "Escape") {
      event.preventDefault();
      closeMenus();
    }
  };

  return (
    <>
      <div
        ref={menuRef}
        class="context-menu"
        role="menu"
        tabIndex={-1}
        data-region="popup"
        style={{ left: `${position.x}px`, top: `${position.y}px` }}
        onKeyDown={onMenuKey}
        onScroll={() => submenu && patchView({ submenu: null })}
        onContextMenu={(event) => event.preventDefault()}
      >
        <Items items={menu.items} openIndex={submenu?.index} onOpenSubmenu={openSubmenu} />
      </div>
      {submenu && submenuItems && (
        <div
          ref={submenuRef}
          class="context-menu context-submenu"
          role="menu"
          tabIndex={-1}
          data-region="submenu"
          style={{ left: `${submenu.x}px`, top: `${submenu.y}px` }}
          onKeyDown={onSubmenuKey}
          onContextMenu={(event) => event.preventDefault()}
        >
          <Items items={submenuItems} />
        </div>
      )}
    </>
  );
}
