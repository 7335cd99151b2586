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
    const browserContextId = page.browserContext().id;
    await client.send("Browser.setDownloadBehavior",
                      { behavior: "allow", downloadPath: folder, ...(browserContextId ? { browserContextId } : {}) });
    await page.click("#download");
    const file = path.join(folder, "mc-qlx101.txt");
    await waitUntil(async () => existsSync(file) &&
                                !readdirSync(folder).some((f) => f.endsWith(".crdownload")));
    return existsSync(file) ? readFileSync(file) : null;
}

// ---- The form view and the console view's keys ------------------------------

const phoneSize = { width: 360, height: 740, deviceScaleFactor: 2, isMobile: true, hasTouch: true };

// Visible texts whose contrast with what lies behind them is under 7:1, or
// whose size is under 16 px; targets smaller than 48 px either way.
const readability = (page) => page.evaluate(() => {
    const parse = (c) => {
        const m = /rgba?\(([^)]+)\)/.exec(c);
        if (!m) return null;
        const p = m[1].split(/[\s,/]+/).filter(Boolean).map(Number);
        return { r: p[0], g: p[1], b: p[2], a: p.length > 3 ? p[3] : 1 };
    };
    const channel = (v) => ((v /= 255) <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4);
    const luminance = (c) => 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b);
    const behind = (e) => {
        for (; e; e = e.parentElement) {
            const c = parse(getComputedStyle(e).backgroundColor);
            if (c && c.a > 0) return c;
        }
        return { r: 255, g: 255, b: 255, a: 1 };
    };
    const lowContrast = [];
    const smallText = [];
    const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    for (let node; (node = walker.nextNode());) {
        const e = node.parentElement;
        const text = node.textContent.trim();
        if (!text || !e.checkVisibility() || e.closest("button:disabled, .skip")) continue;
        const style = getComputedStyle(e);
        const [hi, lo] = [luminance(parse(style.color)), luminance(behind(e))].sort((a, b) => b - a);
        const ratio = (hi + 0.05) / (lo + 0.05);
        if (ratio < 7) lowContrast.push(`"${text.slice(0, 30)}" ${ratio.toFixed(2)}:1`);
        if (parseFloat(style.fontSize) < 16) smallText.push(`"${text.slice(0, 30)}" ${style.fontSize}`);
    }
    const smallTargets = [];
    for (const e of document.querySelectorAll("button, input:not([type=radio]), summary, label.mix, a")) {
        const r = e.getBoundingClientRect();
        if (!e.checkVisibility() || r.right <= 0 || e.closest(".skip")) continue;
        if (r.width < 48 || r.height < 48) {
            smallTargets.push(`${e.id || e.textContent.trim().slice(0, 20)} ${Math.round(r.width)}x${Math.round(r.height)}`);
        }
    }
    return { lowContrast, smallText, smallTargets, overflow: document.documentElement.scrollWidth - innerWidth };
});

// Empties a field and types into it as a phone's keyboard does.
async function typeInto(page, cdp, selector, text) {
    await page.$eval(selector, (e) => {
        e.value = "";
        e.focus();
        e.dispatchEvent(new Event("input", { bubbles: true }));
    });
    if (text) await cdp.send("Input.insertText", { text });
}

const memoSize = (page) => page.evaluate(() => {
    try {
        return window.Module.qlxFileSystem().FS.stat("/memo/mc-qlx101.txt").size;
    } catch {
        return 0;
    }
});

// The report lines of the form's result rows, as the memo holds them.
const formRows = (page) => page.$$eval("#rows > div", (rows) => rows.map((row) =>
    "  " + row.querySelector("dt").textContent + row.querySelector("dd").textContent));

// The value of a report line: "...: Nscim= 17.2" for Nscim.
const valueOf = (rows, name) => Number(rows.find((row) =>
    new RegExp(`[: ]${name}(\\([^)]*\\))?=`).test(row)).split("=").pop());

