// How fast the built site answers on a phone: headless Chromium at 360x740
// with touch, a cold cache, the site served compressed as a static host
// serves it (web/serve.mjs: the build's .br and .gz copies), the network and
// the processor slowed down through the DevTools protocol
// (Network.emulateNetworkConditions, Emulation.setCPUThrottlingRate), in two
// profiles:
//   - Lighthouse's mobile one: 150 ms round trip, 1.6 Mbit/s down, 4x CPU;
//   - Slow 3G: 2,000 ms latency a request, 400 kbit/s down, 4x CPU.
// For each it prints the time to the form shown and to the first Calcular
// answered (a job of one piece, its element, volume and mix, and the tap
// made as soon as the form shows: the first line of the purchase list shown),
// beside the floor: the bytes fetched for that answer divided by the
// bandwidth, plus the requests that must follow one another times the
// latency. Then the time to a ready calculator on a warm visit (the service
// worker's copy), the bytes of each file (raw, gzip, brotli), and
// Lighthouse's mobile scores. Reported only, never asserted: the exit status
// is non-zero only when a measurement could not be made.
//
//   node bench/web_load.mjs [site folder] [--runs N] [--no-lighthouse]
//
// The site is build/web/site unless given (cmake --workflow --preset web);
// 3 runs of each profile unless given (the median is reported).
import { existsSync, readdirSync, readFileSync, statSync } from "node:fs";
import { createRequire } from "node:module";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { mkdtempSync, rmSync } from "node:fs";

const here = path.dirname(fileURLToPath(import.meta.url));
const web = path.resolve(here, "../web");
const args = process.argv.slice(2);
const option = (name) => {
    const at = args.indexOf(name);
    if (at < 0) return undefined;
    const [, value] = args.splice(at, 2);
    return value;
};
const flag = (name) => {
    const at = args.indexOf(name);
    if (at >= 0) args.splice(at, 1);
    return at >= 0;
};
const runs = Number(option("--runs") ?? 3);
const lighthouseToo = !flag("--no-lighthouse");
const site = path.resolve(args[0] ?? path.join(here, "../build/web/site"));
const fail = (why) => {
    console.error(why);
    process.exit(2);
};
if (!existsSync(path.join(site, "index.html"))) fail(`no site in ${site} (cmake --workflow --preset web builds it)`);
if (!(runs >= 1)) fail("--runs takes a number of runs, 1 or more");

let puppeteer;
try {
    const require = createRequire(path.join(web, "package.json"));
    puppeteer = (await import(require.resolve("puppeteer-core"))).default;
} catch {
    fail("puppeteer-core is not installed (npm ci --prefix web, as .ci/install-web.sh does)");
}
const executablePath = [process.env.QLX_CHROMIUM, "/usr/bin/chromium-headless-shell", "/usr/bin/chromium"]
    .filter(Boolean).find((p) => existsSync(p));
if (!executablePath) fail("no Chromium (Debian's chromium-headless-shell or chromium)");
const { serveSite } = await import(path.join(web, "serve.mjs"));

const profiles = [
    { name: "Lighthouse mobile", latency: 150, bitsPerSecond: 1.6e6, cpu: 4, target: "at most 1.0 s",
      met: (answer) => answer <= 1000 },
    { name: "Slow 3G", latency: 2000, bitsPerSecond: 400e3, cpu: 4, target: "at most 1.2 x the floor",
      met: (answer, floor) => answer <= 1.2 * floor },
];
const phone = { width: 360, height: 740, deviceScaleFactor: 2, isMobile: true, hasTouch: true };
const seconds = (ms) => (ms / 1000).toFixed(2) + " s";
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// ---- The files' bytes -------------------------------------------------------

// What the form needs before it can answer; what the console view adds.
const formFiles = ["index.html", "qlx102_page.js", "job_store.js", "form_view.js", "qlx102_form.js",
                   "qlx102_form.wasm"];
