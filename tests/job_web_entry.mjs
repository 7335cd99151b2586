// The page's job module (qlx102_job.js, run under Node) against the native
// program: for the same job file the same figures, field for field, and the
// same refusal. The date is the caller's: the module is given none here, so
// the native output's date is taken out before they are compared.
//   node job_web_entry.mjs <qlx102_job.js> <job file> <native --json output>
//   node job_web_entry.mjs <qlx102_job.js> <job file> --refused <native stderr>
import { createRequire } from "module";
import fs from "fs";

const require = createRequire(import.meta.url);
const [modulePath, jobPath, expected, refusedOutput] = process.argv.slice(2);
const create = require(modulePath);
const M = await create({ wasmBinary: fs.readFileSync(modulePath.replace(/\.js$/, ".wasm")) });

function call(fn, ...args) {
    const held = args.map((a) => {
        if (typeof a !== "string") return a;
        const size = M.lengthBytesUTF8(a) + 1;
        const at = M._malloc(size);
        M.stringToUTF8(a, at, size);
        return at;
    });
    const out = fn(...held);
    const text = M.UTF8ToString(out);
    M._free(out);
    held.forEach((at, k) => typeof args[k] === "string" && M._free(at));
    return JSON.parse(text);
}

const figures = call(M._qlx_job_calculate, fs.readFileSync(jobPath, "utf8"), "");
let failures = 0;
function same(what, got, want) {
    const a = JSON.stringify(got), b = JSON.stringify(want);
    if (a !== b) {
        console.log(`${what} differs:\n  module: ${a.slice(0, 400)}\n  native: ${b.slice(0, 400)}`);
        failures++;
    }
}
if (expected === "--refused") {
    // "qlx102: FILE: FIELD: REASON" or "qlx102: FILE: REASON".
    const line = fs.readFileSync(refusedOutput, "utf8").trim();
    const said = line.slice(line.indexOf(": ", "qlx102: ".length) + 2);
    const error = figures.erro || {};
    same("the refusal", (error.campo ? error.campo + ": " : "") + error.mensagem, said);
} else {
    const native = JSON.parse(fs.readFileSync(expected, "utf8"));
    native.data = "";
    native.texto = native.texto.replace(/^Calculado em .*\n/m, "");
    for (const key of new Set([...Object.keys(native), ...Object.keys(figures)]))
        same(key, figures[key], native[key]);
    // A field checked alone, as the file's reader checks it.
    same("a field checked alone", call(M._qlx_job_check, "pecas[0].diametro_m", "1500", 50).erro?.campo,
         "pecas[0].diametro_m");
    same("a good field", call(M._qlx_job_check, "folga_pct", "10", 50), {});
    same("the elements", call(M._qlx_job_elements).elementos.length > 0, true);
}
if (failures === 0) console.log("the module gives what the native program gives");
process.exit(failures === 0 ? 0 : 1);
