import { describe, expect, it } from "vitest";
import {
  afterCheck,
  afterDownload,
  COMPACT_SIZE,
  progressPercent,
  RELEASE_NOTES_SIZE,
  readUpdateCheck,
  readUpdateResult,
  startDownload,
} from "../../src/logic/updateFlow";

const check = (fields: { ShouldUpdate?: boolean; Ready?: boolean }) =>
  readUpdateCheck({ CurrentVersion: "1.0.3", LatestVersion: "1.1.0", ...fields });

describe("update window", () => {
  it.each([
    ["a downloaded update", check({ Ready: true, ShouldUpdate: false }), "downloaded", COMPACT_SIZE],
    ["a ready update wins over a newer one", check({ Ready: true, ShouldUpdate: true }), "downloaded", COMPACT_SIZE],
    ["a newer version", check({ ShouldUpdate: true }), "update-available", RELEASE_NOTES_SIZE],
    ["no newer version", check({}), "idle", COMPACT_SIZE],
  ])("after the check: %s", (_case, answer, status, size) => {
    expect(afterCheck(answer)).toEqual({ view: { status }, size });
  });

  it("shows a failed check as an error of the check", () => {
    expect(afterCheck(null)).toEqual({ view: { status: "error", failed: "check" }, size: COMPACT_SIZE });
  });

  it("uses the sizes of the window", () => {
    expect([COMPACT_SIZE, RELEASE_NOTES_SIZE]).toEqual([
      { width: 400, height: 156 },
      { width: 400, height: 372 },
    ]);
    expect(startDownload()).toEqual({ view: { status: "downloading" }, size: COMPACT_SIZE });
  });

  it.each([
    [{ Successful: true }, { status: "downloaded" }],
    [{ Cancelled: true }, "close"],
    [{ Error: "Error loading public key" }, { status: "error", failed: "download" }],
    [{}, { status: "error", failed: "download" }],
    ["not an object", { status: "error", failed: "download" }],
  ])("after the download %j", (answer, next) => {
    expect(afterDownload(readUpdateResult(answer))).toEqual(next);
  });

  it("shows a failed download call as an error of the download", () => {
    expect(afterDownload(null)).toEqual({ status: "error", failed: "download" });
  });

  it.each([
    [42.7, 42],
    [99.99, 99],
    [0, 0],
    [100, 100],
    [-3, 0],
    [250, 100],
    ["12", 0],
    [Number.NaN, 0],
  ])("shows the progress %j as %d %", (value, percent) => {
    expect(progressPercent(value)).toBe(percent);
  });

  it("reads a partial answer with empty texts and false flags", () => {
    expect(readUpdateCheck({ LatestVersion: "1.2.0", ShouldUpdate: "yes" })).toEqual({
      ShouldUpdate: false,
      CurrentVersion: "",
      LatestVersion: "1.2.0",
      ReleaseNotes: "",
      URL: "",
      BinarySignatureURL: "",
      Ready: false,
    });
  });
});