const consoleFiles = ["console_view.js", "xterm.js", "xterm.css", "qlx102.js", "qlx102.wasm"];
const sizeOf = (name) => (existsSync(path.join(site, name)) ? statSync(path.join(site, name)).size : NaN);
const files = readdirSync(site).filter((n) => !/\.(br|gz)$/.test(n)).sort();
const bytes = Object.fromEntries(files.map((n) => [n, {
    raw: sizeOf(n), gzip: sizeOf(n + ".gz") || sizeOf(n), brotli: sizeOf(n + ".br") || sizeOf(n),
}]));

function printBytes() {
    console.log("== The site's files: bytes raw, gzip and brotli (as served to a browser that takes br)");
    const row = (name, b) => console.log(`${name.padEnd(34)} ${String(b.raw).padStart(8)} ` +
                                         `${String(b.gzip).padStart(8)} ${String(b.brotli).padStart(8)}`);
    console.log(`${"file".padEnd(34)} ${"raw".padStart(8)} ${"gzip".padStart(8)} ${"brotli".padStart(8)}`);
    for (const name of files) row(name, bytes[name]);
    const sum = (names) => names.reduce((t, n) => ({
        raw: t.raw + bytes[n].raw, gzip: t.gzip + bytes[n].gzip, brotli: t.brotli + bytes[n].brotli,
    }), { raw: 0, gzip: 0, brotli: 0 });
    row("before the form's first answer", sum(formFiles.filter((n) => bytes[n])));
    row("added by the console view", sum(consoleFiles.filter((n) => bytes[n])));
    row("the whole site", sum(files));
}

// ---- One load ---------------------------------------------------------------

