// The browser build's site in headless Chromium, served on the loopback
// address: the terminal's screens at every wait for a key equal the in-memory
// console's for the same keys at the same size; the memo downloaded from the
// page is byte for byte the Linux program's for the same answers; a reload
// keeps it; with the server gone the page still starts, from the service
// worker's cache, and the help answer opens the help page; "new memo" moves the
// memo aside; Ctrl+C ends the calculator. A job typed into the form at a
// phone's size shows the figures, appends the memo blocks and shares the text
// that `qlx102 --obra` gives for the same job file, which the page exports and
// opens again. Screenshots at a phone's and a desktop's size go to the
// screenshot folder for a person to look at.
//
//   node site_test.mjs <site> <memory_screens> <qlx102> <screenshot folder>
//
// Exits 77 (a skip for CTest) when the site, puppeteer-core or Chromium is
// missing, unless QLX_REQUIRE_TOOLS is set (CI, where a missing one fails).
import { execFileSync, spawnSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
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
    // A box to tick is reached through its label, which is the target.
    for (const e of document.querySelectorAll("button, input:not([type=radio]):not([type=checkbox]), select, " +
                                              "summary, label.mix, label:has(> input[type=checkbox]), a")) {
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
        return window.qlx.memoFiles().FS.stat("/memo/mc-qlx101.txt").size;
    } catch {
        return 0;
    }
});

// ---- The job: what the command line gives for a job file -------------------

const exampleFile = path.resolve(here, "../../docs/exemplo-obra.json");

// The native program on a job file, in a folder of its own: its JSON, its
// text and the memo blocks it appends; or, for a file it refuses, its
// message (without "qlx102: ").
function nativeJob(job) {
    const folder = newFolder();
    const file = path.join(folder, "obra.json");
    writeFileSync(file, typeof job === "string" ? job : JSON.stringify(job));
    const run = (args) => spawnSync(program, args, { cwd: folder, encoding: "utf8" });
    const json = run(["--obra", file, "--json"]);
    if (json.status === 2) return { refused: json.stderr.trim().replace(/^qlx102: /, "") };
    const memo = readFileSync(path.join(folder, "mc-qlx101.txt"));
    const text = run(["--obra", file]).stdout;
    return { figures: JSON.parse(json.stdout), text, memo };
}

// The text without its date line, which is the moment of each run.
const undated = (text) => text.replace(/^Calculado em .*\n/m, "");

// The example job of docs/obra.md as a person types it into the form: each
// measure in the unit its element asks for (a slab's thickness in cm).
const exampleForm = {
    name: "Quintal da Rua das Palmeiras, 120",
    pieces: [
        { name: "Calçada do portão até a porta", element: "calçada", mix: 2,
          measures: { comprimento_m: "9,5", largura_m: "1,2", altura_m: "7" } },
        { name: "Contrapiso da garagem", element: "contrapiso", mix: 2,
          measures: { comprimento_m: "5,5", largura_m: "3", altura_m: "8" } },
        { name: "Lastro sob a caixa d'água", element: "lastro", mix: 1,
          measures: { comprimento_m: "1,5", largura_m: "1,5", altura_m: "5 cm" } },
        { name: "Bases dos mourões da cerca", element: "base de mourão", mix: 1, count: "8",
          measures: { diametro_m: "25", altura_m: "0,5 m" } },
        { name: "Degraus da porta dos fundos", element: "escada", mix: 2,
          measures: { largura_m: "1", degraus: "3", espelho_m: "17", piso_m: "28", espessura_m: "8" } },
    ],
};
const exampleSettings = {
    mixer: ["betoneira_l", "400"],
    prices: { cimento_saco: "38,90", areia_m3: "120,00", brita1_m3: "135,00", brita2_m3: "135,00",
              usinado_m3: "520,00" },
};

const pieceIds = (page) => page.$$eval("#pieces > li.piece", (items) => items.map((e) => e.id));

// One piece typed in: the element first, then its measures, count and mix.
async function fillPiece(page, cdp, k, piece) {
    if ((await pieceIds(page)).length <= k) await page.tap("#add-piece");
    const id = (await pieceIds(page))[k];
    await page.select(`#${id}-elemento`, piece.element);
    if (piece.byVolume) await page.tap(`#${id}-by-volume input`);
    await page.waitForSelector(`#${id}-measures input`, { timeout: 30000 });
    for (const [field, text] of Object.entries(piece.measures)) {
        await typeInto(page, cdp, `#${id}-${field}`, text);
    }
    await typeInto(page, cdp, `#${id}-quantidade`, piece.count ?? "1");
    await page.select(`#${id}-traco`, String(piece.mix));
    if (piece.name) await typeInto(page, cdp, `#${id}-nome`, piece.name);
}

async function fillJob(page, cdp, job) {
    for (let k = 0; k < job.pieces.length; ++k) await fillPiece(page, cdp, k, job.pieces[k]);
    if (job.name) await typeInto(page, cdp, "#job-name", job.name);
}

// The list's and the plan's settings, once a list is shown.
async function fillSettings(page, cdp, settings) {
    for (const [field, text] of Object.entries(settings.prices ?? {})) {
        await typeInto(page, cdp, `#price-${field}`, text);
    }
    if (settings.allowance) await typeInto(page, cdp, "#allowance", settings.allowance);
    if (settings.bag) await page.select("#bag", settings.bag);
    if (settings.mixer) {
        await page.select("#mixer-mode", settings.mixer[0]);
        await typeInto(page, cdp, "#mixer-value", settings.mixer[1]);
    }
}

const outcomeShown = (page) => page.$eval("#outcome", (e) => !e.hidden);

async function calculate(page) {
    await page.tap("#calculate");
    return waitUntil(() => outcomeShown(page));
}

