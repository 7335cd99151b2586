// Lighthouse on the built site as a phone sees it (mobile settings): the
// accessibility and best-practices scores must be 100. Performance is the
// benchmark's (bench/lighthouse.mjs), never asserted here.
//
//   node lighthouse_test.mjs <site>
//
// Exits 77 (a skip for CTest) when the site, Lighthouse or Chromium is
// missing, unless QLX_REQUIRE_TOOLS is set.
import { existsSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const skip = (why) => {
    console.log(`SKIP: ${why}`);
    process.exit(process.env.QLX_REQUIRE_TOOLS ? 1 : 77);
};
const [site] = process.argv.slice(2);
if (!site) {
    console.error("usage: node lighthouse_test.mjs <site>");
    process.exit(2);
}
if (!existsSync(path.join(site, "index.html"))) skip(`no site in ${site}`);
const { tools, auditSite } = await import(path.resolve(here, "../../web/lighthouse.mjs"));
const found = await tools();
if (found.missing) skip(found.missing);

const result = await auditSite(site, ["accessibility", "best-practices"], found);
let failed = 0;
for (const [category, score] of Object.entries(result.scores)) {
    const ok = score === 1;
    if (!ok) ++failed;
    console.log(`${ok ? "ok  " : "FAIL"} ${category}: ${Math.round(score * 100)}`);
}
if (result.runtimeError) {
    ++failed;
    console.log(`FAIL Lighthouse: ${result.runtimeError}`);
}
for (const line of result.failing) console.log(`     ${line}`);
console.log(`${Object.keys(result.scores).length - failed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