async function formTests() {
    const context = await browser.createBrowserContext();
    await context.overridePermissions(new URL(siteUrl).origin,
                                      ["clipboard-read", "clipboard-write", "clipboard-sanitized-write"]);
    const phone = await context.newPage();
    phone.on("pageerror", (e) => pageErrorsOf.push(e.message));
    await phone.setViewport(phoneSize);
    const cdp = await phone.createCDPSession();
    await phone.goto(siteUrl);
    const ready = await waitUntil(() => phone.evaluate(() => window.qlx?.ready === true));
    check(ready && !(await phone.$eval("#form-view", (e) => e.hidden)) &&
          !(await phone.evaluate(() => "Terminal" in window)),
          "a phone opens on the form, without loading the terminal widget");

    // The mixes' proportions and fck, as the program's banner has them.
    const expected = linuxMemo(["x", "2", "2.5", "n"]);
    const lines = expected.toString("latin1").split("\r\n");
    const mixes = await phone.$$eval(".mix b", (all) => all.map((b) => b.textContent));
    check(mixes.length === 5 && mixes.every((text, k) => {
        const m = /^Traço (\d) · ([\d,:]+) · fck\u00a0(\d+)\u00a0MPa$/.exec(text);
        return m && Number(m[1]) === k + 1 && lines.some((line) =>
            line.includes(`fck=${m[3].padStart(2, "0")}MPa`) &&
            line.endsWith(`Traco ${k + 1} = ${m[2].replaceAll(",", ".")}`));
    }), "the five mixes are the banner's, proportions and fck", mixes.join("\n"));

    // Tap a mix, type 2,5 as a phone keyboard sends it, calculate.
    await phone.tap("input[name=mix][value='2']");
    await phone.focus("#volume");
    await cdp.send("Input.insertText", { text: "2,5" });
    await phone.tap("#calculate");
    await waitUntil(() => phone.$eval("#outcome", (e) => !e.hidden));
    const rows = await formRows(phone);
    check(rows.length === 18 && rows.every((row, k) => row === lines[22 + k]),
          "the result rows are the program's report lines for mix 2 and 2,5",
          rows.map((row, k) => `${row}|\n${lines[22 + k]}|`).join("\n"));
    check((await phone.$eval("#read-data", (e) => e.textContent)).includes("volume lido: 2.5 m³"),
          "the volume as read shows with the results");

    // The purchase list and the batch plan follow from the rows.
    const v = Object.fromEntries(["Npare1", "Nbrt1", "Caguaps", "Cagua", "Nscim", "Vpare", "Vpbrt"]
        .map((name) => [name, valueOf(rows, name)]));
    const near = (a, b) => Math.abs(a - b) <= 1e-5 * Math.max(1, Math.abs(b));
    const listed = await phone.$eval("#purchase-list", (e) => ({ ...e.dataset, text: e.textContent }));
    const planned = await phone.$eval("#batch-list", (e) => ({ ...e.dataset, text: e.textContent }));
    check(Number(listed.bags) === Math.ceil(v.Nscim * 1.1 - 1e-9) && listed.text.includes("19 sacos de 50 kg"),
          "whole bags after the 10 % allowance: 17.2 becomes 19");
    // The allowance is on sand and gravel too: 1555 and 910 litres as the
    // boxes measure them, plus 10 %, as the help page's worked example buys.
    check(near(Number(listed.sand), v.Nscim * v.Npare1 * v.Vpare * 1.1) &&
          listed.text.includes("Areia úmida: 1710 litros (1,71 m³)") && listed.text.includes("= 1555 litros, mais 10 % de folga") &&
          near(Number(listed.gravel), v.Nscim * v.Nbrt1 * v.Vpbrt * 1.1) &&
          listed.text.includes("Brita 1: 1001 litros (1 m³)") && listed.text.includes("= 910 litros, mais 10 % de folga") &&
          listed.text.includes(`Água: até ${v.Cagua} litros (o máximo, para areia seca`),
          "damp sand Nscim x Npare1 x Vpare, each gravel Nscim x Nbrt1 x Vpbrt, with the allowance, the water",
          listed.text);
    check(Number(planned.full) === Math.floor(v.Nscim) && near(Number(planned.part), v.Nscim - Math.floor(v.Nscim)) &&
          planned.text.includes("17 betonadas") && planned.text.includes("0,2 saco (10 kg de cimento)") &&
          planned.text.includes(`no máximo ${String(v.Caguaps).replace(".", ",")} litros de água (relação água/cimento 0,61)`) &&
          planned.text.includes("com areia úmida, menos") && planned.text.includes("no máximo 6,1 litros de água"),
          "the batch plan: 17 full-bag batches and the last partial one, the water as the most for dry sand",
          planned.text);

    const looks = await readability(phone);
    check(looks.overflow <= 0, "nothing is wider than the phone's screen, so no word is cut");
    check(looks.lowContrast.length === 0, "every text has a contrast of at least 7:1", looks.lowContrast.join("\n"));
    check(looks.smallText.length === 0, "no text is under 16 px", looks.smallText.join("\n"));
    check(looks.smallTargets.length === 0, "every target is at least 48 px", looks.smallTargets.join("\n"));
    mkdirSync(shotsFolder, { recursive: true });
    await phone.evaluate(() => scrollTo(0, 0));
    await phone.screenshot({ path: path.join(shotsFolder, "phone-form-360x740.png") });
    for (const [part, name] of [["#results", "results"], ["#purchase", "purchase"]]) {
        await phone.$eval(part, (e) => e.scrollIntoView());
        await phone.screenshot({ path: path.join(shotsFolder, `phone-${name}-360x740.png`) });
    }

    // The memo holds the program's block for the same answers.
    const memo = await downloadMemo(phone, cdp, newFolder());
    check(memo !== null && memo.equals(expected),
          "the form's memo is byte for byte the Linux program's for the same answers");

    // A sheet shared or printed goes to a site without the form's mix buttons:
    // the warning on structural use goes with it.
    const structuralWarning = "precisam do projeto de um engenheiro: nenhum traço medido em padiolas o substitui";

    // Share without the Web Share API: the clipboard, with a notice.
    await phone.evaluate(() => Object.defineProperty(navigator, "share", { value: undefined, configurable: true }));
    await phone.tap("#share");
    await waitUntil(() => phone.$eval("#share-notice", (e) => e.textContent !== ""));
    const shared = await phone.evaluate(() => navigator.clipboard.readText()).catch(() => "");
    check(shared.includes(lines[36].trim()) && shared.includes("19 sacos de 50 kg") &&
          shared.includes("17 betonadas") && shared.includes(structuralWarning) &&
          (await phone.$eval("#share-notice", (e) => e.textContent)).includes("copiada"),
          "Share copies the calculation, the list, the plan and the structural warning as plain text, and says so",
          shared);

    // The allowance is the user's, and remembered.
    await typeInto(phone, cdp, "#waste", "0");
    check((await phone.$eval("#purchase-list", (e) => e.dataset.bags)) === "18", "with no allowance, 18 bags");
    await typeInto(phone, cdp, "#waste", "");
    check((await phone.$eval("#waste-message", (e) => e.textContent)).includes("A lista usa 0 %") &&
          (await phone.$eval("#purchase-list", (e) => e.dataset.bags)) === "18",
          "an empty allowance is refused beside the field, and the list keeps the last one");
    await typeInto(phone, cdp, "#waste", "0");
    await phone.reload();
    await waitUntil(() => phone.evaluate(() => window.qlx?.ready === true));
    check((await phone.$eval("#waste", (e) => e.value)) === "0", "the allowance is remembered");

    // Print: the calculation, the list and the plan, with the date, on one A4 page.
    await phone.tap("input[name=mix][value='2']");
    await typeInto(phone, cdp, "#volume", "2,5");
    await phone.tap("#calculate");
    await waitUntil(() => phone.$eval("#outcome", (e) => !e.hidden));
    await typeInto(phone, cdp, "#waste", "10");
    check((await phone.$eval("#purchase-list", (e) => e.dataset.bags)) === "19", "back to 10 %, 19 bags");
    await phone.emulateMediaType("print");
    await phone.setViewport({ ...phoneSize, width: 794, height: 1123, deviceScaleFactor: 1 });
    await phone.screenshot({ path: path.join(shotsFolder, "print-a4.png"), fullPage: true });
    const printed = await phone.evaluate(() => ["#print-date", "#rows", "#purchase-list", "#batch-list",
                                                "#calc-form fieldset", "#volume", "#share"]
        .map((s) => document.querySelector(s).checkVisibility()));
    const pdf = Buffer.from(await phone.pdf({ format: "A4", printBackground: true }));
    const pages = (pdf.toString("latin1").match(/\/Type\s*\/Page(?![a-z])/g) || []).length;
    const printedText = await phone.evaluate(() => document.body.innerText);
    check(pages === 1 && printed.join() === "true,true,true,true,false,false,false" &&
          printedText.includes("19 sacos de 50 kg") && printedText.includes("17 betonadas") &&
          printedText.replace(/\s+/g, " ").includes(structuralWarning) &&
          (await phone.$eval("#print-date", (e) => e.textContent)).startsWith("Calculado em "),
          `print: one A4 page with the date, the results, the structural warning, the list and the plan, no form (${pages} pages)`);
    await phone.emulateMediaType(null);
    await phone.setViewport(phoneSize);

    // The volume field refuses, beside the field, what is no volume.
    const refusals = [
        ["", "Informe o volume"], ["   ", "Informe o volume"], ["-2", "negativo"], ["-0,5", "negativo"],
        ["0", "maior que zero"], ["0,000", "maior que zero"], ["1.500", "separar milhares"],
        ["2.750", "separar milhares"], ["1.500,5", "só um separador"], ["1,500.5", "só um separador"],
        ["2,5,1", "mais de um separador"], ["1.000.000", "mais de um separador"], ["abc", "só algarismos"],
        ["2m", "só algarismos"], ["1e3", "só algarismos"], ["+3", "só algarismos"], [",", "só algarismos"],
    ];
    const before = await memoSize(phone);
    for (const [typed, wanted] of refusals) {
        await typeInto(phone, cdp, "#volume", typed);
        await phone.tap("#calculate");
        const said = await phone.$eval("#volume-message", (e) => e.textContent);
        const invalid = await phone.$eval("#volume", (e) => e.getAttribute("aria-invalid"));
        const stale = await phone.$eval("#outcome", (e) => e.checkVisibility());
        check(said.includes(wanted) && invalid === "true" && !stale,
              `the volume "${typed}" is refused, and no earlier results stay beside it: ${said}`);
    }
    const after = await memoSize(phone);
    check(after === before, "a refused volume appends nothing to the memo", `${before} -> ${after}`);
    for (const [typed, read] of [["0,75", "0.75"], ["1,500", "1.5"], ["0.500", "0.5"], [" 3 ", "3"], [",5", "0.5"]]) {
        await typeInto(phone, cdp, "#volume", typed);
        await phone.tap("#calculate");
        const data = await phone.$eval("#read-data", (e) => e.textContent);
        const said = await phone.$eval("#volume-message", (e) => e.textContent);
        check(data.includes(`volume lido: ${read} m³`) && said === "",
              `the volume "${typed}" is read as ${read}`, `${data} / ${said}`);
    }

    // A small job: less than one bag, bought as one bag, mixed as one partial batch.
    await typeInto(phone, cdp, "#volume", "0,1");
    await phone.tap("#calculate");
    const small = await phone.evaluate(() => ["#purchase-list", "#batch-list"]
        .map((s) => document.querySelector(s).innerText));
    check(small[0].includes("Cimento: 1 saco de 50 kg (0,69 sacos + 10 % de folga") &&
          small[1].includes("Nenhuma betonada de 1 saco inteiro.") &&
          small[1].includes("Uma última betonada de 0,69 saco"),
          "0,1 m³ of mix 2: one bag to buy, no full-bag batch, one partial batch", small.join("\n"));

    // The volume from the measures: metres, metres and centimetres.
    await phone.tap("#dimensions summary");
    const tops = await phone.evaluate(() => ["length", "width"]
        .map((id) => document.getElementById(id).getBoundingClientRect().top));
    check(tops[0] === tops[1], "the measures' fields side by side line up, whatever their labels' lines",
          tops.join(" / "));
    for (const [length, width, thickness, volume] of [["10", "3,1", "8", "2,48"], ["12,5", "2,5", "8", "2,5"],
                                                      ["4", "2", "10", "0,8"], ["3.5", "1,2", "7,5", "0,315"]]) {
        await typeInto(phone, cdp, "#length", length);
        await typeInto(phone, cdp, "#width", width);
        await typeInto(phone, cdp, "#thickness", thickness);
        await phone.tap("#use-dimensions");
        check((await phone.$eval("#volume", (e) => e.value)) === volume,
              `${length} m x ${width} m x ${thickness} cm fills the volume with ${volume}`);
    }
    await typeInto(phone, cdp, "#thickness", "0,08");
    await phone.tap("#use-dimensions");
    check((await phone.$eval("#thickness-message", (e) => e.textContent)) ===
              "A espessura é em centímetros: 0,08 m são 8 cm." &&
          (await phone.$eval("#volume", (e) => e.value)) === "0,315",
          "a thickness typed in metres is refused and leaves the volume as it was");
    await typeInto(phone, cdp, "#thickness", "");
    await phone.tap("#use-dimensions");
    check((await phone.$eval("#thickness-message", (e) => e.textContent)).includes("espessura"),
          "a missing measure is refused beside its field");

    // A memo that cannot be written: the results still show, with a warning.
    await phone.evaluate(() => {
        const { FS } = window.Module.qlxFileSystem();
        FS.unlink("/memo/mc-qlx101.txt");
        FS.mkdir("/memo/mc-qlx101.txt");
    });
    await typeInto(phone, cdp, "#volume", "2,5");
    await phone.tap("#calculate");
    check((await phone.$eval("#memo-message", (e) => e.textContent)).includes("não foi gravado") &&
          (await formRows(phone)).every((row, k) => row === lines[22 + k]),
          "a memo that cannot be written leaves the results and says so");

    // The view chosen by a tap is the one the page opens with next time.
    const openedView = async () => {
        await phone.goto(siteUrl);
        return phone.evaluate(() => document.documentElement.dataset.view);
    };
    await phone.tap("#show-console");
    const remembered = await openedView();
    await phone.tap("#show-form");
    check(remembered === "console" && await openedView() === "form", "the chosen view is remembered");
    await context.close();
}