// Every figure the page shows for a job, as it shows it.
const shownJob = (page) => page.evaluate(() => {
    const text = (e) => (e ? e.textContent : null);
    const all = (selector) => [...document.querySelectorAll(selector)].map((e) => e.textContent);
    return {
        list: [...document.querySelectorAll("#purchase-list > li")].map((li) => ({
            line: text(li.querySelector(".store")) + text(li.querySelector(".cost")),
            sum: text(li.querySelector(".conta")),
            cost: text(li.querySelector(".conta-custo")),
        })),
        total: text(document.getElementById("total")),
        readyMixed: text(document.getElementById("ready-mixed")),
        structural: document.getElementById("list-structural").hidden ? "" : text(document.getElementById("list-structural")),
        planTitle: text(document.getElementById("plan-title")),
        plan: [...document.querySelectorAll("#plan-mixes h3")].map((h) =>
            [h.textContent, ...[...h.nextElementSibling.children].map((li) => li.textContent)]),
        cementLeft: text(document.getElementById("cement-left")),
        pieces: [...document.querySelectorAll("#pieces > li.piece")].map((li) =>
            text(li.querySelector(".piece-result .conta"))),
        pieceNotes: [...document.querySelectorAll("#pieces > li.piece")].map((li) =>
            li.querySelector(".structural-note").checkVisibility()),
        printed: all("#piece-lines li"),
        volume: text(document.getElementById("job-volume")),
        reports: all("#reports pre"),
        warnings: all("#warning-list li"),
        date: text(document.getElementById("print-date")),
    };
});

// The page's figures against the native program's for the same job file:
// every line of the list with its arithmetic and cost, the total, the plan,
// each piece's arithmetic, each mix's report and the warnings.
function sameFigures(what, shown, native) {
    const f = native.figures;
    const lines = native.text.split("\n");
    const failed = [];
    const same = (name, a, b) => {
        if (JSON.stringify(a) !== JSON.stringify(b)) failed.push(`${name}:\n  page:   ${JSON.stringify(a)}\n  native: ${JSON.stringify(b)}`);
    };
    f.compra.linhas.forEach((line, k) => {
        same(`list line ${k}`, "- " + shown.list[k]?.line, lines.find((l) => l.startsWith("- " + line.texto)));
        same(`list arithmetic ${k}`, shown.list[k]?.sum, line.conta);
        same(`cost arithmetic ${k}`, shown.list[k]?.cost || undefined, line.conta_custo);
    });
    same("total", lines.includes(shown.total) || (shown.total === "" && !lines.some((l) => l.startsWith("Total"))), true);
    same("ready-mixed", lines.includes(shown.readyMixed) || (shown.readyMixed === "" && !f.compra.usinado), true);
    same("structural note", shown.structural || undefined, f.compra.nota_estrutural);
    same("plan title", shown.planTitle, f.plano.titulo);
    same("plan", shown.plan, f.plano.tracos.map((m) => m.linhas));
    same("cement left", shown.cementLeft, f.plano.cimento_sobra.texto);
    same("pieces", shown.pieces, f.pecas.map((p) => p.conta));
    same("piece lines", shown.printed, lines.filter((l) => /^\d+\. /.test(l)));
    same("volume", lines.includes(shown.volume), true);
    same("reports", shown.reports, f.tracos.map((m) => m.relatorio.join("\n")));
    same("warnings", shown.warnings, f.avisos);
    check(failed.length === 0, `${what}: every figure shown is the native program's for the same job file`,
          failed.join("\n"));
}

// The file the browser saved on a click, in `folder`.
async function downloaded(page, client, folder, click, name) {
    const browserContextId = page.browserContext().id;
    await client.send("Browser.setDownloadBehavior",
                      { behavior: "allow", downloadPath: folder, ...(browserContextId ? { browserContextId } : {}) });
    await click();
    const file = path.join(folder, name);
    await waitUntil(async () => existsSync(file) && !readdirSync(folder).some((f) => f.endsWith(".crdownload")));
    return existsSync(file) ? readFileSync(file) : null;
}

// A file given to the page's "open a job file" button.
async function openJobFile(page, file) {
    const [chooser] = await Promise.all([page.waitForFileChooser(), page.tap("#import-job")]);
    await chooser.accept([file]);
}

const jobMessage = (page) => page.$eval("#jobs-message", (e) => e.textContent);
const formFields = (page) => page.evaluate(() => window.qlxJobs.open().fields);

const jobPage = async (size = phoneSize) => {
    const context = await browser.createBrowserContext();
    await context.overridePermissions(new URL(siteUrl).origin,
                                      ["clipboard-read", "clipboard-write", "clipboard-sanitized-write"]);
    const page = await context.newPage();
    page.on("pageerror", (e) => pageErrorsOf.push(e.message));
    await page.setViewport(size);
    const cdp = await page.createCDPSession();
    await page.goto(siteUrl);
    await waitUntil(() => page.evaluate(() => window.qlx?.ready === true));
    return { context, page, cdp };
};

