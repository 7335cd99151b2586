// The site's pages as written, before a browser repairs them: every element
// that is opened is closed, in order, and no end tag closes what was never
// opened. A browser quietly moves a misplaced end tag elsewhere, so that a
// page can look right while its buttons sit in another section than the
// source says; this catches that before it ships.
//
//   node markup_test.mjs <page.html>...
import { readFileSync } from "node:fs";

const voids = new Set(["area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta",
                       "source", "track", "wbr"]);
// End tags a page may leave out; an end tag of an enclosing element closes them.
const optionalEnd = new Set(["p", "li", "dt", "dd", "option", "tr", "td", "th", "thead", "tbody"]);

export function markupFaults(html) {
    const faults = [];
    // Comments and the insides of scripts and styles are no markup; their line
    // ends stay, so that the lines named are the page's own.
    const lineEnds = (s) => s.replace(/[^\n]/g, "");
    const text = html.replace(/<!--[\s\S]*?-->/g, lineEnds)
        .replace(/(<(script|style)\b[^>]*>)([\s\S]*?)(<\/\2\s*>)/gi,
                 (all, start, name, inside, end) => start + lineEnds(inside) + end);
    const open = [];
    const line = (at) => text.slice(0, at).split("\n").length;
    for (const m of text.matchAll(/<(\/?)([a-zA-Z][a-zA-Z0-9-]*)\b[^>]*?(\/?)>/g)) {
        const [, closing, rawName] = m;
        const name = rawName.toLowerCase();
        if (!closing) {
            if (!voids.has(name)) open.push({ name, line: line(m.index) });
            continue;
        }
        const at = open.map((e) => e.name).lastIndexOf(name);
        const between = at < 0 ? [] : open.slice(at + 1);
        if (at < 0 || between.some((e) => !optionalEnd.has(e.name))) {
            const inside = open.length ? `<${open.at(-1).name}> of line ${open.at(-1).line}` : "nothing";
            faults.push(`line ${line(m.index)}: </${name}> closes ${inside}`);
            if (at < 0) continue;
        }
        open.length = at;
    }
    for (const e of open) {
        if (!optionalEnd.has(e.name)) faults.push(`line ${e.line}: <${e.name}> is never closed`);
    }
    return faults;
}

if (process.argv[1] && import.meta.url.endsWith(process.argv[1].split("/").pop())) {
    let failed = false;
    // A page with a misplaced end tag, as the check must see it.
    const known = markupFaults("<main>\n</div>\n<section><div id=bar><button>x</button>\n</section></main>");
    if (known.length !== 2) {
        console.log(`FAIL the check misses the faults of a known bad page: ${known.join("; ")}`);
        failed = true;
    }
    for (const page of process.argv.slice(2)) {
        const faults = markupFaults(readFileSync(page, "utf8"));
        console.log(`${faults.length ? "FAIL" : "ok  "} ${page}${faults.length ? ":\n  " + faults.join("\n  ") : ""}`);
        failed ||= faults.length > 0;
    }
    process.exit(failed ? 1 : 0);
}