async function consoleViewTests() {
    const context = await browser.createBrowserContext();
    await context.overridePermissions(new URL(siteUrl).origin,
                                      ["clipboard-read", "clipboard-write", "clipboard-sanitized-write"]);
    const desk = await context.newPage();
    desk.on("pageerror", (e) => pageErrorsOf.push(e.message));
    await desk.setViewport({ width: 1280, height: 800 });
    const cdp = await desk.createCDPSession();
    await desk.goto(siteUrl);
    check(await waitForStart(desk), "a wide page opens on the console");
    await waitUntil(() => desk.evaluate(() =>
        (document.querySelector("#screen .xterm-accessibility-tree")?.textContent ?? "") !== ""), 3000);
    const reader = await desk.evaluate(() => ({
        label: window.Module.qlxTerm.textarea.getAttribute("aria-label"),
        live: [...document.querySelectorAll("#screen [aria-live]")].length,
        rows: document.querySelector("#screen .xterm-accessibility-tree")?.textContent ?? "",
    }));
    check(reader.label === "Entrada do calculador" && reader.live > 0 &&
          reader.rows.includes("Tecle A ou a para ir a pagina de ajuda"),
          "a screen reader gets the terminal's rows, a live region and a Portuguese label", JSON.stringify(reader));
    const inTerminal = () => desk.evaluate(() =>
        document.activeElement === window.Module.qlxTerm.textarea);

    // From the top of the page the buttons come before the terminal.
    await desk.evaluate(() => document.querySelector(".skip").focus());
    const order = [];
    for (let k = 0; k < 10 && order.at(-1) !== "terminal"; ++k) {
        await desk.keyboard.press("Tab");
        order.push(await desk.evaluate(() => document.activeElement === window.Module.qlxTerm.textarea
            ? "terminal" : document.activeElement.id || document.activeElement.tagName));
    }
    check(order.includes("show-form") && order.includes("help") &&
          order.indexOf("help") < order.indexOf("terminal"),
          `the buttons come first in the tab order: ${order.join(", ")}`);
    // Shift+Tab, as the page says beside the terminal, leaves it for the bar.
    await desk.keyboard.down("Shift");
    await desk.keyboard.press("Tab");
    await desk.keyboard.up("Shift");
    check(await desk.evaluate(() => document.getElementById("bar").contains(document.activeElement)) &&
          (await desk.$eval("#console-keys", (e) => e.textContent)).includes("Shift+Tab"),
          "Shift+Tab in the terminal moves the focus to the buttons, as the page says");

    const steps = ["x{Enter}", "2{Enter}", "2.5{Enter}", "c{Enter}", "5{Enter}", "0.75{Enter}", "n{Enter}"];
    const size = await desk.evaluate(() => [window.Module.qlxTerm.cols, window.Module.qlxTerm.rows]);
    const memory = inMemory(size[0], size[1], steps);
    await desk.evaluate(() => window.Module.qlxTerm.focus());
    await typeScript(desk, steps.slice(0, 3).join(""));
    await waitForScreen(desk, memory.waits[3]);

    // Focus goes back to the terminal after each button.
    await desk.click("#download");
    const afterDownload = await inTerminal();
    const opened = new Promise((resolve) => browser.once("targetcreated", resolve));
    await desk.click("#help");
    const help = await Promise.race([opened, new Promise((r) => setTimeout(r, 5000, null))]);
    const afterHelp = await inTerminal();
    if (help) await (await help.page())?.close();
    await desk.click("#show-console");
    check(afterDownload && afterHelp && await inTerminal(), "focus returns to the terminal after every button");

    // Ctrl+C with text selected copies it and leaves the calculator running.
    await desk.evaluate(() => window.Module.qlxTerm.selectAll());
    await desk.keyboard.down("Control");
    await desk.keyboard.press("c");
    await desk.keyboard.up("Control");
    const copied = await desk.evaluate(() => navigator.clipboard.readText()).catch(() => "");
    check(copied.includes("Nscim= 17.2") && !(await desk.$eval("#ended", (e) => e.classList.contains("shown"))),
          "Ctrl+C with a selection copies it and does not end the calculator");
    await desk.evaluate(() => window.Module.qlxTerm.clearSelection());

    // The form's block while the dialogue waits at its mix question: the two
    // never interleave, and the paused dialogue goes on untouched.
    await typeScript(desk, steps[3]);
    await waitForScreen(desk, memory.waits[4]);
    await desk.click("#show-form");
    await desk.click("input[name=mix][value='3']");
    await typeInto(desk, cdp, "#volume", "1,25");
    await desk.click("#calculate");
    await waitUntil(() => desk.$eval("#outcome", (e) => !e.hidden));
    await desk.screenshot({ path: path.join(shotsFolder, "desktop-form-1280x800.png") });
    await desk.click("#show-console");
    await typeScript(desk, steps.slice(4).join(""));
    const end = await waitForScreen(desk, memory.last);
    check(sameScreen(end, memory.last), "the dialogue goes on untouched after the form's calculation",
          describe(end));
    const memo = await downloadMemo(desk, cdp, newFolder());
    const expected = linuxMemo(["x", "2", "2.5", "c", "3", "1.25", "c", "5", "0.75", "n"]);
    check(memo !== null && memo.equals(expected),
          "the form's block lies between the dialogue's, each byte for byte the Linux program's");
    // The dialogue has ended, and the module with it: the form still works.
    await desk.click("#show-form");
    await desk.click("input[name=mix][value='1']");
    await typeInto(desk, cdp, "#volume", "1");
    await desk.click("#calculate");
    await waitUntil(() => desk.evaluate(() => window.qlx?.ready === true &&
                                              document.getElementById("read-data").textContent !== ""));
    const later = await downloadMemo(desk, cdp, newFolder());
    const withLater = linuxMemo(["x", "2", "2.5", "c", "3", "1.25", "c", "5", "0.75", "c", "1", "1", "n"]);
    check(later !== null && later.equals(withLater),
          "after the dialogue's end the form's block is still the program's, appended after the others");
    await context.close();

    // A phone on the console by the address: the soft keyboard opens and
    // closes, and the screen stays the console's, with no blank half.
    const phoneContext = await browser.createBrowserContext();
    const phone = await phoneContext.newPage();
    phone.on("pageerror", (e) => pageErrorsOf.push(e.message));
    await phone.setViewport(phoneSize);
    await phone.goto(siteUrl + "#console");
    check(await waitForStart(phone), "#console in the address opens the console on a phone");
    const phoneTerm = await phone.evaluate(() => [window.Module.qlxTerm.cols, window.Module.qlxTerm.rows]);
    const keyboard = inMemory(phoneTerm[0], phoneTerm[1], ["x{Enter}", "3{Enter}", "1.25{Enter}"]);
    await typeScript(phone, "x{Enter}");
    await waitForScreen(phone, keyboard.waits[1]);
    // The answer is typed with the keyboard open, so the calculator writes
    // while the page is low.
    await phone.setViewport({ ...phoneSize, height: 400 });
    await new Promise((r) => setTimeout(r, 400));
    await typeScript(phone, "3{Enter}");
    const typedLow = await waitForScreen(phone, keyboard.waits[2]);
    const cursorShown = await phone.evaluate(() => {
        const term = window.Module.qlxTerm;
        const box = document.getElementById("screen").getBoundingClientRect();
        const row = term.element.offsetHeight / term.rows;
        const top = term.element.getBoundingClientRect().top + term.buffer.active.cursorY * row;
        return top >= box.top && top + row <= box.bottom + 1 && box.bottom <= window.innerHeight + 1;
    });
    check(cursorShown, "with the soft keyboard open the prompt's row stays in sight");
    await phone.setViewport(phoneSize);
    await new Promise((r) => setTimeout(r, 400));
    const reopened = await waitForScreen(phone, keyboard.waits[2]);
    check(sameScreen(typedLow, keyboard.waits[2]) && sameScreen(reopened, keyboard.waits[2]),
          "after it closes the screen is whole, the console's own: no blank half",
          describe(typedLow) + "\n" + describe(reopened));
    await typeScript(phone, "1.25{Enter}");
    const after = await waitForScreen(phone, keyboard.last);
    check(sameScreen(after, keyboard.last), "and the report after it", describe(after));
    await phoneContext.close();
}

