// The browser build's site in headless Chromium, served on the loopback
// address: the terminal's screens at every wait for a key equal the in-memory
// console's for the same keys at the same size; the memo downloaded from the
// page is byte for byte the Linux program's for the same answers; a reload
// keeps it; with the server gone the page still starts, from the service
// worker's cache, and the help answer opens the help page; "new memo" moves the
// memo aside; Ctrl+C ends the calculator. Screenshots at a phone's and a
// desktop's size go to the screenshot folder for a person to look at.
//
//   node site_test.mjs <site> <memory_screens> <qlx102> <screenshot folder>
//
// Exits 77 (a skip for CTest) when the site, puppeteer-core or Chromium is
// missing, unless QLX_REQUIRE_TOOLS is set (CI, where a missing one fails).
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync } from "node:fs";
import { createRequire } from "node:module";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { gzipSync } from "node:zlib";

const here = path.dirname(fileURLToPath(import.meta.url));
const webFolder = path.resolve(here, "../../web");

const skip = (why) => {
    console.log(`SKIP: ${why}`);
    process.exit(process.env.QLX_REQUIRE_TOOLS ? 1 : 77);
};

const [site, memoryScreens, program, shotsFolder] = process.argv.slice(2);
if (!shotsFolder) {
    console.error("usage: node site_test.mjs <site> <memory_screens> <qlx102> <screenshot folder>");
    process.exit(2);
}
if (!existsSync(path.join(site, "index.html"))) {
    skip(`no site in ${site} (cmake --workflow --preset web builds it)`);
}
let puppeteer;
try {
    const require = createRequire(path.join(webFolder, "package.json"));
    puppeteer = (await import(require.resolve("puppeteer-core"))).default;
} catch {
    skip("puppeteer-core is not installed (npm ci --prefix web, as .ci/install-web.sh does)");
}
const executablePath = [process.env.QLX_CHROMIUM, "/usr/bin/chromium-headless-shell",
                        "/usr/bin/chromium"].filter(Boolean).find((p) => existsSync(p));
if (!executablePath) skip("no Chromium (Debian's chromium-headless-shell or chromium)");
const { serveSite } = await import(path.join(webFolder, "serve.mjs"));

const failures = [];
const check = (ok, what, detail = "") => {
    console.log(`${ok ? "ok  " : "FAIL"} ${what}`);
    if (!ok) {
        failures.push(what);
        if (detail) console.log(detail);
    }
};

// ---- What the other builds give for the same keys --------------------------

const temporary = mkdtempSync(path.join(os.tmpdir(), "qlx102-site-test-"));
let folders = 0;
const newFolder = () => {
    const folder = path.join(temporary, String(++folders));
    mkdirSync(folder);
    return folder;
};

function inMemory(width, height, steps, prepare = () => {}) {
    const folder = newFolder();
    prepare(folder);
    const out = execFileSync(memoryScreens, [String(width), String(height), ...steps],
                             { cwd: folder, encoding: "utf8" });
    const run = JSON.parse(out);
    const memo = path.join(folder, "mc-qlx101.txt");
    run.memo = existsSync(memo) && statSync(memo).isFile() ? readFileSync(memo) : Buffer.alloc(0);
    return run;
}

// The Linux program with the answers on its standard input.
function linuxMemo(answers) {
    const folder = newFolder();
    execFileSync(program, [], { cwd: folder, input: answers.map((a) => a + "\n").join("") });
    return readFileSync(path.join(folder, "mc-qlx101.txt"));
}

// ---- The page --------------------------------------------------------------

const screenOf = (page) => page.evaluate(() => {
    const term = window.Module.qlxTerm;
    const buffer = term.buffer.active;
    const rows = [];
    for (let y = 0; y < term.rows; ++y) {
        rows.push(buffer.getLine(buffer.baseY + y).translateToString(true).replace(/ +$/, ""));
    }
    return { rows, x: buffer.cursorX, y: buffer.cursorY };
});

const sameScreen = (a, b) => a.x === b.x && a.y === b.y && a.rows.length === b.rows.length &&
    a.rows.every((row, y) => row === b.rows[y]);

const describe = (s) => s.rows.map((row, y) => `${String(y).padStart(2)}|${row}|`).join("\n") +
    `\ncursor ${s.x},${s.y}`;

