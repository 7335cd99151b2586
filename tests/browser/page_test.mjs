// The help page in headless Chromium with the network cut off: it loads no
// resource but itself, a phone's 360 px leave no horizontal scroll and every
// table whole in its box, body text stays 16 px or more, both languages show
// the five mixes, and screenshots at 360 and 1280 px are kept for a person to
// look at.
//
//   node page_test.mjs <ajuda.html> <folder for the screenshots>
//
// Exits 77 (a skip for CTest) when puppeteer-core or Chromium is missing.
import { existsSync, mkdirSync } from "node:fs";
import path from "node:path";
import { pathToFileURL } from "node:url";

// CI has installed every tool (QLX_REQUIRE_TOOLS): there a missing one fails.
const skip = (why) => {
    console.log(`SKIP: ${why}`);
    process.exit(process.env.QLX_REQUIRE_TOOLS ? 1 : 77);
};

const [pagePath, shotsFolder] = process.argv.slice(2);
if (!pagePath || !shotsFolder) {
    console.error("usage: node page_test.mjs <ajuda.html> <screenshot folder>");
    process.exit(2);
}

let puppeteer;
try {
    puppeteer = (await import("puppeteer-core")).default;
} catch {
    skip("puppeteer-core is not installed (npm ci in tests/browser, as .ci/install-deps.sh does)");
}
const browsers = [
    process.env.QLX_CHROMIUM,
    "/usr/bin/chromium-headless-shell",
    "/usr/bin/chromium",
].filter(Boolean);
const executablePath = browsers.find((p) => existsSync(p));
if (!executablePath) skip("no Chromium (Debian's chromium-headless-shell or chromium)");

const pageUrl = pathToFileURL(path.resolve(pagePath)).href;
const failures = [];
const check = (ok, what) => {
    console.log(`${ok ? "ok  " : "FAIL"} ${what}`);
    if (!ok) failures.push(what);
};

const browser = await puppeteer.launch({
    executablePath,
    headless: "shell",
    // No proxy, no name lookups, no background fetches: nothing leaves the machine.
    args: [
        "--no-sandbox",
        "--no-proxy-server",
        "--host-resolver-rules=MAP * ~NOTFOUND",
        "--disable-background-networking",
        "--disable-component-update",
        "--disable-default-apps",
        "--disable-sync",
        "--no-first-run",
    ],
});

try {
    const page = await browser.newPage();
    await page.setOfflineMode(true);
    await page.setRequestInterception(true);
    const outside = [];
    page.on("request", (request) => {
        if (request.url() === pageUrl) {
            request.continue();
        } else {
            outside.push(request.url());
            request.abort();
        }
    });

    mkdirSync(shotsFolder, { recursive: true });
    for (const width of [360, 1280]) {
        await page.setViewport({ width, height: 800, deviceScaleFactor: 1, isMobile: width < 600 });
        await page.goto(pageUrl, { waitUntil: "load" });
        const layout = await page.evaluate(() => ({
            scrollWidth: document.documentElement.scrollWidth,
            clientWidth: document.documentElement.clientWidth,
            bodyScrollWidth: document.body.scrollWidth,
        }));
        check(
            layout.scrollWidth <= layout.clientWidth && layout.bodyScrollWidth <= layout.clientWidth,
            `no horizontal scroll at ${width} px (page ${layout.scrollWidth} px in ${layout.clientWidth} px)`,
        );
        // Every mix's column in full view, without scrolling a table sideways:
        // within the table's scrolling box, not only within the window.
        const hidden = await page.evaluate(() =>
            [...document.querySelectorAll('[data-q="proportion"]')]
                .filter((cell) => {
                    const box = cell.closest(".wide") || document.documentElement;
                    const right = Math.min(box.getBoundingClientRect().right, document.documentElement.clientWidth);
                    return cell.getBoundingClientRect().right > right + 0.5;
                })
                .map((cell) => cell.textContent),
        );
        check(hidden.length === 0, `every mix's column in view at ${width} px${hidden.length ? ": not " + hidden.join(", ") : ""}`);
        // Every table whole in its box, so that no figure needs a sideways
        // scroll of its own (a cut column reads as a missing figure).
        const cut = await page.evaluate(() =>
            [...document.querySelectorAll(".wide")]
                .filter((box) => box.scrollWidth > box.clientWidth + 0.5)
                .map((box) => `${box.closest("section").id}: "${box.querySelector("th, caption").textContent}" ` +
                              `${box.scrollWidth} px in ${box.clientWidth} px`),
        );
        check(cut.length === 0, `every table whole in its box at ${width} px${cut.length ? ": not " + cut.join("; ") : ""}`);
        // Body text at 16 px or more; the tables' figures at 13 px or more.
        const small = await page.evaluate(() => {
            const size = (e) => parseFloat(getComputedStyle(e).fontSize);
            const text = (e) => e.textContent.trim().slice(0, 40);
            return [
                ...[...document.querySelectorAll("p, li, caption")]
                    .filter((e) => !e.closest("table") && size(e) < 16)
                    .map((e) => `${size(e)} px: "${text(e)}"`),
                ...[...document.querySelectorAll("td, th")]
                    .filter((e) => size(e) < 13)
                    .map((e) => `${size(e)} px in a table: "${text(e)}"`),
            ];
        });
        check(small.length === 0, `body text 16 px or more, tables 13 px or more at ${width} px${small.length ? ": " + small.slice(0, 5).join("; ") : ""}`);
        const shot = path.join(shotsFolder, `ajuda-${width}.png`);
        await page.screenshot({ path: shot, fullPage: true });
        console.log(`     screenshot ${shot}`);
    }

    const content = await page.evaluate(() => {
        const section = (id) => {
            const s = document.getElementById(id);
            const mixes = {};
            for (const cell of s ? s.querySelectorAll('[data-q="proportion"]') : []) {
                const box = cell.getBoundingClientRect();
                if (box.width > 0 && box.height > 0) mixes[cell.dataset.mix] = cell.textContent;
            }
            return { present: !!s, lang: s ? s.lang : "", mixes };
        };
        return {
            scripts: document.scripts.length,
            stylesheets: [...document.styleSheets].filter((s) => s.href).length,
            pt: section("pt"),
            en: section("en"),
            ptFirst: !!(
                document.getElementById("pt") &&
                document.getElementById("en") &&
                document.getElementById("pt").compareDocumentPosition(document.getElementById("en")) &
                    Node.DOCUMENT_POSITION_FOLLOWING
            ),
        };
    });
    const five = { 1: "1:2.5:5", 2: "1:2:3", 3: "1:2:2.5", 4: "1:1.5:3", 5: "1:1:2" };
    for (const lang of ["pt", "en"]) {
        check(content[lang].present, `a section "${lang}"`);
        check(JSON.stringify(content[lang].mixes) === JSON.stringify(five), `the five mixes shown in "${lang}"`);
    }
    check(content.ptFirst, "Portuguese before English");
    check(content.scripts === 0, "no script");
    check(content.stylesheets === 0, "no outside style sheet");
    check(outside.length === 0, `no outside resource${outside.length ? ": " + outside.join(", ") : ""}`);
} finally {
    await browser.close();
}

if (failures.length) {
    console.log(`${failures.length} failed`);
    process.exit(1);
}
console.log("the help page passed in the browser");