// ---- What a person does at the edges: on the way in, by phone keyboard, at
// other sizes, with text at 200 %, with a screen reader, across a reload ----

const pause = (ms) => new Promise((r) => setTimeout(r, ms));

// A page of its own browser storage, at a size, with its errors collected.
async function freshPage(size) {
    const context = await browser.createBrowserContext();
    const page = await context.newPage();
    page.on("pageerror", (e) => pageErrorsOf.push(e.message));
    await page.setViewport(size);
    const cdp = await page.createCDPSession();
    return { context, page, cdp };
}

// The answers for mix 2 and 2,5 m³ and a tap on Calcular, as a phone does.
async function askFor(page, cdp, mix, volume) {
    await page.tap(`input[name=mix][value='${mix}']`);
    await typeInto(page, cdp, "#volume", volume);
    await page.tap("#calculate");
}

const reportLines = (answers) => linuxMemo(answers).toString("latin1").split("\r\n").slice(22, 40);

// A tap on Calcular while the page is still loading on a slow network: never
// a submission of the form to the network; the button says the calculator is
// loading, and the tap is answered once it is ready.
async function tapWhileLoading() {
    const { context, page, cdp } = await freshPage(phoneSize);
    await cdp.send("Network.enable");
    await cdp.send("Network.emulateNetworkConditions",
                   { offline: false, latency: 400, downloadThroughput: 50000, uploadThroughput: 50000 });
    await cdp.send("Emulation.setCPUThrottlingRate", { rate: 4 });
    const documents = [];
    page.on("request", (r) => {
        if (r.resourceType() === "document") documents.push(r.url());
    });
    const loading = page.goto(siteUrl, { waitUntil: "load", timeout: 60000 }).catch((e) => e);
    await page.waitForSelector("#calculate", { visible: true, timeout: 30000 });
    const before = await page.evaluate(() => ({
        ready: window.qlx?.ready === true,
        button: document.getElementById("calculate").textContent,
    }));
    await askFor(page, cdp, "2", "2,5");
    await page.screenshot({ path: path.join(shotsFolder, "phone-loading-360x740.png") });
    await page.tap("#calculate"); // and again, as an impatient thumb does
    check(!before.ready && before.button.includes("O calculador ainda está carregando"),
          "before the calculator is ready its button says so", JSON.stringify(before));
    const answered = await waitUntil(() => page.evaluate(() =>
        document.querySelectorAll("#rows > div").length > 0 && !document.getElementById("outcome").hidden), 30000);
    await loading;
    const rows = answered ? await formRows(page) : [];
    const wanted = reportLines(["x", "2", "2.5", "n"]);
    check(answered && rows.every((row, k) => row === wanted[k]) && rows.length === wanted.length,
          "a tap made while the page loads is answered once the calculator is ready");
    check(documents.length === 1 && page.url() === siteUrl && !page.url().includes("?"),
          "and the form is never submitted to the network", documents.join("\n"));
    check((await memoSize(page)) === linuxMemo(["x", "2", "2.5", "n"]).length &&
          (await page.$eval("#calculate", (b) => b.textContent.trim())) === "Calcular",
          "one memo block for the kept taps, and the button says Calcular once ready");
    await context.close();
}

