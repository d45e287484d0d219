// Runs the browser scenarios in Chromium against a built front end. Without
// PEMBREL_FRONTEND_DIST it builds frontend/dist first.
import { spawnSync } from "node:child_process";
import { readdirSync } from "node:fs";
import { join } from "node:path";

function run(command, args) {
  const result = spawnSync(command, args, { stdio: "inherit" });
  if (result.status !== 0) process.exit(result.status ?? 1);
}

if (!process.env.PEMBREL_FRONTEND_DIST) run("npx", ["vite", "build", "--logLevel", "warn"]);
const tests = readdirSync("tests/e2e")
  .filter((name) => name.endsWith(".test.mjs"))
  .map((name) => join("tests/e2e", name));
run(process.execPath, ["--test", "--test-concurrency=1", ...tests]);