// The example job through the form at a phone's size: its figures, its
// memo, its share text, its file exported and opened again, a bad file
// refused, a reload and the list of saved jobs.
async function jobTests() {
    const { context, page: phone, cdp } = await jobPage();
    check(!(await phone.$eval("#form-view", (e) => e.hidden)) && !(await phone.evaluate(() => "Terminal" in window)),
          "a phone opens on the form, without loading the terminal widget");

    // The mixes' proportions and fck, as the program's banner has them.
    const banner = linuxMemo(["x", "2", "2.5", "n"]).toString("latin1").split("\r\n");
    const mixes = await phone.$$eval("#pieces select[data-name=traco] option", (all) =>
        all.filter((o) => o.value).map((o) => o.textContent));
    check(mixes.length === 5 && mixes.every((text, k) => {
        const m = /^Traço (\d) · ([\d,:]+) · fck (\d+) MPa$/.exec(text);
        return m && Number(m[1]) === k + 1 && banner.some((line) =>
            line.includes(`fck=${m[3].padStart(2, "0")}MPa`) &&
            line.endsWith(`Traco ${k + 1} = ${m[2].replaceAll(",", ".")}`));
    }), "the five mixes are the banner's, proportions and fck", mixes.join("\n"));

    // A job of five pieces in two mixes, typed as a phone types.
    await fillJob(phone, cdp, exampleForm);
    const notes = await phone.evaluate(() => [...document.querySelectorAll("#pieces > li.piece")]
        .map((li) => li.querySelector(".structural-note").checkVisibility()));
    check(notes.join() === "false,false,false,false,true",
          "the structural warning shows beside the structural piece as soon as its element is chosen", notes.join());
    check(await calculate(phone), "Calcular shows the job's figures");
    const first = await phone.$eval("#purchase-list > li .store", (e) => {
        const r = e.getBoundingClientRect();
        return { top: r.top, bottom: r.bottom, text: e.textContent, focus: document.activeElement.id };
    });
    check(first.top >= 0 && first.bottom <= phoneSize.height && first.text.startsWith("Cimento:") &&
          first.focus === "purchase-title",
          "after Calcular the first purchase line is on the first screen, without scrolling", JSON.stringify(first));
    mkdirSync(shotsFolder, { recursive: true });
    await phone.screenshot({ path: path.join(shotsFolder, "phone-job-360x740.png") });

    // Prices and the mixer beside the list and the plan: the figures follow.
    const blocksBefore = await memoSize(phone);
    await fillSettings(phone, cdp, exampleSettings);
    const native = nativeJob(readFileSync(exampleFile, "utf8"));
    await waitUntil(async () => (await shownJob(phone)).total !== "");
    sameFigures("the example job", await shownJob(phone), native);
    check((await memoSize(phone)) === blocksBefore, "prices and the mixer typed after Calcular append no memo block");
    const shown = await shownJob(phone);
    check(shown.pieceNotes[4] && shown.structural.includes("Degraus da porta dos fundos") &&
          shown.plan[0].some((line) => line.startsWith("Atenção, peça estrutural: Degraus")) &&
          shown.printed[4].endsWith("estrutural: siga o projeto de um engenheiro"),
          "the structural warning goes with the structural piece in the list, the plan and the pieces");
    await phone.screenshot({ path: path.join(shotsFolder, "phone-job-priced-360x740.png") });
    const looks = await readability(phone);
    check(looks.overflow <= 0, "nothing is wider than the phone's screen, so no word is cut");
    check(looks.lowContrast.length === 0, "every text has a contrast of at least 7:1", looks.lowContrast.join("\n"));
    check(looks.smallText.length === 0, "no text is under 16 px", looks.smallText.join("\n"));
    check(looks.smallTargets.length === 0, "every target is at least 48 px", looks.smallTargets.join("\n"));
    await phone.screenshot({ path: path.join(shotsFolder, "phone-job-whole.png"), fullPage: true });

    // The arithmetic of a line, one tap away.
    await phone.tap("#line-cimento summary");
    check(await phone.$eval("#line-cimento .conta", (e) => e.checkVisibility() && e.textContent.startsWith("Cimento do plano:")),
          "a tap on a purchase line shows its arithmetic");

    // The memo holds one block per mix, the command line's own.
    const memo = await downloadMemo(phone, cdp, newFolder());
    check(memo !== null && memo.equals(native.memo),
          "the memo downloaded is byte for byte what qlx102 --obra appends for the job");

    // Share without the Web Share API: the clipboard, with the job's text.
    await phone.evaluate(() => Object.defineProperty(navigator, "share", { value: undefined, configurable: true }));
    await phone.tap("#share");
    await waitUntil(() => phone.$eval("#share-notice", (e) => e.textContent !== ""));
    const shared = await phone.evaluate(() => navigator.clipboard.readText()).catch(() => "");
    check(undated(shared) === undated(native.text) && shared.includes("Calculado em ") &&
          (await phone.$eval("#share-notice", (e) => e.textContent)).includes("copiada"),
          "Share copies the job's text, the command line's own, and says so", shared);

    // Exported as a job file (a download where there is no share sheet).
    const exported = await downloaded(phone, cdp, newFolder(), () => phone.tap("#export-job"),
                                      "quintal-da-rua-das-palmeiras-120.json");
    const again = exported ? nativeJob(exported.toString("utf8")) : { figures: null };
    check(exported !== null && JSON.stringify({ ...again.figures, data: "", texto: "" }) ===
              JSON.stringify({ ...native.figures, data: "", texto: "" }),
          "the job file exported gives the command line the same figures as the example");

    // A bad file is refused with the command line's words; the open job stays.
    const before = await formFields(phone);
    const bad = path.join(newFolder(), "ruim.json");
    writeFileSync(bad, '{"pecas": [{"traco": 2, "forma": "cilindro", "diametro_m": "0,25", "altura_m": 1}]}');
    const refusal = nativeJob(readFileSync(bad, "utf8")).refused;
    await openJobFile(phone, bad);
    await waitUntil(async () => (await jobMessage(phone)).includes("não foi aberta"), 15000);
    const said = await jobMessage(phone);
    check(said.includes(refusal.replace(/^[^:]*obra\.json: /, "ruim.json: ")) &&
          JSON.stringify(await formFields(phone)) === JSON.stringify(before) && (await outcomeShown(phone)),
          "a bad job file is refused with the command line's message, and the open job stays as it was",
          `${said}\n${refusal}`);
    const huge = path.join(newFolder(), "grande.json");
    writeFileSync(huge, Buffer.alloc((16 << 20) + 1, 32));
    await openJobFile(phone, huge);
    await waitUntil(async () => (await jobMessage(phone)).includes("grande.json"), 15000);
    check((await jobMessage(phone)).includes("grande.json: o arquivo passa de 16 MiB."),
          "a job file over 16 MiB is refused as the command line refuses it", await jobMessage(phone));

    // A reload brings the job back with its figures, and appends no block.
    await phone.evaluate(() => new Promise((done) => window.qlx.afterSync(done)));
    const kept = await memoSize(phone);
    await phone.reload();
    await waitUntil(() => phone.evaluate(() => window.qlx?.ready === true));
    sameFigures("the job after a reload", await shownJob(phone), native);
    check((await memoSize(phone)) === kept && JSON.stringify(await formFields(phone)) === JSON.stringify(before) &&
          (await phone.$eval("#stale", (e) => e.hidden)),
          "a reload brings back the job, its fields and its figures, and appends no memo block");

    // Offline, from the service worker's copy, the job is there too.
    await phone.evaluate(() => navigator.serviceWorker.ready);
    await waitUntil(() => phone.evaluate(() => navigator.serviceWorker.controller !== null));
    await phone.setOfflineMode(true);
    await phone.reload();
    await waitUntil(() => phone.evaluate(() => window.qlx?.ready === true));
    sameFigures("the job opened offline", await shownJob(phone), native);
    await phone.setOfflineMode(false);

    // The list of saved jobs: a new one, a copy, one deleted after asking.
    const listed = () => phone.$$eval("#job-list li .name", (all) => all.map((e) => e.textContent));
    await phone.tap("#new-job");
    const afterNew = await listed();
    check(afterNew.length === 2 && afterNew.some((n) => n.startsWith("Quintal da Rua das Palmeiras, 120 · 5 peças")) &&
          (await pieceIds(phone)).length === 1 && !(await outcomeShown(phone)),
          "a new job starts with one piece and keeps the other in the list", afterNew.join("\n"));
    const quintal = afterNew.findIndex((n) => n.startsWith("Quintal"));
    await phone.tap(`#job-list li:nth-child(${quintal + 1}) button:nth-of-type(2)`);
    const afterCopy = await listed();
    check(afterCopy.length === 3 && afterCopy.filter((n) => n.startsWith("Quintal")).length === 2 &&
          (await pieceIds(phone)).length === 5, "a job duplicated is opened as a copy", afterCopy.join("\n"));
    phone.once("dialog", (d) => d.dismiss());
    await phone.tap("#job-list li:nth-child(1) button:nth-of-type(3)");
    const dismissed = await listed();
    phone.once("dialog", (d) => d.accept());
    await phone.tap("#job-list li:nth-child(1) button:nth-of-type(3)");
    check(dismissed.length === 3 && (await listed()).length === 2,
          "deleting a saved job asks first, and only a yes deletes it");
    await phone.reload();
    await waitUntil(() => phone.evaluate(() => window.qlx?.ready === true));
    check((await listed()).length === 2, "the saved jobs survive a reload");
    await context.close();

    // The exported file opened on another phone gives the same figures.
    const other = await jobPage();
    const exportedFile = path.join(newFolder(), "quintal.json");
    writeFileSync(exportedFile, exported ?? "");
    await openJobFile(other.page, exportedFile);
    await waitUntil(async () => (await jobMessage(other.page)).includes("quintal.json"), 15000);
    check((await pieceIds(other.page)).length === 5, "a job file opens in the form with its five pieces",
          await jobMessage(other.page));
    await calculate(other.page);
    sameFigures("the job file exported and opened again", await shownJob(other.page), native);
    const fields = new Map(await formFields(other.page));
    check(fields.get("pecas[0].altura_m") === "7" && fields.get("pecas[3].diametro_m") === "25" &&
          fields.get("precos.cimento_saco") === "38,90" && fields.get("betoneira_l") === "400",
          "each measure opens in the unit the form asks it in (7 cm, not 0,07 m)", JSON.stringify([...fields]));
    await other.context.close();
}

