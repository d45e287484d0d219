import { describe, expect, it } from "vitest";
import { DEFAULT_CUSTOM_TEMPLATE, searchTemplateError, TEMPLATE_MESSAGE } from "../../src/logic/searchTemplate";

describe("custom search template", () => {
  it.each([
    "https://www.google.com/search?q=%s",
    "http://localhost:8080/find?terms=%s",
    "  https://kagi.com/search?q=%s  ",
    "https://example.com/search/%s",
    "https://example.com/#q=%s",
    "HTTPS://EXAMPLE.COM/?q=%s&lang=en",
  ])("accepts %s", (template) => {
    expect(searchTemplateError(template)).toBe("");
  });

  it("accepts the template that choosing Custom… fills in", () => {
    expect(searchTemplateError(DEFAULT_CUSTOM_TEMPLATE)).toBe("");
  });

  it.each([
    ["no %s", "https://example.com/search?q="],
    ["%s in the host", "https://%s.example.com/"],
    ["%s in the host with a path", "https://search.%s/?q=%s"],
    ["another scheme", "ftp://example.com/?q=%s"],
    ["no scheme", "example.com/?q=%s"],
    ["white space inside", "https://example.com/?q=%s &x"],
    ["user information", "https://me@example.com/?q=%s"],
    ["no host", "file:///search?q=%s"],
    ["empty", ""],
  ])("refuses %s with the template message", (_case, template) => {
    expect(searchTemplateError(template)).toBe(TEMPLATE_MESSAGE);
  });

  it("shows the parser's own message for an address that does not parse", () => {
    let parserMessage = "";
    try {
      new URL("http://[::1/?q=first");
    } catch (error) {
      parserMessage = (error as Error).message;
    }
    expect(parserMessage).not.toBe("");
    expect(searchTemplateError("http://[::1/?q=%s")).toBe(parserMessage);
  });
});
