// Lighthouse (from web/node_modules) on the built site, served on the loopback
// address, in headless Chromium, as a phone: Lighthouse's mobile settings and
// simulated throttling. Used by the site's audit test and by the benchmark
// script bench/lighthouse.mjs.
import { existsSync } from "node:fs";
import { createRequire } from "node:module";
import os from "node:os";
import path from "node:path";
import { mkdtempSync, rmSync } from "node:fs";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));

// The browser and the auditor, or the reason they cannot run.
export async function tools() {
    const require = createRequire(path.join(here, "package.json"));
    let puppeteer;
    let lighthouse;
    try {
        puppeteer = (await import(require.resolve("puppeteer-core"))).default;
        lighthouse = (await import(require.resolve("lighthouse"))).default;
    } catch {
        return { missing: "puppeteer-core or lighthouse is not installed (npm ci --prefix web)" };
    }
    const chromium = [process.env.QLX_CHROMIUM, "/usr/bin/chromium-headless-shell", "/usr/bin/chromium"]
        .filter(Boolean).find((p) => existsSync(p));
    if (!chromium) return { missing: "no Chromium (Debian's chromium-headless-shell or chromium)" };
    return { puppeteer, lighthouse, chromium };
}

// Runs the categories on the site's page; returns each category's score
// (0 to 1), the audits that scored under 1 in them, and the metrics.
export async function auditSite(site, categories, { puppeteer, lighthouse, chromium }) {
    const { serveSite } = await import(path.join(here, "serve.mjs"));
    const server = await serveSite(site);
    const profile = mkdtempSync(path.join(os.tmpdir(), "qlx102-lighthouse-"));
    const args = ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                  "--disable-component-update", "--disable-sync", "--no-proxy-server"];
    if (process.getuid?.() === 0) args.push("--no-sandbox");
    const browser = await puppeteer.launch({ executablePath: chromium, headless: "shell", userDataDir: profile, args });
    try {
        const port = Number(new URL(browser.wsEndpoint()).port);
        const url = `http://localhost:${server.address().port}/`;
        const run = await lighthouse(url, { port, output: "json", logLevel: "error", onlyCategories: categories });
        const lhr = run.lhr;
        const scores = {};
        const failing = [];
        for (const id of categories) {
            const category = lhr.categories[id];
            scores[id] = category.score;
            for (const ref of category.auditRefs) {
                const audit = lhr.audits[ref.id];
                if (ref.weight > 0 && audit.score !== null && audit.score < 1) {
                    failing.push(`${id}: ${audit.id} (${audit.title}) ${audit.score}`);
                }
            }
        }
        const metric = (id) => lhr.audits[id]?.numericValue;
        return {
            scores,
            failing,
            runtimeError: lhr.runtimeError?.message,
            metrics: {
                lcp: metric("largest-contentful-paint"),
                fcp: metric("first-contentful-paint"),
                tbt: metric("total-blocking-time"),
                cls: metric("cumulative-layout-shift"),
                si: metric("speed-index"),
            },
        };
    } finally {
        await browser.close();
        server.closeAllConnections();
        server.close();
        rmSync(profile, { recursive: true, force: true });
    }
}