// The ways a phone keyboard types a text into the terminal's field.
const key229 = (cdp, type) => cdp.send("Input.dispatchKeyEvent",
    { type, key: "Unidentified", code: "", windowsVirtualKeyCode: 229, nativeVirtualKeyCode: 229 });
const keyboardWays = {
    // Most Android keyboards: key code 229, then the text inserted.
    async insert(page, cdp, text) {
        for (const c of text) {
            await key229(cdp, "rawKeyDown");
            await cdp.send("Input.insertText", { text: c });
            await key229(cdp, "keyUp");
        }
    },
    // The text inserted with no key event at all (a suggestion tapped).
    async bare(page, cdp, text) {
        await cdp.send("Input.insertText", { text });
    },
    // Predictive text: a composition that grows a letter at a time.
    async compose(page, cdp, text) {
        for (let n = 1; n <= text.length; ++n) {
            await key229(cdp, "rawKeyDown");
            await cdp.send("Input.imeSetComposition",
                           { text: text.slice(0, n), selectionStart: n, selectionEnd: n });
            await key229(cdp, "keyUp");
        }
        await cdp.send("Input.insertText", { text });
    },
    // Autocorrect within the composition: a wrong last letter, corrected.
    async correct(page, cdp, text) {
        const wrong = text.slice(0, -1) + (text.endsWith("9") ? "8" : "9");
        for (const shown of [wrong, text]) {
            await key229(cdp, "rawKeyDown");
            await cdp.send("Input.imeSetComposition",
                           { text: shown, selectionStart: shown.length, selectionEnd: shown.length });
            await key229(cdp, "keyUp");
        }
        await cdp.send("Input.insertText", { text });
    },
    // Typing that the focus leaves and comes back to halfway (the widget
    // empties its field when it loses the focus).
    async interrupted(page, cdp, text) {
        const half = Math.ceil(text.length / 2);
        await keyboardWays.insert(page, cdp, text.slice(0, half));
        await page.evaluate(() => {
            document.activeElement.blur();
            window.Module.qlxTerm.focus();
        });
        await keyboardWays.insert(page, cdp, text.slice(half));
    },
    // Autocorrect after the fact: a word typed, then replaced as a whole.
    async replace(page, cdp, text) {
        const wrong = text + "x";
        await keyboardWays.insert(page, cdp, wrong);
        await page.evaluate((n) => {
            const field = document.activeElement;
            field.setSelectionRange(field.value.length - n, field.value.length);
        }, wrong.length);
        await key229(cdp, "rawKeyDown");
        await cdp.send("Input.insertText", { text });
        await key229(cdp, "keyUp");
    },
};