async function waitForScreen(page, wanted, timeout = 5000) {
    const until = Date.now() + timeout;
    let seen;
    for (;;) {
        seen = await screenOf(page);
        if (sameScreen(seen, wanted) || Date.now() > until) return seen;
        await new Promise((r) => setTimeout(r, 20));
    }
}

const shows = (page, text) => page.evaluate((text) => {
    const term = window.Module?.qlxTerm;
    if (!term) return false;
    const buffer = term.buffer.active;
    for (let y = 0; y < term.rows; ++y) {
        if (buffer.getLine(buffer.baseY + y)?.translateToString(true).includes(text)) return true;
    }
    return false;
}, text);

async function waitUntil(what, timeout = 10000) {
    const until = Date.now() + timeout;
    while (!(await what())) {
        if (Date.now() > until) return false;
        await new Promise((r) => setTimeout(r, 20));
    }
    return true;
}

const keyNames = { Left: "ArrowLeft", Right: "ArrowRight", Up: "ArrowUp", Down: "ArrowDown",
                   Escape: "Escape", Home: "Home", End: "End", Delete: "Delete",
                   Backspace: "Backspace", Enter: "Enter", Tab: "Tab" };

async function typeScript(page, script) {
    for (const piece of script.split(/(\{[A-Za-z]+\})/)) {
        if (piece === "") continue;
        const name = /^\{([A-Za-z]+)\}$/.exec(piece)?.[1];
        if (name) {
            await page.keyboard.press(keyNames[name]);
        } else {
            await page.keyboard.type(piece);
        }
    }
}

const helpPrompt = "Tecle A ou a para ir a pagina de ajuda";
const continuePrompt = "Informe se para";

// The help question on screen: the milliseconds from the navigation to the
// first frame that shows it, or 0 when it did not come.
async function waitForStart(page) {
    try {
        const handle = await page.waitForFunction((text) => {
            const term = window.Module?.qlxTerm;
            if (!term) return 0;
            const buffer = term.buffer.active;
            for (let y = 0; y < term.rows; ++y) {
                if (buffer.getLine(buffer.baseY + y)?.translateToString(true).includes(text)) {
                    return performance.now();
                }
            }
            return 0;
        }, { polling: "raf", timeout: 10000 }, helpPrompt);
        return Math.max(1, Math.round(await handle.jsonValue()));
    } catch {
        return 0;
    }
}

// Runs a whole dialogue, holding the screen at every wait against the
// in-memory console's at the page's terminal size.
async function dialogue(page, what, steps, prepare) {
    const size = await page.evaluate(() => [window.Module.qlxTerm.cols, window.Module.qlxTerm.rows]);
    const memory = inMemory(size[0], size[1], steps, prepare);
    check(memory.waits.length === steps.length, `${what}: the in-memory console takes every step`,
          memory.failure);
    for (let n = 0; n < steps.length; ++n) {
        const seen = await waitForScreen(page, memory.waits[n]);
        const same = sameScreen(seen, memory.waits[n]);
        check(same, `${what} at ${size[0]}x${size[1]}: wait ${n}, before "${steps[n]}"`,
              same ? "" : `the page shows:\n${describe(seen)}\nthe in-memory console shows:\n` +
                          describe(memory.waits[n]));
        if (!same) return memory;
        await typeScript(page, steps[n]);
    }
    const seen = await waitForScreen(page, memory.last);
    check(sameScreen(seen, memory.last), `${what}: the screen at the end`,
          `the page shows:\n${describe(seen)}\nthe in-memory console shows:\n${describe(memory.last)}`);
    return memory;
}

// Clicks the download button; the file that the browser saved.
async function downloadMemo(page, client, folder) {
    await client.send("Browser.setDownloadBehavior", { behavior: "allow", downloadPath: folder });
    await page.click("#download");
    const file = path.join(folder, "mc-qlx101.txt");
    await waitUntil(async () => existsSync(file) &&
                                !readdirSync(folder).some((f) => f.endsWith(".crdownload")));
    return existsSync(file) ? readFileSync(file) : null;
}

const launchArgs = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                    "--disable-background-networking", "--disable-component-update",
                    "--disable-sync", "--no-proxy-server"];
if (process.getuid?.() === 0) launchArgs.push("--no-sandbox");

