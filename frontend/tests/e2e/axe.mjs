// Accessibility audit with axe-core for the scenarios that take screenshots: a serious or
// critical violation of the WCAG 2.2 A and AA rules fails the test; the milder ones are printed
// so they stay visible without blocking.
import assert from "node:assert/strict";
import { readFileSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { screenshotPath } from "./harness.mjs";

const axeSource = readFileSync(createRequire(import.meta.url).resolve("axe-core/axe.min.js"), "utf8");
const TAGS = ["wcag2a", "wcag2aa", "wcag21a", "wcag21aa", "wcag22aa"];
const BLOCKING = new Set(["serious", "critical"]);

function describeViolation({ id, impact, help, nodes }) {
  const targets = nodes.slice(0, 4).map((node) => node.target.join(" "));
  const more = nodes.length > targets.length ? ` (+${nodes.length - targets.length} more)` : "";
  return `${impact} ${id} (${nodes.length}): ${help}; ${targets.join(", ")}${more}`;
}

/** Audits the page as it is now; `name` labels the printed findings and names the saved list. */
export async function audit(page, name) {
  const loaded = await page.evaluate(() => typeof window.axe === "object");
  if (!loaded) await page.addScriptTag({ content: axeSource });
  const violations = await page.evaluate(
    (tags) =>
      window.axe.run(document, { runOnly: { type: "tag", values: tags }, resultTypes: ["violations"] }).then((result) =>
        result.violations.map(({ id, impact, help, nodes }) => ({
          id,
          impact,
          help,
          nodes: nodes.map(({ target, failureSummary }) => ({ target, failureSummary })),
        })),
      ),
    TAGS,
  );
  writeFileSync(screenshotPath(`${name}.axe.json`), JSON.stringify(violations, null, 2));
  const blocking = violations.filter((violation) => BLOCKING.has(violation.impact));
  const milder = violations.filter((violation) => !BLOCKING.has(violation.impact));
  for (const violation of milder) console.log(`axe ${name}: ${describeViolation(violation)}`);
  assert.deepEqual(
    blocking.map(describeViolation),
    [],
    blocking.map((violation) => `${describeViolation(violation)}\n  ${violation.nodes[0].failureSummary}`).join("\n"),
  );
}
