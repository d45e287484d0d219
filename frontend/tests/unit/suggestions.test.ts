import { describe, expect, it } from "vitest";
import { buildSuggestions, sectionTitle, typedRowSubtitle } from "../../src/logic/suggestions";
import type { SavedLink, Visit } from "../../src/state/types";
import { makeTab } from "./helpers";

const visit = (id: string, url: string, title = ""): Visit => ({ id, url, title, visitedAt: "2025-01-01T00:00:00Z" });
const link = (id: string, url: string, title = "", folder = false): SavedLink => ({
  id,
  parentId: "",
  url,
  title,
  folder,
});

describe("buildSuggestions", () => {
  it("lists tabs, then saved links, then history", () => {
    const result = buildSuggestions(
      "",
      [makeTab("a", { url: "https://a.test/" })],
      [link("s", "https://s.test/")],
      [visit("h", "https://h.test/")],
    );
    expect(result.map((s) => [s.kind, s.url])).toEqual([
      ["tab", "https://a.test/"],
      ["saved", "https://s.test/"],
      ["history", "https://h.test/"],
    ]);
  });

  it("lists an address once, as the first source that has it", () => {
    const url = "https://shared.test/";
    const result = buildSuggestions("shared", [makeTab("a", { url })], [link("s", url)], [visit("h", url)]);
    expect(result).toEqual([{ kind: "tab", url, title: "a", favicon: undefined }]);
  });

  it("stops at seven", () => {
    const history = Array.from({ length: 12 }, (_, i) => visit(`h${i}`, `https://h${i}.test/`));
    expect(buildSuggestions("test", [], [], history)).toHaveLength(7);
  });

  it("matches title or address, ignoring case and surrounding space", () => {
    const history = [
      visit("1", "https://one.test/", "Rust Book"),
      visit("2", "https://RUST-lang.test/"),
      visit("3", "https://other.test/", "Go"),
    ];
    expect(buildSuggestions("  rust ", [], [], history).map((s) => s.url)).toEqual([
      "https://one.test/",
      "https://RUST-lang.test/",
    ]);
  });

  it("finds matches anywhere in a long history, never across a title and its address", () => {
    const history = Array.from({ length: 2000 }, (_, i) => visit(`h${i}`, `https://site${i}.test/`, `Page ${i}`));
    const urls = (typed: string, list = history) =>
      buildSuggestions(typed, [], [], list).map((s) => s.url.slice(8, -6));
    expect(urls("site1999")).toEqual(["site1999"]);
    expect(urls("PAGE 5")).toEqual(["site5", "site50", "site51", "site52", "site53", "site54", "site55"]);
    for (const typed of ["0https", "0\nhttps", "/page", "no such page"]) expect(urls(typed)).toEqual([]);
    // A new visit makes a new list; the old one gives what it gave before.
    const next = [visit("new", "https://site-new.test/", "Page new"), ...history];
    expect(urls("page n", next)).toEqual(["site-new"]);
    expect(urls("page n")).toEqual([]);
  });

  it("skips tabs without an address and saved folders", () => {
    const result = buildSuggestions("", [makeTab("blank", { url: "" })], [link("f", "", "Folder", true)], []);
    expect(result).toEqual([]);
  });
});

describe("typed row", () => {
  it.each([
    ["example", "google", "Search with Google"],
    ["example", "duckduckgo", "Search with Duckduckgo"],
    ["example", "custom", "Search with your search engine"],
    ["news.io", "google", "Open website"],
    ["http:thing", "google", "Open website"],
    ["HTTPS://x", "google", "Open website"],
    ["localhost:3000", "google", "Open website"],
    ["version 1.2", "google", "Search with Google"],
    ["file.X", "google", "Search with Google"],
    ["READ.ME", "bing", "Open website"],
  ])("%j with %s reads %j", (text, searchEngine, subtitle) => {
    expect(typedRowSubtitle(text, { searchEngine })).toBe(subtitle);
  });

  it("names the section by whether there is text", () => {
    expect(sectionTitle("")).toBe("Recent websites");
    expect(sectionTitle("a")).toBe("Open a website or search");
  });
});