// Phone keyboards in the console view: every character they insert reaches
// the line editor once, in order, whether Enter comes at once or later.
async function phoneKeyboardInTerminal() {
    const { context, page, cdp } = await freshPage({ width: 1280, height: 800 });
    // Everything that live regions were given to say, from the start.
    await page.evaluateOnNewDocument(() => {
        window.qlxSaid = [];
        new MutationObserver((changes) => {
            for (const change of changes) {
                const region = (change.target.nodeType === 1 ? change.target : change.target.parentElement)
                    ?.closest("[aria-live], [role=status], [role=alert]");
                if (region) window.qlxSaid.push(region.textContent);
            }
        }).observe(document, { subtree: true, childList: true, characterData: true });
    });
    await page.goto(siteUrl + "#console");
    check(await waitForStart(page), "the console starts for the phone keyboard's test");
    await pause(500);
    const said = await page.evaluate(() => ({
        all: window.qlxSaid.join("\n"),
        question: document.getElementById("console-said")?.textContent ?? "",
    }));
    check(!said.all.includes("Texto demais") && said.question.includes(helpPrompt),
          "at start a screen reader hears the first question, not \"Texto demais...\"", said.all.slice(-300));

    const answers = ["x", "2", "2.5", "c", "3", "1.25", "c", "5", "0.75", "n"];
    const ways = ["insert", "bare", "compose", "correct", "replace", "interrupted", "insert", "replace",
                  "correct", "bare"];
    const size = await page.evaluate(() => [window.Module.qlxTerm.cols, window.Module.qlxTerm.rows]);
    const memory = inMemory(size[0], size[1], answers.map((a) => a + "{Enter}"));
    await page.evaluate(() => window.Module.qlxTerm.focus());
    for (let n = 0; n < answers.length; ++n) {
        const seen = await waitForScreen(page, memory.waits[n]);
        const later = n % 2 === 1;
        const same = sameScreen(seen, memory.waits[n]);
        check(same, `phone keyboard: before "${answers[n]}" (${ways[n]}, Enter ${later ? "later" : "at once"})`,
              same ? "" : `the page shows:\n${describe(seen)}\nthe in-memory console shows:\n` +
                          describe(memory.waits[n]));
        if (!same) break;
        await keyboardWays[ways[n]](page, cdp, answers[n]);
        if (later) await pause(300);
        await page.keyboard.press("Enter");
    }
    const end = await waitForScreen(page, memory.last);
    check(sameScreen(end, memory.last), "phone keyboard: the screen at the end", describe(end));
    const memo = await downloadMemo(page, cdp, newFolder());
    check(memo !== null && memo.equals(linuxMemo(answers)),
          "phone keyboard: the memo is the Linux program's for the same answers");
    await context.close();
}

// A landscape phone opens the form, unless the address or the last choice
// says otherwise.
async function landscapePhone() {
    const landscape = { ...phoneSize, width: 740, height: 360 };
    const { context, page } = await freshPage(landscape);
    const opened = async (address) => {
        await page.goto(address);
        return page.evaluate(() => document.documentElement.dataset.view);
    };
    const first = await opened(siteUrl);
    const byAddress = await opened(siteUrl + "#console");
    await page.tap("#show-console");
    const remembered = await opened(siteUrl);
    check(first === "form" && byAddress === "console" && remembered === "console",
          `a phone held sideways (740x360, touch) opens the form: ${first}, ${byAddress}, ${remembered}`);
    await context.close();
}

// A desktop window narrowed and widened again: every line of the console
// stays whole, and the screen stays the console's own, cell for cell.
async function narrowThenWide() {
    const { context, page, cdp } = await freshPage({ width: 1280, height: 800 });
    await page.goto(siteUrl + "#console");
    check(await waitForStart(page), "the console starts for the narrowing test");
    const answers = ["x", "2", "2.5", "c", "1", "1", "n"];
    const steps = answers.map((a) => a + "{Enter}");
    const size = await page.evaluate(() => [window.Module.qlxTerm.cols, window.Module.qlxTerm.rows]);
    const memory = inMemory(size[0], size[1], steps);
    for (let n = 0; n < 3; ++n) {
        await waitForScreen(page, memory.waits[n]);
        await typeScript(page, steps[n]);
    }
    await waitForScreen(page, memory.waits[3]);
    for (const width of [500, 1280]) {
        await page.setViewport({ width, height: 800 });
        await pause(400);
        const seen = await waitForScreen(page, memory.waits[3]);
        // The terminal's width within the box, or reached by its scroll; its
        // view on the console's screen, not on the rows scrolled off above.
        const fits = await page.evaluate(() => {
            const box = document.getElementById("screen");
            const term = window.Module.qlxTerm;
            const width = term.element.getBoundingClientRect().width;
            return (width <= box.clientWidth + 1 || box.scrollWidth >= width) &&
                   term.buffer.active.viewportY === term.buffer.active.baseY;
        });
        await page.screenshot({ path: path.join(shotsFolder, `desktop-console-${width}px-after-narrowing.png`) });
        check(sameScreen(seen, memory.waits[3]) && fits,
              `at ${width} px wide the report's lines are whole, the console's own`, describe(seen));
    }
    for (let n = 3; n < steps.length; ++n) {
        await waitForScreen(page, memory.waits[n]);
        await typeScript(page, steps[n]);
    }
    const end = await waitForScreen(page, memory.last);
    check(sameScreen(end, memory.last), "and the dialogue goes on as the console's", describe(end));
    await context.close();
}

