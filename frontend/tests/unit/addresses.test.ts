import { describe, expect, it } from "vitest";
import { escapeSearchText, resolvePreviewAddress } from "../../src/logic/search";
import { NO_EXTENSION_IN_LINK, NOT_A_STORE_LINK, storeId } from "../../src/logic/storeLink";
import { hostName } from "../../src/logic/url";

const google = { searchEngine: "google", customSearchURL: "" };
const ID = "abcdefghijklmnopabcdefghijklmnop";

describe("resolvePreviewAddress", () => {
  it.each([
    ["HTTPS://Example.com/x", "HTTPS://Example.com/x"],
    ["about:blank", "about:blank"],
    ["file:///C:/a.html", "file:///C:/a.html"],
    ["example.com", "https://example.com"],
    ["  example.com/path?q=1 ", "https://example.com/path?q=1"],
    ["localhost:3000/app", "http://localhost:3000/app"],
    ["127.0.0.1:8080", "http://127.0.0.1:8080"],
    ["192.168.1.1", "https://192.168.1.1"],
    ["hello world", "https://www.google.com/search?q=hello%20world"],
    ["a b+c", "https://www.google.com/search?q=a%20b%2Bc"],
    ["localhost", "http://localhost"],
  ])("%j → %j", (text, address) => {
    expect(resolvePreviewAddress(text, google)).toBe(address);
  });

  it("uses a custom template only when it holds %s", () => {
    expect(
      resolvePreviewAddress("cats", { searchEngine: "custom", customSearchURL: "https://find.test/?q=%s&x=1" }),
    ).toBe("https://find.test/?q=cats&x=1");
    expect(resolvePreviewAddress("cats", { searchEngine: "custom", customSearchURL: "https://find.test/" })).toBe(
      "https://www.google.com/search?q=cats",
    );
  });

  it("escapes every byte outside the unreserved set", () => {
    expect(escapeSearchText("é ~_-.!")).toBe("%C3%A9%20~_-.%21");
  });
});

describe("hostName", () => {
  it.each([
    ["https://www.example.com/a", "example.com"],
    ["http://localhost:8080/", "localhost"],
    ["not an address", ""],
  ])("%j → %j", (url, host) => {
    expect(hostName(url)).toBe(host);
  });
});

describe("storeId", () => {
  it.each([
    [`https://chromewebstore.google.com/detail/some-name/${ID}`, ID],
    [`https://chromewebstore.google.com/detail/some-name/${ID}/`, ID],
    [`https://chromewebstore.google.com/detail/${ID}?hl=en#reviews`, ID],
    [`HTTPS://CHROMEWEBSTORE.GOOGLE.COM/detail/x/${ID}`, ID],
    [`https://chrome.google.com/webstore/detail/x/${ID}`, ID],
  ])("accepts %s", (link, id) => {
    expect(storeId(link)).toEqual({ id });
  });

  it.each([
    [`https://chromewebstore.google.com/detail/x/${ID}/reviews`, NO_EXTENSION_IN_LINK],
    [`https://chromewebstore.google.com/detail/x/${ID.replace("a", "q")}`, NO_EXTENSION_IN_LINK],
    [`https://chromewebstore.google.com/detail/x/${ID.slice(1)}`, NO_EXTENSION_IN_LINK],
    [`https://chrome.google.com/detail/${ID}`, NO_EXTENSION_IN_LINK],
    [`https://chromewebstore.google.com:443/detail/x/${ID}`, NOT_A_STORE_LINK],
    [`https://user@chromewebstore.google.com/detail/x/${ID}`, NOT_A_STORE_LINK],
    [`http://chromewebstore.google.com/detail/x/${ID}`, NOT_A_STORE_LINK],
    [`https://example.com/detail/x/${ID}`, NOT_A_STORE_LINK],
    ["not a link", NOT_A_STORE_LINK],
  ])("refuses %s", (link, error) => {
    expect(storeId(link)).toEqual({ error });
  });
});
