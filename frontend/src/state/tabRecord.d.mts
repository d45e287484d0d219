import type { Tab } from "./types";

export function tabRecord(id: string, url: string, title: string, extra?: Partial<Tab>): Tab;