// The form on a phone, its calculator ready.
async function readyPhone() {
    const opened = await freshPage(phoneSize);
    await opened.page.goto(siteUrl);
    await waitUntil(() => opened.page.evaluate(() => window.qlx?.ready === true));
    return opened;
}

// A text too long for its field is refused as typed or pasted, never cut.
async function overLongText() {
    const { context, page, cdp } = await readyPhone();
    await page.tap("#dimensions summary");
    const fields = [["#volume", 16], ["#length", 12], ["#width", 12], ["#thickness", 12], ["#waste", 6]];
    for (const [selector, max] of fields) {
        if (selector === "#waste") {
            await askFor(page, cdp, "2", "2,5");
            await waitUntil(() => page.$eval("#outcome", (e) => !e.hidden));
        }
        const text = "1234567890123456789".slice(0, max + 1);
        await typeInto(page, cdp, selector, text);
        const field = await page.$eval(selector, (e) => ({
            value: e.value,
            invalid: e.getAttribute("aria-invalid"),
            message: document.getElementById(e.id + "-message").textContent,
        }));
        check(field.value === text && field.invalid === "true" && field.message.includes(`até ${max}`),
              `${selector}: ${max + 1} characters are refused with a message, not cut`, JSON.stringify(field));
    }
    await typeInto(page, cdp, "#waste", "10");
    const before = await memoSize(page);
    await typeInto(page, cdp, "#volume", "1234567890123456789");
    await page.tap("#calculate");
    check(await page.$eval("#outcome", (e) => e.hidden) && (await memoSize(page)) === before &&
          (await page.$eval("#volume-message", (e) => e.textContent)).includes("Nada foi cortado"),
          "Calcular refuses the over-long volume and appends nothing");
    await context.close();
}

// A double tap appends one block; a repeat a second later, another.
async function doubleTap() {
    const { context, page, cdp } = await readyPhone();
    const before = await memoSize(page);
    const block = linuxMemo(["x", "1", "2", "n"]).length;
    await askFor(page, cdp, "1", "2");
    const firstTap = Date.now();
    await page.tap("#calculate");
    const secondTap = Date.now();
    await waitUntil(() => page.$eval("#outcome", (e) => !e.hidden));
    const afterDouble = await memoSize(page);
    await pause(1100);
    await page.tap("#calculate");
    await pause(200);
    const afterRepeat = await memoSize(page);
    check(secondTap - firstTap < 1000 && afterDouble === before + block && afterRepeat === before + 2 * block,
          `a double tap appends one block, a repeat a second later another ` +
          `(${before} -> ${afterDouble} -> ${afterRepeat}, a block is ${block})`);
    await context.close();
}

// What a screen reader hears after Calcular: the result, or the refusal, tied
// to its group.
async function announcements() {
    const { context, page, cdp } = await readyPhone();
    const announced = () => waitUntil(() => page.evaluate(() =>
        (document.getElementById("announce")?.textContent ?? "") !== ""), 3000)
        .then(() => page.evaluate(() => document.getElementById("announce")?.textContent ?? ""));
    await askFor(page, cdp, "2", "2,5");
    const result = await announced();
    check(/^Resultado\. .*Cimento: 19 sacos de 50 kg/.test(result),
          "after Calcular a live region says the result's first purchase line", result);
    await page.evaluate(() => { for (const r of document.querySelectorAll("input[name=mix]")) r.checked = false; });
    await page.tap("#calculate");
    const refusal = await announced();
    const group = await page.$eval("#mixes", (e) => ({
        invalid: e.getAttribute("aria-invalid"),
        described: (e.getAttribute("aria-describedby") ?? "").split(" ")
            .map((id) => document.getElementById(id)?.textContent ?? "").join(" "),
    }));
    check(refusal.includes("Escolha um dos cinco traços") && group.invalid === "true" &&
          group.described.includes("Escolha um dos cinco traços"),
          "a missing mix is said, and tied to the mix group (aria-invalid, aria-describedby)",
          `${refusal} / ${JSON.stringify(group)}`);
    await context.close();
}

// A reload brings back the mix, the volume and the result, without a block.
async function reloadRestores() {
    const { context, page, cdp } = await readyPhone();
    await askFor(page, cdp, "3", "1,25");
    await waitUntil(() => page.$eval("#read-data", (e) => e.textContent.includes("1.25")));
    await page.evaluate(() => new Promise((done) => window.qlx.afterSync(done)));
    const kept = await memoSize(page);
    await page.reload();
    await waitUntil(() => page.evaluate(() => window.qlx?.ready === true));
    const back = await page.evaluate(() => ({
        mix: document.querySelector("input[name=mix]:checked")?.value,
        volume: document.getElementById("volume").value,
        shown: !document.getElementById("outcome").hidden,
    }));
    const rows = await formRows(page);
    const wanted = reportLines(["x", "3", "1.25", "n"]);
    check(back.mix === "3" && back.volume === "1,25" && back.shown &&
          rows.length === wanted.length && rows.every((row, k) => row === wanted[k]) &&
          (await memoSize(page)) === kept,
          "a reload brings back the mix, the volume and the result, and appends no block",
          `${JSON.stringify(back)}, memo ${kept} -> ${await memoSize(page)}\n${rows.join("\n")}`);

    // A reload before the browser's storage has taken a block loses nothing.
    await page.evaluate(() => {
        window.Module.qlxFileSystem().FS.syncfs = () => {}; // never done: the page goes first
    });
    await askFor(page, cdp, "5", "0,75");
    await waitUntil(() => page.$eval("#read-data", (e) => e.textContent.includes("0.75")));
    await page.reload();
    await waitUntil(() => page.evaluate(() => window.qlx?.ready === true));
    const memo = await downloadMemo(page, cdp, newFolder());
    check(memo !== null && memo.equals(linuxMemo(["x", "3", "1.25", "c", "5", "0.75", "n"])),
          "a block the browser's storage had not taken when the page reloaded is in the memo after it");
    await context.close();
}