// Set in the page before its own scripts: the moments, on the page's clock,
// of the first frame with the form's button laid out and of the first frame
// with the answer's rows.
function watchFrames() {
    window.qlxBench = { formShown: 0, answered: 0 };
    const frame = () => {
        const now = performance.now();
        const button = document.getElementById("calculate");
        if (!qlxBench.formShown && button && button.getBoundingClientRect().height > 0) {
            qlxBench.formShown = now;
        }
        const outcome = document.getElementById("outcome");
        if (!qlxBench.answered && outcome && !outcome.hidden &&
            document.querySelector("#purchase-list .store")?.textContent) {
            qlxBench.answered = now;
        }
        if (!qlxBench.answered) requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
}

async function throttle(page, profile) {
    const cdp = await page.createCDPSession();
    await cdp.send("Network.enable");
    await cdp.send("Network.emulateNetworkConditions", {
        offline: false,
        latency: profile.latency,
        downloadThroughput: profile.bitsPerSecond / 8,
        uploadThroughput: profile.bitsPerSecond / 8,
    });
    await cdp.send("Emulation.setCPUThrottlingRate", { rate: profile.cpu });
    return cdp;
}

// Every request of the page: its URL, who asked for it, its bytes on the wire.
function recordRequests(cdp) {
    const requests = new Map();
    cdp.on("Network.requestWillBeSent", (e) => {
        const frames = e.initiator?.stack?.callFrames ?? [];
        requests.set(e.requestId, {
            url: e.request.url,
            by: e.initiator?.url || frames.find((f) => f.url)?.url || "",
            type: e.initiator?.type,
            fromServiceWorker: false,
            bytes: 0,
        });
    });
    cdp.on("Network.responseReceived", (e) => {
        const r = requests.get(e.requestId);
        if (r) r.fromServiceWorker = Boolean(e.response.fromServiceWorker);
    });
    cdp.on("Network.loadingFinished", (e) => {
        const r = requests.get(e.requestId);
        if (r) r.bytes = e.encodedDataLength;
    });
    return requests;
}

// The floor of an answer: the bytes of the files it needs over the bandwidth,
// plus one latency for each request that must wait for another's answer to
// be known (the page, then what the page names).
function floorOf(requests, origin, profile) {
    const needed = formFiles.map((n) => new URL(n === "index.html" ? "/" : n, origin).href);
    const list = [...requests.values()];
    const find = (url) => list.find((r) => r.url === url);
    const depth = (r, seen = 0) => {
        if (!r || seen > 10) return 1;
        const by = r.by && r.by !== r.url ? find(r.by) : null;
        return by ? 1 + depth(by, seen + 1) : 1;
    };
    const got = needed.map(find).filter(Boolean);
    const total = got.reduce((t, r) => t + r.bytes, 0);
    const chain = Math.max(...got.map((r) => depth(r)));
    return {
        bytes: total,
        chain,
        missing: needed.length - got.length,
        ms: (total * 8 / profile.bitsPerSecond) * 1000 + chain * profile.latency,
        other: list.filter((r) => !needed.includes(r.url)),
    };
}

async function coldLoad(browser, origin, profile) {
    const context = await browser.createBrowserContext();
    try {
        const page = await context.newPage();
        await page.setViewport(phone);
        const cdp = await throttle(page, profile);
        const requests = recordRequests(cdp);
        await page.evaluateOnNewDocument(watchFrames);
        // Not waited for: the tap comes as soon as the form shows, long
        // before the page has loaded.
        const loaded = page.goto(origin, { waitUntil: "load", timeout: 120000 }).catch((e) => e);
        // A person's job and tap, as soon as the form shows: the element
        // first, whose measure comes once the form's script runs.
        await page.waitForSelector("#calculate", { visible: true, timeout: 60000 });
        await page.select("#p1-elemento", "volume conhecido");
        await page.waitForSelector("#p1-volume_m3", { timeout: 60000 });
        await page.focus("#p1-volume_m3");
        await cdp.send("Input.insertText", { text: "2,5" });
        await page.select("#p1-traco", "2");
        await page.tap("#calculate");
        await page.evaluate(() => { window.qlxBenchTap = performance.now(); });
        await page.waitForFunction(() => window.qlxBench.answered > 0, { timeout: 120000, polling: 50 });
        await loaded;
        const times = await page.evaluate(() => ({
            ...window.qlxBench,
            ready: performance.getEntriesByName("qlx-calculator-ready")[0]?.startTime ?? 0,
            tapped: window.qlxBenchTap ?? 0,
        }));
        const floor = floorOf(requests, origin, profile);
        if (floor.missing) throw new Error("a file the form needs was never fetched");
        return { ...times, floor, context, page, cdp };
    } catch (e) {
        await context.close();
        throw e;
    }
}

// Later visits in the same browser: the service worker's copy, the network
// still slow; the times to a calculator that answers.
async function warmLoads(run, visits) {
    const { page } = run;
    await page.evaluate(() => navigator.serviceWorker.ready.then(() => {}));
    await page.waitForFunction(() => navigator.serviceWorker.controller !== null ||
        navigator.serviceWorker.getRegistration().then((r) => r && r.active && r.active.state === "activated"),
    { timeout: 120000, polling: 100 });
    // Once to let the worker take the page, then the measured visit.
    await page.reload({ waitUntil: "load" });
    await page.waitForFunction(() => window.qlx?.ready === true, { timeout: 60000, polling: 50 });
    const times = [];
    let controlled = true;
    for (let k = 0; k < visits; ++k) {
        await page.reload({ waitUntil: "domcontentloaded" });
        await page.waitForFunction(() => window.qlx?.ready === true, { timeout: 60000, polling: 50 });
        const visit = await page.evaluate(() => ({
            ready: performance.getEntriesByName("qlx-calculator-ready")[0]?.startTime ?? 0,
            controlled: navigator.serviceWorker.controller !== null,
        }));
        times.push(visit.ready);
        controlled &&= visit.controlled;
    }
    return { times, ready: median(times), controlled };
}

// ---- The runs -----------------------------------------------------------------

printBytes();
const server = await serveSite(site);
const origin = `http://localhost:${server.address().port}/`;
const profile = mkdtempSync(path.join(os.tmpdir(), "qlx102-web-load-"));
const launchArgs = ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                    "--disable-component-update", "--disable-sync", "--no-proxy-server"];
if (process.getuid?.() === 0) launchArgs.push("--no-sandbox");
const browser = await puppeteer.launch({ executablePath, headless: "shell", userDataDir: profile, args: launchArgs });
const summary = [];
try {
    for (const p of profiles) {
        console.log(`\n== ${p.name}: ${p.latency} ms latency, ${p.bitsPerSecond / 1e6} Mbit/s down, ` +
                    `${p.cpu}x CPU, cold cache, ${runs} run${runs === 1 ? "" : "s"}`);
        const results = [];
        for (let k = 1; k <= runs; ++k) {
            const run = await coldLoad(browser, origin, p);
            const f = run.floor;
            console.log(`run ${k}: form shown ${seconds(run.formShown)}, calculator ready ${seconds(run.ready)}, ` +
                        `first answer ${seconds(run.answered)} (tapped at ${seconds(run.tapped)}); floor ${seconds(f.ms)} ` +
                        `(${f.bytes} bytes / ${p.bitsPerSecond / 1e6} Mbit/s + ${f.chain} x ${p.latency} ms), ` +
                        `answer / floor ${(run.answered / f.ms).toFixed(2)}`);
            if (k === 1) {
                const others = f.other.filter((r) => r.bytes > 0)
                    .map((r) => `${new URL(r.url).pathname.slice(1) || "/"} ${r.bytes}`);
                console.log(`       also fetched before the visit ended: ${others.join(", ") || "nothing"}`);
            }
            if (p === profiles[0] && k === runs) {
                const warm = await warmLoads(run, runs);
                console.log(`warm visits (service worker${warm.controlled ? "" : ", NOT controlling"}): ` +
                            `calculator ready ${warm.times.map(seconds).join(", ")}; median ${seconds(warm.ready)}`);
                summary.push(["warm visit: calculator ready (median)", seconds(warm.ready), "at most 0.30 s",
                              warm.ready <= 300 ? "met" : "MISSED"]);
            }
            await run.context.close();
            results.push(run);
        }
        const shown = median(results.map((r) => r.formShown));
        const answered = median(results.map((r) => r.answered));
        const floor = median(results.map((r) => r.floor.ms));
        console.log(`median: form shown ${seconds(shown)}, first answer ${seconds(answered)}, floor ` +
                    `${seconds(floor)}, answer / floor ${(answered / floor).toFixed(2)}`);
        summary.push([`${p.name}: form shown`, seconds(shown), "", ""]);
        summary.push([`${p.name}: first answer (floor ${seconds(floor)})`, seconds(answered), p.target,
                      p.met(answered, floor) ? "met" : "MISSED"]);
    }

    if (lighthouseToo) {
        console.log("\n== Lighthouse, mobile settings (simulated throttling)");
        const { tools, auditSite } = await import(path.join(web, "lighthouse.mjs"));
        const found = await tools();
        if (found.missing) throw new Error(found.missing);
        const categories = ["performance", "accessibility", "best-practices", "seo"];
        const result = await auditSite(site, categories, found);
        if (result.runtimeError) throw new Error(result.runtimeError);
        const m = result.metrics;
        console.log(categories.map((c) => `${c} ${Math.round(result.scores[c] * 100)}`).join(", "));
        console.log(`FCP ${seconds(m.fcp)}, LCP ${seconds(m.lcp)}, TBT ${Math.round(m.tbt)} ms, ` +
                    `CLS ${m.cls.toFixed(3)}, speed index ${seconds(m.si)}`);
        for (const line of result.failing) console.log(`     ${line}`);
        summary.push(["Lighthouse performance", String(Math.round(result.scores.performance * 100)), "", ""]);
    }
} catch (e) {
    console.error(`a measurement could not be made: ${e.message}`);
    process.exitCode = 1;
} finally {
    await browser.close();
    server.closeAllConnections();
    server.close();
    rmSync(profile, { recursive: true, force: true });
}

console.log(`\n== Summary (${new Date().toISOString().slice(0, 10)}, ${os.cpus()[0]?.model ?? "?"})`);
for (const [what, figure, target, result] of summary) {
    console.log(`${what.padEnd(46)} ${figure.padEnd(8)} ${target.padEnd(24)} ${result}`);
}