let server = await serveSite(site);
const siteUrl = `http://localhost:${server.address().port}/`;
const browser = await puppeteer.launch({
    executablePath,
    headless: "shell",
    userDataDir: path.join(temporary, "profile"),
    args: launchArgs,
});

try {
    // The site's size, as a browser fetches it compressed.
    let gzipped = 0;
    for (const name of readdirSync(site)) gzipped += gzipSync(readFileSync(path.join(site, name)), { level: 9 }).length;
    console.log(`site: ${(gzipped / 1024).toFixed(1)} KiB gzipped`);
    check(gzipped <= 400 * 1024, "the site's files total at most 400 KiB gzipped");

    const page = await browser.newPage();
    const client = await page.createCDPSession();
    const pageErrors = [];
    page.on("pageerror", (e) => pageErrors.push(e.message));
    await page.setViewport({ width: 1280, height: 800 });

    // First visit: the start screen, and how long it took to show the question.
    await page.goto(siteUrl);
    const firstVisit = await waitForStart(page);
    check(firstVisit > 0, "the help question shows on the first visit");
    console.log(`navigation to the help question: ${firstVisit} ms (first visit)`);

    // Two calculations with the editing keys: Left, Home, Delete, Backspace, Esc.
    const answers = ["x", "2", "2.5", "c", "5", "0.75", "n"];
    const steps = ["x{Enter}", "12{Left}3", "{Home}{Delete}{Delete}{Delete}2{Enter}",
                   "2.55{Backspace}{Enter}", "c{Enter}", "99{Escape}", "5{Enter}",
                   "0.7x{Left}{Delete}5{End}{Enter}", "n{Enter}"];
    const memory = await dialogue(page, "desktop dialogue", steps);
    check(await waitUntil(() => page.$eval("#ended", (e) => e.classList.contains("shown"))),
          "the end of the dialogue shows that the calculator has ended");

    const downloads = newFolder();
    const memo = await downloadMemo(page, client, downloads);
    const expected = linuxMemo(answers);
    check(memo !== null && memo.equals(expected),
          "the downloaded memo is byte for byte the Linux program's for the same answers");
    check(memo !== null && memo.equals(memory.memo), "and the in-memory console's");

    // A reload starts the calculator again and keeps the memo.
    await page.reload();
    const reloaded = await waitForStart(page);
    check(reloaded > 0, "the help question shows after a reload");
    console.log(`navigation to the help question: ${reloaded} ms (reload, from the cache)`);
    const kept = await downloadMemo(page, client, newFolder());
    check(kept !== null && kept.equals(expected), "a reload keeps the memo");

    // With the server gone the page still starts, from the service worker's cache.
    await page.evaluate(() => navigator.serviceWorker.ready);
    await waitUntil(() => page.evaluate(() => navigator.serviceWorker.controller !== null));
    server.closeAllConnections();
    await new Promise((r) => server.close(r));
    await page.setOfflineMode(true);
    await page.reload();
    const offline = await waitForStart(page);
    check(offline > 0, "with the network cut off the page still starts");
    console.log(`navigation to the help question: ${offline} ms (offline)`);

    // The help answer opens the help page in a new tab, from the cache too.
    const opened = new Promise((resolve) => browser.once("targetcreated", resolve));
    await typeScript(page, "a{Enter}");
    const target = await Promise.race([opened, new Promise((r) => setTimeout(r, 5000, null))]);
    const helpPage = target && (await target.page());
    if (helpPage) await helpPage.waitForFunction(() => document.readyState === "complete").catch(() => {});
    check(helpPage !== null && helpPage.url() === siteUrl + "ajuda.html",
          "the help answer opens ajuda.html of the site in a new tab");
    check(helpPage !== null && (await helpPage.title()).includes("QLX102"), "the help page loads offline");
    if (helpPage) await helpPage.close();

    // "New memo", confirmed, moves the memo aside and starts an empty one.
    page.once("dialog", (d) => d.accept());
    await page.click("#new-memo");
    const aside = await page.evaluate(() => [...document.querySelectorAll("#earlier a")].map((a) => a.textContent));
    check(aside.length === 1 && /^mc-qlx101-\d{8}-\d{6}\.txt$/.test(aside[0]) &&
          await page.$eval("#download", (b) => b.disabled), "a new memo moves the old one aside");

    // Ctrl+C ends the calculator at once; the button starts it again.
    await page.keyboard.down("Control");
    await page.keyboard.press("c");
    await page.keyboard.up("Control");
    check(await waitUntil(() => page.$eval("#ended", (e) => e.classList.contains("shown"))),
          "Ctrl+C ends the calculator with a line that says so");
    await page.click("#restart");
    check(await waitForStart(page), "the restart button starts the calculator again");
    await page.setOfflineMode(false);
    server = await serveSite(site, new URL(siteUrl).port);

    // A phone, with a storage of its own: fewer columns, and the same screens
    // as the in-memory console's.
    const phoneBrowser = await browser.createBrowserContext();
    const phone = await phoneBrowser.newPage();
    phone.on("pageerror", (e) => pageErrors.push(e.message));
    await phone.setViewport({ width: 360, height: 740, deviceScaleFactor: 2, isMobile: true, hasTouch: true });
    await phone.goto(siteUrl);
    check(await phone.$eval("#console-view", (e) => e.hidden) &&
          !(await phone.$eval("#form-view", (e) => e.hidden)), "a phone opens on the form");
    await phone.tap("#show-console");
    check(await waitForStart(phone), "the help question shows on a phone after choosing the console");
    await dialogue(phone, "phone dialogue", ["x{Enter}", "3{Enter}", "1.25{Enter}"]);
    mkdirSync(shotsFolder, { recursive: true });
    await phone.screenshot({ path: path.join(shotsFolder, "phone-360x740.png") });

    // From here the browser's storage refuses to keep what is written.
    await phone.evaluate(() => {
        window.Module.qlxFileSystem().FS.syncfs = (populate, done) => done(new Error("quota"));
    });
    await typeScript(phone, "c{Enter}1{Enter}1{Enter}");
    check(await waitUntil(() => phone.$eval("#notice", (e) => e.textContent.includes("não fica guardada"))),
          "a memo that the browser's storage does not keep shows a notice");
    await page.bringToFront();
    await typeScript(page, "x{Enter}");
    await typeScript(page, "2{Enter}");
    await typeScript(page, "2.5{Enter}");
    await waitUntil(() => shows(page, continuePrompt));
    await page.screenshot({ path: path.join(shotsFolder, "desktop-1280x800.png") });
    console.log(`screenshots in ${shotsFolder}`);

    // A memo that cannot be written: a folder in its place. The page says so
    // with the same warning line as the in-memory console.
    const faultBrowser = await browser.createBrowserContext();
    const fault = await faultBrowser.newPage();
    fault.on("pageerror", (e) => pageErrors.push(e.message));
    await fault.setViewport({ width: 800, height: 600 });
    await fault.goto(siteUrl);
    check(await waitForStart(fault), "the help question shows in a fresh browser");
    await fault.evaluate(() => window.Module.qlxFileSystem().FS.mkdir("/memo/mc-qlx101.txt"));
    await dialogue(fault, "memo in the way", ["x{Enter}", "1{Enter}", "1{Enter}"],
                   (folder) => mkdirSync(path.join(folder, "mc-qlx101.txt")));
    check(await shows(fault, "Aviso: a memoria de calculo nao foi gravada"), "and it is the warning line");
    await faultBrowser.close();

    // A second page of the site waits until the first one is closed, as each
    // works on its own copy of the stored memo.
    const second = await browser.newPage();
    second.on("pageerror", (e) => pageErrors.push(e.message));
    await second.setViewport({ width: 1280, height: 800 });
    await second.goto(siteUrl);
    check(await waitUntil(() => second.$eval("#notice", (e) => e.textContent.includes("outra aba"))) &&
          !(await shows(second, helpPrompt)), "a second page waits while the first one is open");
    await page.close();
    check(await waitForStart(second), "and starts once the first one is closed");

    check(pageErrors.length === 0, "no script error on the page", pageErrors.join("\n"));
} finally {
    await browser.close();
    server.closeAllConnections();
    server.close();
    rmSync(temporary, { recursive: true, force: true });
}

console.log(`${failures.length === 0 ? "passed" : "FAILED"}: ${failures.length} of the checks failed`);
process.exit(failures.length === 0 ? 0 : 1);