// Text at 200 % on a phone: everything wraps, nothing is cut, no sideways
// scroll; and both themes keep their contrast with body text at 18 px.
async function largeTextAndThemes() {
    const { context, page, cdp } = await freshPage(phoneSize);
    await cdp.send("Page.enable");
    await cdp.send("Page.setFontSizes", { fontSizes: { standard: 32, fixed: 26 } });
    await page.goto(siteUrl);
    await waitUntil(() => page.evaluate(() => window.qlx?.ready === true));
    await askFor(page, cdp, "2", "2,5");
    await waitUntil(() => page.$eval("#outcome", (e) => !e.hidden));
    await page.tap("#dimensions summary");
    const layout = await page.evaluate((width) => {
        const wide = [];
        const cut = [];
        for (const e of document.querySelectorAll("body *")) {
            if (!e.checkVisibility() || e.closest(".skip, .visually-hidden")) continue;
            const r = e.getBoundingClientRect();
            if (r.right > width + 0.5 || r.left < -0.5) wide.push(`${e.tagName}#${e.id} ${Math.round(r.left)}..${Math.round(r.right)}`);
            const style = getComputedStyle(e);
            if (style.overflowX !== "visible" && e.scrollWidth > e.clientWidth + 1) cut.push(`${e.tagName}#${e.id}`);
        }
        return { body: getComputedStyle(document.body).fontSize, scroll: document.documentElement.scrollWidth, wide, cut };
    }, phoneSize.width);
    check(layout.body === "36px" && layout.scroll <= phoneSize.width && layout.wide.length === 0 &&
          layout.cut.length === 0, "text at 200 %: no sideways scroll at 360 px, nothing cut",
          JSON.stringify(layout));
    await page.evaluate(() => scrollTo(0, 0));
    await page.screenshot({ path: path.join(shotsFolder, "phone-text-200.png") });
    await cdp.send("Page.setFontSizes", { fontSizes: { standard: 16, fixed: 13 } });

    for (const scheme of ["light", "dark"]) {
        await page.emulateMediaFeatures([{ name: "prefers-color-scheme", value: scheme }]);
        await page.evaluate(() => scrollTo(0, 0));
        const looks = await readability(page);
        const body = await page.evaluate(() => ({
            size: getComputedStyle(document.body).fontSize,
            paper: getComputedStyle(document.body).backgroundColor,
        }));
        const darkPaper = body.paper !== "rgb(255, 255, 255)";
        check(looks.lowContrast.length === 0 && body.size === "18px" && darkPaper === (scheme === "dark"),
              `the ${scheme} theme: every text at 7:1 or more, body text 18 px`,
              looks.lowContrast.join("\n") + JSON.stringify(body));
        await page.screenshot({ path: path.join(shotsFolder, `phone-form-${scheme}.png`) });
        await page.$eval("#results", (e) => e.scrollIntoView());
        await page.screenshot({ path: path.join(shotsFolder, `phone-results-${scheme}.png`) });
    }
    await context.close();
}

// Each on a page of its own: one that stops (a page that navigated away
// under a tap, say) fails, and the others still run.
async function faultTests() {
    for (const test of [tapWhileLoading, phoneKeyboardInTerminal, landscapePhone, narrowThenWide,
                        overLongText, doubleTap, announcements, reloadRestores, largeTextAndThemes]) {
        try {
            await test();
        } catch (e) {
            check(false, `${test.name} stopped: ${e.message.split("\n")[0]}`);
        }
    }
}

const launchArgs = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                    "--disable-background-networking", "--disable-component-update",
                    "--disable-sync", "--no-proxy-server"];
if (process.getuid?.() === 0) launchArgs.push("--no-sandbox");

const pageErrorsOf = [];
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
    for (const name of readdirSync(site).filter((n) => !/\.(br|gz)$/.test(n))) {
        gzipped += gzipSync(readFileSync(path.join(site, name)), { level: 9 }).length;
    }
    console.log(`site: ${(gzipped / 1024).toFixed(1)} KiB gzipped`);
    check(gzipped <= 400 * 1024, "the site's files total at most 400 KiB gzipped");

    const page = await browser.newPage();
    const client = await page.createCDPSession();
    const pageErrors = pageErrorsOf;
    page.on("pageerror", (e) => pageErrors.push(e.message));
    await page.setViewport({ width: 1280, height: 800 });

    // First visit: the start screen, and how long it took to show the question.
    await page.goto(siteUrl);
    const firstVisit = await waitForStart(page);
    check(firstVisit > 0, "the help question shows on the first visit");
    console.log(`navigation to the help question: ${firstVisit} ms (first visit)`);
    const installability = await client.send("Page.getInstallabilityErrors");
    check(installability.installabilityErrors.length === 0, "Chromium finds the site installable",
          JSON.stringify(installability.installabilityErrors));
    const manifest = JSON.parse(readFileSync(path.join(site, "manifest.webmanifest"), "utf8"));
    const icon = (size, purpose) => manifest.icons.some((i) => i.sizes === size && i.type === "image/png" &&
                                                          i.purpose === purpose && existsSync(path.join(site, i.src)));
    check(icon("192x192", "any") && icon("512x512", "any") && icon("512x512", "maskable") &&
          existsSync(path.join(site, "apple-touch-icon.png")) && manifest.theme_color,
          "PNG icons of 192 and 512 px, a maskable one, an Apple touch icon and a theme colour");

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
    // Keys typed while it waits are dropped with a notice, never replayed.
    await waitUntil(() => second.evaluate(() => Boolean(window.Module?.qlxTerm)));
    await second.evaluate(() => window.Module.qlxTerm.focus());
    await typeScript(second, "x{Enter}9");
    check(await waitUntil(() => second.$eval("#notice", (e) => e.textContent.includes("descartadas"))),
          "keys typed in the waiting page are dropped with a notice");
    await page.close();
    check(await waitForStart(second), "and starts once the first one is closed");
    const secondSize = await second.evaluate(() => [window.Module.qlxTerm.cols, window.Module.qlxTerm.rows]);
    const fresh = inMemory(secondSize[0], secondSize[1], ["x{Enter}"]);
    const started = await waitForScreen(second, fresh.waits[0]);
    check(sameScreen(started, fresh.waits[0]), "and shows the start screen with none of those keys",
          describe(started));
    await second.close();

    await formTests();
    await consoleViewTests();
    await faultTests();

    check(pageErrors.length === 0, "no script error on the page", pageErrors.join("\n"));
} finally {
    await browser.close();
    server.closeAllConnections();
    server.close();
    rmSync(temporary, { recursive: true, force: true });
}

console.log(`${failures.length === 0 ? "passed" : "FAILED"}: ${failures.length} of the checks failed`);
process.exit(failures.length === 0 ? 0 : 1);
