import { describe, expect, it } from "vitest";
import { filterHistory, historyItems } from "../../src/logic/history";
import type { Visit } from "../../src/state/types";

/** A visit at a local time, written as the controller writes times (with a zone offset). */
function visit(id: string, year: number, month: number, day: number, hour: number, minute: number, title = id): Visit {
  const local = new Date(year, month - 1, day, hour, minute);
  return { id, url: `https://${id}.example.com/`, title, visitedAt: local.toISOString().replace("Z", "+00:00") };
}

const labels = (visits: Visit[], locale: string) =>
  historyItems(visits, locale).map((item) =>
    item.kind === "day" ? `# ${item.label}` : `${item.visit.id} ${item.time}`,
  );

describe("history date headings", () => {
  it("heads every change of local date, around midnight too", () => {
    const visits = [
      visit("late", 2024, 5, 7, 0, 1),
      visit("night", 2024, 5, 6, 23, 59),
      visit("noon", 2024, 5, 6, 12, 5),
      visit("old", 2024, 5, 1, 9, 0),
    ];
    expect(labels(visits, "en-US")).toEqual([
      "# Tuesday, May 7",
      "late 12:01 AM",
      "# Monday, May 6",
      "night 11:59 PM",
      "noon 12:05 PM",
      "# Wednesday, May 1",
      "old 09:00 AM",
    ]);
  });

  it("writes dates and times in the given locale", () => {
    expect(labels([visit("a", 2024, 5, 6, 23, 59)], "en-GB")).toEqual(["# Monday 6 May", "a 23:59"]);
    expect(labels([visit("a", 2024, 5, 6, 8, 5)], "de-DE")).toEqual(["# Montag, 6. Mai", "a 08:05"]);
  });

  it("heads the same date again when another date came between", () => {
    const visits = [visit("a", 2024, 5, 6, 10, 0), visit("b", 2024, 5, 5, 10, 0), visit("c", 2024, 5, 6, 9, 0)];
    const headings = historyItems(visits, "en-US").filter((item) => item.kind === "day");
    expect(headings).toHaveLength(3);
    expect(new Set(headings.map((item) => item.key)).size).toBe(3);
  });

  it("reads times with nanoseconds and an offset, and survives a broken one", () => {
    const precise: Visit = {
      id: "p",
      url: "https://p.example/",
      title: "p",
      visitedAt: "2024-05-06T10:00:00.123456789+00:00",
    };
    const broken: Visit = { id: "x", url: "https://x.example/", title: "x", visitedAt: "yesterday" };
    const items = historyItems([precise, broken], "en-US");
    expect(items.filter((item) => item.kind === "visit")).toHaveLength(2);
    expect(items.at(-2)).toMatchObject({ kind: "day", label: "Unknown date" });
  });
});

describe("history search", () => {
  const history = [
    visit("lisbon", 2024, 5, 6, 10, 0, "A weekend in LISBON"),
    visit("bread", 2024, 5, 6, 9, 0, "Sourdough"),
  ];

  it("matches the title or the address, ignoring case, in history order", () => {
    expect(filterHistory(history, "lisbon").map((entry) => entry.id)).toEqual(["lisbon"]);
    expect(filterHistory(history, "BREAD.example").map((entry) => entry.id)).toEqual(["bread"]);
    expect(filterHistory(history, "  ").map((entry) => entry.id)).toEqual(["lisbon", "bread"]);
    expect(filterHistory(history, "paris")).toEqual([]);
  });
});