// Ten pieces print on one A4 page: the list, the plan, the pieces and the
// warnings; the reports only when unfolded, on pages of their own.
async function printTests() {
    const { context, page, cdp } = await jobPage();
    const pieces = [];
    const elements = [["sapata", { comprimento_m: "60", largura_m: "60", altura_m: "30" }, "4"],
                      ["viga baldrame", { comprimento_m: "12", largura_m: "15", altura_m: "30" }, "1"],
                      ["pilar retangular", { comprimento_m: "20", largura_m: "15", altura_m: "2,8" }, "4"],
                      ["estaca", { diametro_m: "25", altura_m: "3" }, "6"],
                      ["laje", { comprimento_m: "4", largura_m: "3", altura_m: "10" }, "1"],
                      ["contrapiso", { comprimento_m: "4", largura_m: "3", altura_m: "5" }, "1"],
                      ["calçada", { comprimento_m: "8", largura_m: "1", altura_m: "7" }, "1"],
                      ["base de mourão", { diametro_m: "20", altura_m: "0,4" }, "10"],
                      ["escada", { largura_m: "1", degraus: "5", espelho_m: "18", piso_m: "28", espessura_m: "10" }, "1"],
                      ["volume conhecido", { volume_m3: "0,25" }, "1"]];
    // Named, in three mixes, half of them structural: the most a page holds.
    const names = ["Sapatas dos pilares da frente", "Viga baldrame da parede dos fundos",
                   "Pilares da garagem nova", "Estacas do muro de divisa", "Laje da caixa d'água",
                   "Contrapiso da lavanderia", "Calçada do portão até a porta", "Bases dos mourões da cerca",
                   "Escada da porta dos fundos", "Base do tanque de lavar roupa"];
    elements.forEach(([element, measures, count], k) =>
        pieces.push({ element, measures, count, name: names[k], mix: k < 4 ? 4 : k < 7 ? 3 : 2 }));
    await fillJob(page, cdp, { name: "Casa do Seu João", pieces });
    await calculate(page);
    await fillSettings(page, cdp, exampleSettings);
    await waitUntil(async () => (await shownJob(page)).total !== "");
    const pages = async () => {
        const pdf = Buffer.from(await page.pdf({ format: "A4", printBackground: true }));
        return (pdf.toString("latin1").match(/\/Type\s*\/Page(?![a-z])/g) || []).length;
    };
    await page.emulateMediaType("print");
    await page.setViewport({ ...phoneSize, width: 794, height: 1123, deviceScaleFactor: 1 });
    await page.screenshot({ path: path.join(shotsFolder, "print-a4.png"), fullPage: true });
    const printed = await page.evaluate(() => ({
        text: document.body.innerText,
        shown: ["#print-date", "#purchase-list", "#plan-mixes", "#piece-lines", "#warning-list", "#calc-form",
                "#reports", "#jobs", "#allowance"].map((s) => document.querySelector(s).checkVisibility()),
    }));
    const onePage = await pages();
    const shown = await shownJob(page);
    check(onePage === 1 && printed.shown.join() === "true,true,true,true,true,false,false,false,false" &&
          shown.printed.length === 10 && shown.printed.every((line) => printed.text.includes(line)) &&
          printed.text.includes(shown.list[0].line) && printed.text.includes(shown.plan[1][0]) &&
          shown.warnings.every((w) => printed.text.includes(w)) && printed.text.includes("Obra: Casa do Seu João"),
          `print: a job of ten pieces on one A4 page, with its list, plan, pieces and warnings, no form (${onePage} pages)`,
          JSON.stringify(printed.shown));
    await page.emulateMediaType(null);
    await page.setViewport(phoneSize);
    await page.tap("#details summary");
    await page.emulateMediaType("print");
    const unfolded = await pages();
    const reportsPrinted = await page.evaluate(() => document.getElementById("reports").checkVisibility());
    check(unfolded > 1 && reportsPrinted, `unfolded, the reports print too, after the first page (${unfolded} pages)`);
    await page.emulateMediaType(null);
    await context.close();
}

