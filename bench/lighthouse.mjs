// Lighthouse's performance of the built site as a phone loads it (mobile
// settings, simulated throttling): the score and the largest contentful paint
// of each run and their medians. Reported only; the target (a score of at
// least 95) is never asserted, and the exit status is non-zero only when no
// measurement could be made.
//
//   node bench/lighthouse.mjs [site folder] [runs]
//
// The site is build/web/site unless given (cmake --workflow --preset web);
// 3 runs unless given.
import { existsSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const site = process.argv[2] ?? path.resolve(here, "../build/web/site");
const runs = Number(process.argv[3] ?? 3);
if (!existsSync(path.join(site, "index.html")) || !(runs >= 1)) {
    console.error(`no site in ${site} (cmake --workflow --preset web builds it), or a bad number of runs`);
    process.exit(2);
}
const { tools, auditSite } = await import(path.resolve(here, "../web/lighthouse.mjs"));
const found = await tools();
if (found.missing) {
    console.error(found.missing);
    process.exit(2);
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const scores = [];
const lcps = [];
for (let k = 1; k <= runs; ++k) {
    const { scores: s, metrics, runtimeError } = await auditSite(site, ["performance"], found);
    if (runtimeError) {
        console.error(`run ${k}: ${runtimeError}`);
        process.exit(1);
    }
    scores.push(Math.round(s.performance * 100));
    lcps.push(metrics.lcp);
    console.log(`run ${k}: performance ${scores.at(-1)}, LCP ${(metrics.lcp / 1000).toFixed(2)} s, ` +
                `FCP ${(metrics.fcp / 1000).toFixed(2)} s, TBT ${Math.round(metrics.tbt)} ms, ` +
                `CLS ${metrics.cls.toFixed(3)}, speed index ${(metrics.si / 1000).toFixed(2)} s`);
}
const score = median(scores);
console.log(`median of ${runs}: performance ${score} (target at least 95: ${score >= 95 ? "met" : "not met"}), ` +
            `LCP ${(median(lcps) / 1000).toFixed(2)} s`);
