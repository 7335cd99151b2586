// The form view: a mix, a volume (or the measures that give it), and the
// calculator's own report lines, with a purchase list and a batch plan worked
// out from them, to share or print. The calculation, the report's texts and
// the memo block come from the calculator (Module.qlxFormCalculate), never
// from this script; the list and the plan are this page's own.
"use strict";

(function () {
    const qlx = window.qlx;
    const early = window.qlxEarly || { asked: false, touched: false };
    window.qlxForm = true; // from here on this script answers the form's taps
    const wasteKey = "qlx102-waste";
    const defaultWaste = "10";
    const mixNames = {
        1: "1:2,5:5, fck 9 MPa", 2: "1:2:3, fck 15 MPa", 3: "1:2:2,5, fck 18 MPa",
        4: "1:1,5:3, fck 21 MPa", 5: "1:1:2, fck 24 MPa",
    };

    const byId = (id) => document.getElementById(id);
    const form = byId("calc-form");
    const volumeField = byId("volume");
    const wasteField = byId("waste");
    let last = null; // the last calculation: { mix, report, values, date }

    // ---- Numbers typed by a person ------------------------------------------

    // A text longer than its field holds is refused as it stands, never cut:
    // a number cut short would be another number.
    function lengthError(field) {
        const max = Number(field.dataset.maxLength);
        const length = [...field.value.trim()].length;
        return max && length > max
            ? "O texto tem " + length + " caracteres e este campo aceita até " + max +
              ". Nada foi cortado: confira o número digitado ou colado."
            : "";
    }

    // A decimal text with a comma or a point; { text, value } with the text in
    // the calculator's form (a point), or { error } saying what is wrong.
    function readDecimal(field, what, zeroAllowed = false) {
        const text = field.value.trim();
        const tooLong = lengthError(field);
        if (tooLong) return { error: tooLong };
        if (text === "") return { error: "Informe " + what + "." };
        if (/^[-\u2212]/.test(text)) return { error: "O valor não pode ser negativo." };
        if (text.includes(",") && text.includes(".")) {
            return { error: "Use só um separador, a vírgula ou o ponto, e só para os decimais; " +
                            "sem separador de milhar (por exemplo 1500,5)." };
        }
        if (/[.,].*[.,]/.test(text)) {
            return { error: "Há mais de um separador: use a vírgula ou o ponto uma vez só, " +
                            "para os decimais (por exemplo 1500 ou 2,5)." };
        }
        if (!/^[0-9]*[.,]?[0-9]*$/.test(text) || !/[0-9]/.test(text)) {
            return { error: "Digite só algarismos, com vírgula ou ponto para os decimais " +
                            "(por exemplo 2,5)." };
        }
        // 1.500 is one and a half to some and fifteen hundred to others.
        if (/^[1-9][0-9]{0,2}\.[0-9]{3}$/.test(text)) {
            const [whole, part] = text.split(".");
            return { error: "O ponto em " + text + " parece separar milhares. Escreva " + whole +
                            part + " sem o ponto, ou use a vírgula para os decimais: " + whole +
                            "," + part + "." };
        }
        const point = text.replace(",", ".");
        if (Number(point) === 0 && !zeroAllowed) return { error: "O valor deve ser maior que zero." };
        return { text: point, value: Number(point) };
    }

    function showMessage(field, text) {
        byId(field.id + "-message").textContent = text;
        field.setAttribute("aria-invalid", text ? "true" : "false");
    }

    // What a screen reader says after a tap: the result's first lines, or what
    // was refused. The same text twice is said twice.
    const announcer = byId("announce");
    function announce(text) {
        announcer.textContent = "";
        if (text) setTimeout(() => { announcer.textContent = text; }, 50);
    }

    // A paste or a typing past a field's length is said at once, beside it.
    for (const field of form.querySelectorAll("input[data-max-length]")) {
        let said = "";
        field.addEventListener("input", () => {
            const error = lengthError(field);
            if (error === said) return;
            if (error || byId(field.id + "-message").textContent === said) showMessage(field, error);
            said = error;
            if (error) announce(error);
        });
    }

    // Decimal comma, no grouping, at most `digits` decimals. A formatter is
    // made once for each number of decimals: making one is slow on a phone.
    const formats = new Map();
    const number = (value, digits) => {
        if (!formats.has(digits)) {
            formats.set(digits, new Intl.NumberFormat("pt-BR",
                                                      { maximumFractionDigits: digits, useGrouping: false }));
        }
        return formats.get(digits).format(value);
    };
    const dateFormat = new Intl.DateTimeFormat("pt-BR", { dateStyle: "short", timeStyle: "short" });
    // The first number formatted loads the language's rules: done while the
    // calculator's module is still on its way, not after the first tap.
    setTimeout(() => number(0, 2), 0);

    // ---- The volume from the measures ---------------------------------------

    byId("use-dimensions").addEventListener("click", () => {
        const measures = [["length", "o comprimento"], ["width", "a largura"],
                          ["thickness", "a espessura"]].map(([id, what]) => {
            const field = byId(id);
            const read = readDecimal(field, what);
            showMessage(field, read.error || "");
            return read;
        });
        const wrong = measures.findIndex((m) => m.error);
        if (wrong >= 0) {
            byId(["length", "width", "thickness"][wrong]).focus();
            byId("dimensions-result").textContent = "";
            return;
        }
        const [length, width, thickness] = measures.map((m) => m.value);
        // Under a centimetre is a thickness typed in metres (0,08 for 8 cm):
        // taken as it stands, the volume would be a hundredth of the job's.
        if (thickness < 1) {
            const field = byId("thickness");
            showMessage(field, "A espessura é em centímetros: " + number(thickness, 3) + " m são " +
                               number(thickness * 100, 1) + " cm.");
            field.focus();
            byId("dimensions-result").textContent = "";
            return;
        }
        const volume = Math.round(length * width * thickness / 100 * 1000) / 1000;
        if (volume <= 0) {
            byId("dimensions-result").textContent =
                "Essas medidas dão menos de 0,001 m³: confira as unidades.";
            return;
        }
        volumeField.value = number(volume, 3);
        showMessage(volumeField, "");
        byId("dimensions-result").textContent = number(length, 3) + " m × " + number(width, 3) +
            " m × " + number(thickness, 2) + " cm = " + number(volume, 3) + " m³ (arredondado a " +
            "milésimos), posto no campo do volume.";
        volumeField.focus();
    });

    // ---- The calculation ----------------------------------------------------

    // The report's lines as label and number text.
    function reportRows(lines) {
        return lines.split("\r\n").filter((line) => line.includes("="))
            .map((line) => {
                const at = line.lastIndexOf("=") + 1;
                return { label: line.slice(0, at), text: line.slice(at) };
            });
    }

    // The form's answers as read, or the first refusal with its field.
    function readForm() {
        const chosen = form.querySelector("input[name=mix]:checked");
        const mixError = chosen ? "" : "Escolha um dos cinco traços.";
        byId("mix-message").textContent = mixError;
        byId("mixes").setAttribute("aria-invalid", mixError ? "true" : "false");
        const volume = readDecimal(volumeField, "o volume de concreto");
        showMessage(volumeField, volume.error || "");
        if (mixError) return { error: mixError, focus: form.querySelector("input[name=mix]") };
        if (volume.error) return { error: volume.error, focus: volumeField };
        return { mix: chosen.value, volume: volume.text, typed: volumeField.value };
    }

    // A second tap within this time on the same answers is the same request:
    // one calculation, one memo block. A later one is a new calculation.
    const sameTapMs = 1000;
    let lastTap = null; // { answers, at } of the last tap that asked for a calculation
    let kept = false; // a tap waits for the calculator

    function ask() {
        const read = readForm();
        // Results left under a refused answer would read as its results.
        if (read.error) {
            byId("outcome").hidden = true;
            read.focus.focus();
            announce(read.error);
            saveWork();
            return;
        }
        const answers = read.mix + " " + read.volume;
        const now = performance.now();
        const repeated = lastTap !== null && lastTap.answers === answers && now - lastTap.at < sameTapMs;
        lastTap = { answers, at: now };
        if (repeated) return;
        if (qlx.exited) {
            calculateAfterReload(read.mix, read.typed);
            return;
        }
        if (!qlx.ready) {
            announce(qlx.waiting ? qlx.waitingText
                : "O calculador ainda está carregando: o cálculo sai assim que ele estiver pronto.");
            if (!kept) {
                kept = true;
                qlx.whenReady.push(() => {
                    kept = false;
                    answerNow();
                });
            }
            return;
        }
        answerNow();
    }

    // The calculation of what the form holds now.
    function answerNow() {
        const read = readForm();
        if (read.error) {
            byId("outcome").hidden = true;
            announce(read.error);
            return;
        }
        const answer = qlx.calculate(read.mix, read.volume);
        qlx.syncIfChanged();
        last = {
            mix: Number(read.mix),
            rows: reportRows(answer.lines),
            values: answer.values,
            memoWritten: answer.status === 0,
            date: new Date(),
        };
        showResults();
        byId("outcome").hidden = false;
        byId("results-title").focus();
        announce(["Resultado.", byId("read-data").textContent, last.plan.purchase[0] + ".",
                  byId("memo-message").textContent].filter(Boolean).join(" "));
        saveWork();
    }

    form.addEventListener("submit", (event) => {
        event.preventDefault();
        ask();
    });

    // The button says whether the calculator is ready to answer.
    const state = byId("calculate-state");
    qlx.stateChanged = () => {
        if (qlx.ready || qlx.exited) state.remove();
        else state.textContent = " " + (qlx.waiting ? qlx.waitingText : "O calculador ainda está carregando");
    };
    qlx.stateChanged();

    // Once the console's dialogue has ended, the calculator's module has ended
    // with it: the page starts again, on the form, and does the calculation
    // asked for, once the memo is safe in the browser's storage.
    const pendingKey = "qlx102-pending";
    function calculateAfterReload(mix, volume) {
        byId("volume-message").textContent = "O calculador recomeça…";
        announce("O calculador recomeça…");
        try {
            sessionStorage.setItem(pendingKey, JSON.stringify({ mix, volume }));
        } catch (e) {
            // without the session's storage the person asks again
        }
        qlx.afterSync(() => {
            history.replaceState(null, "", "#form");
            location.reload();
        });
    }

    function takePending() {
        let pending = null;
        try {
            pending = JSON.parse(sessionStorage.getItem(pendingKey) || "null");
            sessionStorage.removeItem(pendingKey);
        } catch (e) {
            return;
        }
        if (!pending) return;
        const mix = form.querySelector(`input[name=mix][value="${Number(pending.mix)}"]`);
        if (!mix) return;
        mix.checked = true;
        volumeField.value = String(pending.volume);
        const go = () => form.requestSubmit();
        if (qlx.ready) go();
        else qlx.whenReady.push(go);
    }

    function showResults() {
        const rows = byId("rows");
        rows.textContent = "";
        // The two data lines are the memo's; the screen shows the report.
        const [, volumeLine, ...report] = last.rows;
        byId("read-data").textContent = "Traço " + last.mix + " (" + mixNames[last.mix] +
            "), volume lido: " + volumeLine.text.trim() + " m³.";
        byId("memo-message").textContent = last.memoWritten ? ""
            : "Aviso: este cálculo não foi gravado na memória de cálculo (mc-qlx101.txt).";
        for (const row of report) {
            const item = document.createElement("div");
            const label = document.createElement("dt");
            const value = document.createElement("dd");
            label.textContent = row.label.trim();
            value.textContent = row.text;
            item.append(label, value);
            rows.appendChild(item);
        }
        byId("print-date").textContent = "Calculado em " + dateFormat.format(last.date);
        showPlan();
    }

    // ---- Purchase list and batch plan ---------------------------------------

    function valuesOf(values) {
        const names = ["Ntraco", "Vc", "Npare1", "hpare", "Nbrt1", "hbrt", "Caguaps", "Ccim1",
                       "Care1", "Cbrt1", "Cagua1", "Ccim", "Care", "Cbrt", "Cagua", "Nscim",
                       "Vpare", "Npare", "Vpbrt", "Nbrt"];
        return Object.fromEntries(names.map((name, k) => [name, values[k]]));
    }

    // Everything the list and the plan say, as numbers and as text lines.
    function plan(v, wastePercent) {
        const bagsWithWaste = v.Nscim * (1 + wastePercent / 100);
        const bags = Math.ceil(bagsWithWaste - 1e-9);
        // The allowance covers what is lost of sand and gravel as well as of
        // cement: buying the recipe's bare figures leaves the site short.
        const withWaste = 1 + wastePercent / 100;
        const sandUsed = v.Nscim * v.Npare1 * v.Vpare;
        const gravelUsed = v.Nscim * v.Nbrt1 * v.Vpbrt;
        const sand = sandUsed * withWaste;
        const gravel = gravelUsed * withWaste;
        const fullBatches = Math.floor(v.Nscim + 1e-6);
        const part = Math.max(0, v.Nscim - fullBatches);
        const litresAndCubic = (litres) => number(litres, 0) + " litros (" +
            number(litres / 1000, 2) + " m³)";
        // A count and its noun, singular when the count reads "1".
        const counted = (count, digits, word) => {
            const text = number(count, digits);
            return text + " " + word + (text === "1" ? "" : "s");
        };
        const boxes = (count, word) => counted(count, 2, word);
        const purchase = [
            "Cimento: " + counted(bags, 0, "saco") + " de 50 kg (" + counted(v.Nscim, 2, "saco") + " + " +
                number(wastePercent, 1) + " % de folga = " + number(bagsWithWaste, 2) + ")",
            "Areia úmida: " + litresAndCubic(sand) + ": " + counted(v.Nscim, 2, "saco") + " × " +
                boxes(v.Npare1, "padiola") + " × " + number(v.Vpare, 1) + " litros = " +
                number(sandUsed, 0) + " litros, mais " + number(wastePercent, 1) + " % de folga",
            "Brita 1: " + litresAndCubic(gravel) + ": " + counted(v.Nscim, 2, "saco") + " × " +
                boxes(v.Nbrt1, "padiola") + " × " + number(v.Vpbrt, 1) + " litros = " +
                number(gravelUsed, 0) + " litros, mais " + number(wastePercent, 1) + " % de folga",
            "Brita 2: o mesmo que a brita 1, " + litresAndCubic(gravel),
            // The recipe's water is for dry sand; the sand bought is damp.
            "Água: até " + number(v.Cagua, 0) + " litros (o máximo, para areia seca; com a " +
                "areia úmida da obra vai menos)",
        ];
        const batches = [
            "Por betonada de 1 saco de cimento (50 kg): " +
                boxes(v.Npare1, "padiola") + " de areia de " + number(v.hpare, 1) +
                " cm de altura (" + number(v.Vpare, 1) + " litros cada); " +
                boxes(v.Nbrt1, "padiola") + " de brita 1 e " + boxes(v.Nbrt1, "padiola") +
                " de brita 2 de " + number(v.hbrt, 1) + " cm (" + number(v.Vpbrt, 1) +
                " litros cada); no máximo " + number(v.Caguaps, 1) + " litros de água (relação " +
                "água/cimento " + number(v.Caguaps / 50, 2) + "), posta aos poucos: com areia " +
                "úmida, menos, só até a massa ficar trabalhável.",
            (fullBatches === 0 ? "Nenhuma betonada" : counted(fullBatches, 0, "betonada")) +
                " de 1 saco inteiro.",
        ];
        if (part >= 0.005) {
            batches.push("Uma última betonada de " + number(part, 2) + " saco (" +
                number(part * 50, 1) + " kg de cimento): " + number(part * v.Npare1, 2) +
                " padiola de areia (" + number(part * v.Npare1 * v.Vpare, 1) + " litros), " +
                number(part * v.Nbrt1, 2) + " padiola de brita 1 e o mesmo de brita 2 (" +
                number(part * v.Nbrt1 * v.Vpbrt, 1) + " litros cada), " +
                "no máximo " + number(part * v.Caguaps, 1) + " litros de água.");
        } else {
            batches.push("Nenhuma betonada parcial.");
        }
        return { bags, sand, gravel, fullBatches, part, purchase, batches };
    }

    // The allowance typed, or null; while the field holds none, the list
    // keeps the last good one and the message beside the field says which.
    let lastWaste = null;
    function readWaste() {
        const read = readDecimal(wasteField, "a folga em %", true);
        if (!read.error && read.value > 100) read.error = "A folga vai de 0 a 100 %.";
        if (!read.error) lastWaste = read.value;
        showMessage(wasteField, read.error ? read.error + " A lista usa " + number(lastWaste, 1) +
                                             " %." : "");
        return read.error ? null : read.value;
    }

    function fillList(list, lines) {
        list.textContent = "";
        for (const line of lines) {
            const item = document.createElement("li");
            item.textContent = line;
            list.appendChild(item);
        }
    }

    function showPlan() {
        readWaste();
        const waste = lastWaste;
        const v = valuesOf(last.values);
        const p = plan(v, waste);
        last.plan = p;
        last.waste = waste;
        fillList(byId("purchase-list"), p.purchase);
        fillList(byId("batch-list"), p.batches);
        const list = byId("purchase-list");
        list.dataset.bags = String(p.bags);
        list.dataset.sand = String(p.sand);
        list.dataset.gravel = String(p.gravel);
        byId("batch-list").dataset.full = String(p.fullBatches);
        byId("batch-list").dataset.part = String(p.part);
    }

    wasteField.value = qlx.recall(wasteKey) ?? defaultWaste;
    if (readWaste() === null) {
        wasteField.value = defaultWaste;
        readWaste();
    }
    wasteField.addEventListener("input", () => {
        if (readWaste() !== null) qlx.remember(wasteKey, wasteField.value.trim());
        if (last) showPlan();
    });

    // ---- Share and print ----------------------------------------------------

    function plainText() {
        const [, volumeLine, ...report] = last.rows;
        return [
            "QLX102 - Cálculo de materiais de concreto",
            byId("print-date").textContent,
            "Traço " + last.mix + " (" + mixNames[last.mix] + "), volume " +
                volumeLine.text.trim() + " m³",
            "",
            "Resultados:",
            ...report.map((row) => row.label.trim() + row.text),
            "",
            // What the sheet must not travel without.
            byId("results-warning").textContent.replace(/\s+/g, " ").trim(),
            "",
            "Lista de compra:",
            ...last.plan.purchase.map((line) => "- " + line),
            "",
            "Plano de betonadas:",
            ...last.plan.batches.map((line) => "- " + line),
        ].join("\n");
    }

    const shareNotice = byId("share-notice");
    byId("share").addEventListener("click", async () => {
        if (!last) return;
        const text = plainText();
        if (navigator.share) {
            try {
                await navigator.share({ title: "QLX102", text });
                return;
            } catch (e) {
                if (e && e.name === "AbortError") return;
            }
        }
        try {
            await navigator.clipboard.writeText(text);
            shareNotice.textContent = "A lista foi copiada: cole-a numa mensagem ou num documento.";
        } catch (e) {
            shareNotice.textContent = "Este navegador não deixou compartilhar nem copiar a lista.";
        }
    });

    byId("print").addEventListener("click", () => window.print());

    // ---- The work kept across a reload ---------------------------------------

    // The mix and the volume as typed, and the last result as the calculator
    // gave it; a reload shows them again without calculating, so no memo block.
    const workKind = "form-v1";
    function saveWork() {
        const mix = form.querySelector("input[name=mix]:checked");
        qlx.saveWork(workKind, {
            inputs: { mix: mix ? mix.value : "", volume: volumeField.value },
            result: last && !byId("outcome").hidden && { mix: last.mix, rows: last.rows, values: last.values,
                              memoWritten: last.memoWritten, date: last.date.toISOString() },
        });
    }
    form.addEventListener("input", saveWork);
    form.addEventListener("change", saveWork);

    function restoreWork() {
        // What was typed or tapped before this script ran is the person's own.
        if (early.touched || early.asked) return;
        const work = qlx.savedWork(workKind);
        if (!work) return;
        const inputs = work.inputs || {};
        const mix = form.querySelector(`input[name=mix][value="${Number(inputs.mix)}"]`);
        if (mix) mix.checked = true;
        if (typeof inputs.volume === "string") volumeField.value = inputs.volume;
        const r = work.result;
        if (!r || !Array.isArray(r.rows) || r.rows.length < 2 || !Array.isArray(r.values) ||
            !mixNames[r.mix]) return;
        last = { mix: r.mix, rows: r.rows, values: r.values, memoWritten: r.memoWritten !== false,
                 date: Number.isNaN(Date.parse(r.date)) ? new Date() : new Date(r.date) };
        showResults();
        byId("outcome").hidden = false;
    }

    restoreWork();
    takePending();
    if (early.asked) ask();
})();
