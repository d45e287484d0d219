import { describe, expect, it } from "vitest";
import { downloadCountText, downloadStatusText, sizeText } from "../../src/logic/downloads";
import { accessSummary } from "../../src/logic/extensionAccess";
import { sourceLines } from "../../src/logic/sourceLines";
import type { Download } from "../../src/state/types";

const MiB = 1024 * 1024;

const download = (extra: Partial<Download>): Download => ({
  id: "d",
  url: "https://example.com/f",
  filename: "f",
  path: "/tmp/f",
  received: 0,
  total: 0,
  state: "downloading",
  ...extra,
});

describe("download sizes", () => {
  it.each([
    [0, "0 B"],
    [1023, "1023 B"],
    [1024, "1.0 KB"],
    [1536, "1.5 KB"],
    [MiB - 1, "1024.0 KB"],
    [MiB, "1.0 MB"],
    [3 * MiB, "3.0 MB"],
    [52.25 * MiB, "52.3 MB"],
  ])("writes %d bytes as %s", (bytes, text) => {
    expect(sizeText(bytes)).toBe(text);
  });

  it.each([
    [{ received: 1536, total: 3 * MiB }, "1.5 KB of 3.0 MB · downloading"],
    [{ received: 734_003, total: 0 }, "716.8 KB · downloading"],
    [{ received: 812, total: 812, state: "completed" }, "812 B of 812 B · completed"],
    [
      { received: 20, total: 400, state: "interrupted", error: "The network connection was lost." },
      "The network connection was lost.",
    ],
  ])("describes %j as %s", (fields, text) => {
    expect(downloadStatusText(download(fields))).toBe(text);
  });

  it("counts downloads in the singular and the plural", () => {
    expect([0, 1, 2].map(downloadCountText)).toEqual(["0 downloads", "1 download", "2 downloads"]);
  });
});

describe("page source lines", () => {
  const source = "<html>\n\n<body>\r\n<p>Hi</p>\n</BODY>";

  it("numbers every line from 1 and shows an empty line as one space", () => {
    expect(sourceLines(source, "")).toEqual([
      { number: 1, text: "<html>" },
      { number: 2, text: " " },
      { number: 3, text: "<body>" },
      { number: 4, text: "<p>Hi</p>" },
      { number: 5, text: "</BODY>" },
    ]);
  });

  it("keeps each matching line's own number, ignoring case", () => {
    expect(sourceLines(source, "Body")).toEqual([
      { number: 3, text: "<body>" },
      { number: 5, text: "</BODY>" },
    ]);
    expect(sourceLines(source, "nothing")).toEqual([]);
  });

  it("ends the last line at a final line break but keeps empty lines before it", () => {
    expect(sourceLines("a\n\n", "").map((line) => line.text)).toEqual(["a", " "]);
    expect(sourceLines("", "")).toEqual([{ number: 1, text: " " }]);
  });
});

describe("extension access lines", () => {
  it("lists permissions, then website access, with all websites spelled out", () => {
    expect(accessSummary(["storage", "tabs"], ["<all_urls>", "https://*.example.com/*"])).toBe(
      "• storage\n• tabs\n• Read and change data on all websites\n• Read and change data on https://*.example.com/*",
    );
  });

  it("says so when nothing is requested", () => {
    expect(accessSummary([], [])).toBe("No website access or additional permissions requested.");
  });
});