// What a field refuses, beside it, and what it takes; a tiny volume that
// reads true; a memo that cannot be written.
async function fieldTests() {
    const { context, page: phone, cdp } = await jobPage();
    const piece = { element: "calçada", mix: 2, measures: { comprimento_m: "4", largura_m: "2", altura_m: "10" } };
    await fillPiece(phone, cdp, 0, piece);
    await calculate(phone);
    const [id] = await pieceIds(phone);
    const refusals = [
        ["comprimento_m", "", "Informe este valor, em metros"], ["comprimento_m", "   ", "Informe"],
        ["comprimento_m", "-2", "negativo"], ["comprimento_m", "0", "maior que 0"],
        ["altura_m", "0,000", "maior que 0"], ["comprimento_m", "1.500", "separar milhares"],
        ["comprimento_m", "2.750", "separar milhares"], ["comprimento_m", "1.500,5", "só um separador"],
        ["comprimento_m", "2,5,1", "mais de um separador"], ["comprimento_m", "1.000.000", "mais de um separador"],
        ["comprimento_m", "abc", "só algarismos"], ["comprimento_m", "2m5", "só algarismos"],
        ["comprimento_m", "1e3", "só algarismos"], ["comprimento_m", "+3", "só algarismos"],
        ["comprimento_m", "2,5 cm", "não em centímetros (cm). 2,5 cm são 0,025 m."],
        ["altura_m", "0,08 m", "não em metros (m). 0,08 m são 8 cm."],
        ["comprimento_m", "1001", "no máximo 1.000"], ["quantidade", "2,5", "inteiro de 1 a 10.000"],
        ["quantidade", "0", "inteiro de 1 a 10.000"],
        ["comprimento_m", "1234567890123456789012345", "aceita até 24. Nada foi cortado"],
    ];
    const before = await memoSize(phone);
    for (const [field, typed, wanted] of refusals) {
        await typeInto(phone, cdp, `#${id}-${field}`, typed);
        await phone.tap("#calculate");
        const said = await phone.$eval(`#${id}-${field}-message`, (e) => e.textContent);
        const invalid = await phone.$eval(`#${id}-${field}`, (e) => e.getAttribute("aria-invalid"));
        check(said.includes(wanted) && invalid === "true" && !(await outcomeShown(phone)),
              `"${typed}" in ${field} is refused beside the field, and no earlier results stay: ${said}`);
        await typeInto(phone, cdp, `#${id}-${field}`, piece.measures[field] ?? "1");
    }
    check((await memoSize(phone)) === before, "a refused job appends nothing to the memo");
    for (const [field, typed, arithmetic] of [["comprimento_m", "4 m", "4,00 × 2,00 × 0,10 m"],
                                              ["altura_m", "10 cm", "4,00 × 2,00 × 0,10 m"],
                                              ["comprimento_m", "1,500", "1,50 × 2,00 × 0,10 m"],
                                              ["comprimento_m", "0.500", "0,50 × 2,00 × 0,10 m"],
                                              ["comprimento_m", " 3 ", "3,00 × 2,00 × 0,10 m"],
                                              ["altura_m", "7,5", "3,00 × 2,00 × 0,075 m"],
                                              ["comprimento_m", ",5", "0,50 × 2,00 × 0,075 m"]]) {
        await typeInto(phone, cdp, `#${id}-${field}`, typed);
        await calculate(phone);
        const conta = await phone.$eval(`#${id}-result .conta`, (e) => e.textContent);
        check(conta.startsWith(arithmetic), `"${typed}" in ${field} is read: ${conta}`);
    }

    // A tiny volume: the arithmetic shown leads to the figure given.
    await phone.select(`#${id}-elemento`, "volume conhecido");
    await typeInto(phone, cdp, `#${id}-volume_m3`, "0,0001");
    await calculate(phone);
    const tiny = await shownJob(phone);
    const sum = tiny.list[0].sum;
    const m = /= ([\d,]+) kg ÷ 50 kg = ([\d,]+), arredondado para cima: (\d+) saco/.exec(sum);
    const num = (t) => Number(t.replace(",", "."));
    check(m && Math.ceil(num(m[1]) / 50 - 1e-9) === Number(m[3]) && Math.abs(num(m[1]) / 50 - num(m[2])) < 1e-4 &&
          tiny.list[0].line === "Cimento: " + m[3] + " saco de 50 kg" && tiny.pieces[0] === "0,0001 m³" &&
          tiny.volume.includes("0,001 m³") && !tiny.list.some((l) => / 0 sacos/.test(l.sum)),
          "a tiny volume (0,0001 m³) reads true: its mix is a litre, and the cement's arithmetic leads to the bag bought",
          JSON.stringify(tiny.list[0]) + tiny.volume);

    // A memo that cannot be written: the figures still show, with a warning.
    await phone.evaluate(() => {
        const { FS } = window.qlx.memoFiles();
        FS.unlink("/memo/mc-qlx101.txt");
        FS.mkdir("/memo/mc-qlx101.txt");
    });
    await typeInto(phone, cdp, `#${id}-volume_m3`, "2,5");
    await calculate(phone);
    check((await phone.$eval("#memo-message", (e) => e.textContent)).includes("não foi gravado") &&
          (await shownJob(phone)).list[0].line.startsWith("Cimento:"),
          "a memo that cannot be written leaves the figures and says so");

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

// Pieces moved and removed: the figures follow the job as it then stands.
async function pieceEditTests() {
    const { context, page, cdp } = await jobPage();
    await fillJob(page, cdp, exampleForm);
    await calculate(page);
    const act = async (k, what) => {
        const id = (await pieceIds(page))[k];
        await page.tap(`#${id} [data-act="${what}"]`);
    };
    const first = (await pieceIds(page))[0];
    const buttons = await page.$eval(`#${first}`, (e) => [...e.querySelectorAll("[data-act]")].map((b) => b.disabled));
    await act(4, "up");
    await act(3, "up");
    check((await page.$eval("#stale", (e) => !e.hidden)), "a piece moved marks the figures as the job's before it");
    page.once("dialog", (d) => d.dismiss());
    await act(1, "remove");
    const kept = (await pieceIds(page)).length;
    page.once("dialog", (d) => d.accept());
    await act(1, "remove");
    await calculate(page);
    const file = JSON.parse(readFileSync(exampleFile, "utf8"));
    const [calcada, , lastro, bases, degraus] = file.pecas;
    file.pecas = [calcada, degraus, lastro, bases];
    delete file.precos;
    delete file.betoneira_l;
    const native = nativeJob(file);
    const legends = await page.$$eval("#pieces legend", (all) => all.map((e) => e.textContent));
    check(buttons.join() === "true,false,false" && kept === 5 && legends.join() === "Peça 1,Peça 2,Peça 3,Peça 4",
          "the first piece cannot move up, a removal asks first when the piece has measures, and the pieces are renumbered",
          `${buttons} ${kept} ${legends}`);
    sameFigures("the job with a piece moved up twice and one removed", await shownJob(page), native);
    check(await page.$eval("#stale", (e) => e.hidden), "and Calcular makes the figures the job's again");
    await context.close();
}

// A setting that the job refuses, typed as a keyboard types it: a mixer
// too small for one of the job's mixes is said beside its field and stays
// said, and goes once the size is right. A piece's name with no room to
// break wraps instead of widening the page. The saved jobs' list counts a
// new job's piece and marks the open job after a reload.
async function jobEdgeTests() {
    const { context, page, cdp } = await jobPage();
    const name = "SapataS1noeixoAentreospilaresP1eP2dagaragem";
    await fillPiece(page, cdp, 0, { element: "sapata", mix: 1, name,
                                    measures: { comprimento_m: "60", largura_m: "60", altura_m: "30" } });
    await calculate(page);
    const typeKeys = async (text) => {
        await typeInto(page, cdp, "#mixer-value", "");
        for (const c of text) await cdp.send("Input.insertText", { text: c });
    };
    const mixer = () => page.evaluate(() => ({
        said: document.getElementById("mixer-value-message").textContent,
        invalid: document.getElementById("mixer-value").getAttribute("aria-invalid"),
        plan: document.getElementById("plan-title").textContent,
    }));
    await page.select("#mixer-mode", "betoneira_l");
    await typeKeys("150");
    const small = await mixer();
    await typeKeys("400");
    const right = await mixer();
    check(small.said.includes("O traço 1 precisa de uma betoneira de ao menos 203 litros") && small.invalid === "true" &&
          right.said === "" && right.invalid === "false" && right.plan.startsWith("Betoneira de 400 litros"),
          "a mixer typed too small for a mix of the job is refused beside its field until its size is right",
          JSON.stringify([small, right]));
    const wide = await page.evaluate(() => document.documentElement.scrollWidth);
    check(wide <= phoneSize.width, `a piece's long name wraps in the list and the plan: no sideways scroll (${wide} px)`);

    // A setting refused at Calcular (a price with a third decimal, carried
    // over to each new job) stays where it can be put right, and no figure
    // of the job before is shown beside it.
    const reachable = () => page.evaluate(() => {
        const price = document.getElementById("price-cimento_saco");
        return { visible: price.checkVisibility(), focused: document.activeElement === price,
                 said: document.getElementById("price-cimento_saco-message").textContent,
                 figures: [...document.querySelectorAll("#outcome .cost, #plan-mixes, #total")]
                     .some((e) => e.checkVisibility() && e.textContent.trim() !== "") };
    });
    await typeInto(page, cdp, "#price-cimento_saco", "38,901");
    await page.tap("#calculate");
    await waitUntil(async () => (await reachable()).said !== "");
    const refused = await reachable();
    await page.screenshot({ path: path.join(shotsFolder, "phone-setting-refused.png") });
    await page.tap("#new-job");
    await fillPiece(page, cdp, 0, { element: "volume conhecido", mix: 2, measures: { volume_m3: "1" } });
    await page.tap("#calculate");
    await waitUntil(async () => (await reachable()).said !== "");
    const carried = await reachable();
    await typeInto(page, cdp, "#price-cimento_saco", "38,90");
    const fixed = await calculate(page) && !(await page.$eval("#outcome", (e) => e.classList.contains("settings-only")));
    check(refused.visible && refused.focused && refused.said !== "" && !refused.figures &&
          carried.visible && carried.said !== "" && fixed,
          "a setting refused at Calcular stays shown, with its message, in that job and in the next, until it is put right",
          JSON.stringify([refused, carried, fixed]));

    const openJob = () => page.$$eval("#job-list .name", (all) => all.map((e) => e.textContent)
        .filter((t) => t.endsWith("(aberta)")));
    await page.tap("#new-job");
    const opened = await openJob();
    await page.reload();
    await waitUntil(() => page.evaluate(() => window.qlx?.ready === true));
    const reloaded = await openJob();
    check(opened.length === 1 && opened[0].includes("· 1 peça") && reloaded.join() === opened.join(),
          "a new job is listed with the piece the form shows, and marked open after a reload",
          JSON.stringify([opened, reloaded]));
    await context.close();
}

async function formTests() {
    for (const test of [jobTests, pieceEditTests, printTests, fieldTests, jobEdgeTests]) {
        try {
            await test();
        } catch (e) {
            check(false, `${test.name} stopped: ${e.message.split("\n")[0]}`);
        }
    }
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
    await askFor(desk, cdp, "3", "1,25", "click");
    await waitUntil(() => outcomeShown(desk));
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
    await askFor(desk, cdp, "1", "1", "click");
    // The page starts again and answers; until then it shows the job as kept.
    await waitUntil(() => desk.evaluate(() => window.qlx?.ready === true &&
        document.querySelector("#pieces .piece-result .conta")?.textContent === "1,00 m³"));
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

// A job of one piece of known volume (mix 2, 2,5 m³, say) and a tap on
// Calcular, as a phone does (or a click, on a desktop).
async function askFor(page, cdp, mix, volume, press = "tap") {
    await fillPiece(page, cdp, 0, { element: "volume conhecido", mix, measures: { volume_m3: volume } });
    await page[press]("#calculate");
}

// The same job as a job file, and what the native program gives for it.
const nativeVolume = (mix, volume) => nativeJob({ pecas: [{ elemento: "volume conhecido", traco: Number(mix),
                                                            forma: "volume", volume_m3: Number(volume) }] });
const shownReports = (page) => page.$$eval("#reports pre", (all) => all.map((e) => e.textContent));
const reportsOf = (native) => native.figures.tracos.map((m) => m.relatorio.join("\n"));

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
    const answered = await waitUntil(() => outcomeShown(page), 30000);
    await loading;
    const native = nativeVolume("2", "2.5");
    check(answered && JSON.stringify(await shownReports(page)) === JSON.stringify(reportsOf(native)),
          "a tap made while the page loads is answered once the calculator is ready");
    check(documents.length === 1 && page.url() === siteUrl && !page.url().includes("?"),
          "and the form is never submitted to the network", documents.join("\n"));
    check((await memoSize(page)) === native.memo.length &&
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
    // A suggestion put in right after a key the widget took (End, here),
    // before the page's timers have run, as on a busy phone.
    async rushed(page, cdp, text) {
        await cdp.send("Emulation.setVirtualTimePolicy", { policy: "pause" });
        await page.keyboard.press("End");
        await cdp.send("Input.insertText", { text });
        await cdp.send("Emulation.setVirtualTimePolicy", { policy: "advance" });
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
    const ways = ["insert", "bare", "compose", "correct", "replace", "interrupted", "rushed", "replace",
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
    await askFor(page, cdp, "2", "2,5");
    await waitUntil(() => outcomeShown(page));
    const [id] = await pieceIds(page);
    const number = "1234567890123456789012345";
    const fields = [[`#${id}-volume_m3`, number, "até 24"], [`#${id}-quantidade`, number, "até 24"],
                    ["#allowance", number, "até 24"], ["#price-areia_m3", number, "até 24"],
                    ["#job-name", "a".repeat(201), "no máximo 200 caracteres"],
                    [`#${id}-nome`, "b".repeat(201), "no máximo 200 caracteres"]];
    for (const [selector, text, wanted] of fields) {
        await typeInto(page, cdp, selector, text);
        const field = await page.$eval(selector, (e) => ({
            value: e.value,
            invalid: e.getAttribute("aria-invalid"),
            message: document.getElementById(e.id + "-message").textContent,
        }));
        check(field.value === text && field.invalid === "true" && field.message.includes(wanted),
              `${selector}: ${[...text].length} characters are refused at once with a message, not cut`,
              JSON.stringify(field));
        await typeInto(page, cdp, selector, selector === "#allowance" ? "10" : selector.endsWith("quantidade") ? "1" : "");
    }
    await page.select("#mixer-mode", "betoneira_l");
    await typeInto(page, cdp, "#mixer-value", number);
    check((await page.$eval("#mixer-value-message", (e) => e.textContent)).includes("até 24"),
          "#mixer-value: 25 characters are refused at once with a message, not cut");
    await page.select("#mixer-mode", "");
    await typeInto(page, cdp, `#${id}-volume_m3`, "12345678901234567890123456789");
    const before = await memoSize(page);
    await page.tap("#calculate");
    check(!(await outcomeShown(page)) && (await memoSize(page)) === before &&
          (await page.$eval(`#${id}-volume_m3-message`, (e) => e.textContent)).includes("Nada foi cortado"),
          "Calcular refuses the over-long volume and appends nothing");
    await context.close();
}

// A double tap appends one set of blocks (one a mix); a repeat a second
// later, another.
async function doubleTap() {
    const { context, page, cdp } = await readyPhone();
    const before = await memoSize(page);
    const job = { pieces: [{ element: "contrapiso", mix: 1, measures: { comprimento_m: "4", largura_m: "3", altura_m: "6" } },
                           { element: "sapata", mix: 4, count: "6", measures: { comprimento_m: "60", largura_m: "60", altura_m: "30" } }] };
    await fillJob(page, cdp, job);
    const blocks = nativeJob({ pecas: [
        { elemento: "contrapiso", traco: 1, forma: "caixa", comprimento_m: 4, largura_m: 3, altura_m: 0.06 },
        { elemento: "sapata", traco: 4, forma: "caixa", quantidade: 6, comprimento_m: 0.6, largura_m: 0.6, altura_m: 0.3 },
    ] }).memo.length;
    await page.tap("#calculate");
    const firstTap = Date.now();
    await page.tap("#calculate");
    const secondTap = Date.now();
    await waitUntil(() => outcomeShown(page));
    const afterDouble = await memoSize(page);
    await pause(1100);
    await page.tap("#calculate");
    await pause(200);
    const afterRepeat = await memoSize(page);
    check(secondTap - firstTap < 1000 && afterDouble === before + blocks && afterRepeat === before + 2 * blocks,
          `a double tap appends one set of blocks (one a mix), a repeat a second later another ` +
          `(${before} -> ${afterDouble} -> ${afterRepeat}, a set is ${blocks})`);
    await context.close();
}

// What a screen reader hears after Calcular: the first purchase line, or the
// refusal, tied to its field.
async function announcements() {
    const { context, page, cdp } = await readyPhone();
    const announced = () => waitUntil(() => page.evaluate(() =>
        (document.getElementById("announce")?.textContent ?? "") !== ""), 3000)
        .then(() => page.evaluate(() => document.getElementById("announce")?.textContent ?? ""));
    await askFor(page, cdp, "2", "2,5");
    const result = await announced();
    const first = nativeVolume("2", "2.5").figures.compra.linhas[0].texto;
    check(result.startsWith(`Lista de compra. ${first}.`),
          "after Calcular a live region says the first purchase line", result);
    const [id] = await pieceIds(page);
    await page.select(`#${id}-traco`, "");
    await page.tap("#calculate");
    const refusal = await announced();
    const mix = await page.$eval(`#${id}-traco`, (e) => ({
        invalid: e.getAttribute("aria-invalid"),
        described: (e.getAttribute("aria-describedby") ?? "").split(" ")
            .map((id) => document.getElementById(id)?.textContent ?? "").join(" "),
        focused: document.activeElement === e,
    }));
    check(refusal.includes("Escolha o traço") && mix.invalid === "true" && mix.focused &&
          mix.described.includes("Escolha o traço"),
          "a missing mix is said, and tied to its field (aria-invalid, aria-describedby, the focus)",
          `${refusal} / ${JSON.stringify(mix)}`);
    await context.close();
}

// A reload brings back the job and its figures, without a block.
async function reloadRestores() {
    const { context, page, cdp } = await readyPhone();
    await askFor(page, cdp, "3", "1,25");
    await waitUntil(() => outcomeShown(page));
    await page.evaluate(() => new Promise((done) => window.qlx.afterSync(done)));
    const kept = await memoSize(page);
    await page.reload();
    await waitUntil(() => page.evaluate(() => window.qlx?.ready === true));
    const back = await page.evaluate(() => {
        const piece = document.querySelector("#pieces > li.piece");
        return {
            element: piece.querySelector("[data-name=elemento]").value,
            mix: piece.querySelector("[data-name=traco]").value,
            volume: piece.querySelector("[data-name=volume_m3]")?.value,
            shown: !document.getElementById("outcome").hidden,
        };
    });
    const reports = await shownReports(page);
    check(back.element === "volume conhecido" && back.mix === "3" && back.volume === "1,25" && back.shown &&
          JSON.stringify(reports) === JSON.stringify(reportsOf(nativeVolume("3", "1.25"))) &&
          (await memoSize(page)) === kept,
          "a reload brings back the job and its figures, and appends no block",
          `${JSON.stringify(back)}, memo ${kept} -> ${await memoSize(page)}\n${reports.join("\n")}`);

    // A reload before the browser's storage has taken a block loses nothing.
    await page.evaluate(() => {
        window.qlx.memoFiles().FS.syncfs = () => {}; // never done: the page goes first
    });
    await askFor(page, cdp, "5", "0,75");
    await waitUntil(() => page.evaluate(() =>
        document.querySelector("#pieces .piece-result .conta")?.textContent === "0,75 m³"));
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
    await waitUntil(() => outcomeShown(page));
    await page.tap("#details summary");
    await page.tap("#line-cimento summary");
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
        await page.$eval("#purchase", (e) => e.scrollIntoView());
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
    // Three modules since the job came: the form's, the whole program's (with
    // the console) and the job file's reader; what a phone fetches first is
    // the load benchmark's to hold.
    check(gzipped <= 512 * 1024, "the site's files total at most 512 KiB gzipped");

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
        window.qlx.memoFiles().FS.syncfs = (populate, done) => done(new Error("quota"));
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
    await fault.evaluate(() => window.qlx.memoFiles().FS.mkdir("/memo/mc-qlx101.txt"));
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
