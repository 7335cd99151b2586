// The form view: a job of pieces (each its element first, which sets its
// shape and the unit of each measure, then its measures, its count and its
// mix), and what the calculator gives for it: the purchase list with its
// cost, the plan of batches, each piece's volume and arithmetic, the reports
// of its mixes; to share, print, keep and export. Every figure, every
// refusal of a typed text and every text shown beside them comes from the
// calculator's module (Module.qlxForm, form_entry_web.cpp); this script
// reads the fields, hands them over as typed, and shows what comes back.
// The jobs kept on the phone are job_store.js's.
"use strict";

(function () {
    const qlx = window.qlx;
    const jobs = window.qlxJobs;
    const early = window.qlxEarly || { asked: false, touched: false };
    window.qlxForm = true; // from here on this script answers the form's taps

    const byId = (id) => document.getElementById(id);
    const form = byId("calc-form");
    const view = byId("form-view");
    const piecesList = byId("pieces");
    const outcome = byId("outcome");
    const template = byId("piece-template").innerHTML;
    // The elements and the measures of each, with the unit the form asks each
    // in, as the job library lists them (written into the page by the build).
    const catalogue = JSON.parse(byId("job-elements").textContent);
    const elementsByName = new Map(catalogue.elementos.map((e) => [e.nome, e]));
    const shapes = new Map(catalogue.formas.map((f) => [f.nome, f]));
    const materials = ["cimento", "areia", "brita1", "brita2", "agua"];

    let open = null; // the job open in the form, as job_store.js keeps it
    let shown = null; // the calculator's last answer shown
    let shownKey = ""; // the fields it was figured from

    // ---- Announcements ---------------------------------------------------------

    // What a screen reader says after a tap: the first purchase line, or what
    // was refused. The same text twice is said twice.
    const announcer = byId("announce");
    function announce(text) {
        announcer.textContent = "";
        if (text) setTimeout(() => { announcer.textContent = text; }, 50);
    }

    // ---- The pieces -------------------------------------------------------------

    let lastPiece = 1; // the first piece is in the page as it comes
    const pieceItems = () => [...piecesList.querySelectorAll(":scope > li.piece")];
    const control = (piece, name) => piece.querySelector(`[data-name="${name}"]`);
    const chosen = (piece) => control(piece, "elemento").selectedOptions[0] || null;

    // What the element chosen asks for: its forma, its measures and whether
    // the piece may be given by its volume instead.
    function shapeOf(piece) {
        const option = chosen(piece);
        if (!option || !option.value) return null;
        if (option.value.startsWith("#")) {
            const shape = shapes.get(option.dataset.forma);
            return { element: "", forma: shape.nome, medidas: shape.medidas, canGiveVolume: false };
        }
        const element = elementsByName.get(option.value);
        const canGiveVolume = element.forma !== "volume";
        if (canGiveVolume && control(piece, "by-volume").checked) {
            return { element: element.nome, forma: "volume", medidas: shapes.get("volume").medidas, canGiveVolume };
        }
        return { element: element.nome, forma: element.forma, medidas: element.medidas, canGiveVolume };
    }

    // The measure fields of the element chosen. A text typed already stays
    // where the same measure in the same unit is asked again.
    function showMeasures(piece) {
        const box = byId(piece.id + "-measures");
        const typed = new Map([...box.querySelectorAll("input")]
            .map((input) => [input.dataset.name + " " + input.dataset.unit, input.value]));
        box.textContent = "";
        const shape = shapeOf(piece);
        const option = chosen(piece);
        byId(piece.id + "-structural").hidden = !(option && option.dataset.estrutural);
        byId(piece.id + "-by-volume").hidden = !(shape && shape.canGiveVolume);
        for (const measure of shape ? shape.medidas : []) {
            const id = piece.id + "-" + measure.campo;
            const field = document.createElement("div");
            field.className = "field";
            const label = document.createElement("label");
            label.htmlFor = id;
            label.textContent = measure.unidade ? measure.rotulo + " (" + measure.unidade + ")" : measure.rotulo;
            const input = document.createElement("input");
            Object.assign(input, { id, type: "text", autocomplete: "off", spellcheck: false });
            input.inputMode = measure.unidade ? "decimal" : "numeric";
            input.dataset.name = measure.campo;
            input.dataset.unit = measure.unidade;
            input.value = typed.get(measure.campo + " " + measure.unidade) ?? "";
            input.setAttribute("aria-describedby", id + "-message");
            const message = document.createElement("p");
            message.className = "message";
            message.id = id + "-message";
            field.append(label, input, message);
            box.appendChild(field);
        }
    }

    // Legends, and the buttons that cannot act where the piece stands.
    function renumber() {
        const items = pieceItems();
        items.forEach((piece, k) => {
            byId(piece.id + "-legend").textContent = "Peça " + (k + 1);
            piece.querySelector('[data-act="up"]').disabled = k === 0;
            piece.querySelector('[data-act="down"]').disabled = k === items.length - 1;
            piece.querySelector('[data-act="remove"]').disabled = items.length === 1;
            for (const button of piece.querySelectorAll("[data-act]")) {
                button.setAttribute("aria-label", button.textContent + " a peça " + (k + 1));
            }
        });
    }

    function wirePiece(piece) {
        control(piece, "elemento").addEventListener("change", () => showMeasures(piece));
        control(piece, "by-volume").addEventListener("change", () => showMeasures(piece));
        piece.querySelector('[data-act="up"]').addEventListener("click", () => movePiece(piece, -1));
        piece.querySelector('[data-act="down"]').addEventListener("click", () => movePiece(piece, 1));
        piece.querySelector('[data-act="remove"]').addEventListener("click", () => removePiece(piece));
    }

    function newPiece() {
        const holder = document.createElement("ol");
        holder.innerHTML = template.replaceAll("@P@", "p" + ++lastPiece);
        const piece = holder.querySelector("li.piece");
        piecesList.appendChild(piece);
        wirePiece(piece);
        return piece;
    }

    function addPiece() {
        const before = pieceItems().at(-1);
        const piece = newPiece();
        // The next piece is most often of the same mix.
        if (before) control(piece, "traco").value = control(before, "traco").value;
        renumber();
        changed();
        control(piece, "elemento").focus();
        announce("Peça " + pieceItems().length + " acrescentada.");
    }

    function movePiece(piece, step) {
        const items = pieceItems();
        const at = items.indexOf(piece);
        const to = at + step;
        if (to < 0 || to >= items.length) return;
        if (step < 0) piecesList.insertBefore(piece, items[to]);
        else piecesList.insertBefore(piece, items[to].nextSibling);
        renumber();
        changed();
        const button = piece.querySelector(`[data-act="${step < 0 ? "up" : "down"}"]`);
        (button.disabled ? piece.querySelector(`[data-act="${step < 0 ? "down" : "up"}"]`) : button).focus();
        announce("Peça movida para a posição " + (to + 1) + ".");
    }

    function removePiece(piece) {
        const items = pieceItems();
        if (items.length === 1) return;
        const typed = [...piece.querySelectorAll("input[type=text]")].some((i) => i.value.trim() !== "" &&
                                                                         i.dataset.name !== "quantidade");
        const number = items.indexOf(piece) + 1;
        if (typed && !confirm("Remover a peça " + number + " e as medidas dela?")) return;
        const next = items[items.indexOf(piece) + 1] || items[items.indexOf(piece) - 1];
        piece.remove();
        renumber();
        changed();
        control(next, "elemento").focus();
        announce("Peça " + number + " removida.");
    }

    byId("add-piece").addEventListener("click", addPiece);

    // ---- The fields, as the calculator takes them --------------------------------

    const jobControls = () => [...view.querySelectorAll("[data-job]")];
    const mixerMode = byId("mixer-mode");
    const mixerValue = byId("mixer-value");

    function pieceFields(piece, k) {
        const at = (name) => "pecas[" + k + "]." + name;
        const shape = shapeOf(piece);
        const fields = [
            [at("nome"), control(piece, "nome").value],
            [at("elemento"), shape ? shape.element : ""],
            [at("forma"), shape ? shape.forma : ""],
            [at("traco"), control(piece, "traco").value],
            [at("quantidade"), control(piece, "quantidade").value],
        ];
        for (const input of byId(piece.id + "-measures").querySelectorAll("input")) {
            fields.push([at(input.dataset.name), input.value]);
        }
        return fields;
    }

    // Every field of the job as [name, text], named as the job file names it.
    function jobFields() {
        const fields = jobControls().map((c) => [c.dataset.job, c.value]);
        if (mixerMode.value) fields.push([mixerMode.value, mixerValue.value]);
        pieceItems().forEach((piece, k) => fields.push(...pieceFields(piece, k)));
        return fields;
    }

    // The field a control holds, by the name the calculator gives it.
    function fieldOf(input) {
        if (input.dataset.job) return input.dataset.job;
        if (input === mixerValue) return mixerMode.value;
        const piece = input.closest("li.piece");
        if (!piece || !input.dataset.name) return "";
        return "pecas[" + pieceItems().indexOf(piece) + "]." + input.dataset.name;
    }

    // The control that shows a field's refusal.
    function controlOf(field) {
        const m = /^pecas\[(\d+)\]\.(.+)$/.exec(field);
        if (m) {
            const piece = pieceItems()[Number(m[1])];
            if (!piece) return null;
            return control(piece, m[2] === "forma" ? "elemento" : m[2]);
        }
        if (field === "betoneira_l" || field === "betoneira_sacos") return mixerValue;
        return view.querySelector(`[data-job="${field}"]`);
    }

    // Shows the fields as a job keeps them.
    function fill(fields) {
        const value = new Map(fields);
        for (const c of jobControls()) c.value = value.get(c.dataset.job) ?? "";
        byId("allowance").value = value.get("folga_pct") ?? "10";
        byId("bag").value = value.get("saco_kg") === "25" ? "25" : "50";
        mixerMode.value = value.has("betoneira_l") ? "betoneira_l" : value.has("betoneira_sacos") ? "betoneira_sacos" : "";
        mixerValue.value = value.get(mixerMode.value) ?? "";
        showMixer();
        for (const piece of pieceItems()) piece.remove();
        const count = Math.max(1, ...fields.map(([f]) => Number((/^pecas\[(\d+)\]\./.exec(f) || [])[1] ?? -1) + 1));
        for (let k = 0; k < count; ++k) {
            const piece = newPiece();
            const at = (name) => value.get("pecas[" + k + "]." + name) ?? "";
            const element = at("elemento");
            const forma = at("forma");
            const select = control(piece, "elemento");
            select.value = element || (forma ? "#" + forma : "");
            if (select.selectedIndex < 0) select.value = "";
            control(piece, "by-volume").checked = Boolean(element) && forma === "volume" &&
                                                 elementsByName.get(element)?.forma !== "volume";
            showMeasures(piece);
            for (const input of byId(piece.id + "-measures").querySelectorAll("input")) {
                input.value = at(input.dataset.name);
            }
            control(piece, "traco").value = at("traco");
            control(piece, "quantidade").value = value.get("pecas[" + k + "].quantidade") ?? "1";
            control(piece, "nome").value = at("nome");
        }
        renumber();
    }

    // ---- Refusals beside their fields ---------------------------------------------

    function setMessage(input, text) {
        const message = byId(input.id + "-message");
        if (message) message.textContent = text;
        input.setAttribute("aria-invalid", text ? "true" : "false");
    }

    function clearMessages() {
        for (const input of view.querySelectorAll("[aria-invalid=true]")) setMessage(input, "");
        byId("job-message").textContent = "";
    }

    // Each refusal beside its field; one whose field is out of sight (a
    // setting of the list before any list is shown) also under Calcular.
    // The first field refused, for the focus.
    function showRefusals(refusals) {
        clearMessages();
        let first = null;
        const elsewhere = [];
        for (const r of refusals) {
            const input = controlOf(r.campo);
            if (input) setMessage(input, r.mensagem);
            if (!input || !input.checkVisibility()) {
                const label = input && view.querySelector(`label[for="${input.id}"]`);
                elsewhere.push((label ? label.textContent.trim() + ": " : "") + r.mensagem);
            } else if (!first) {
                first = input;
            }
        }
        byId("job-message").textContent = elsewhere.join(" ");
        return first;
    }

    // While a person types, a text too long for its field is said at once,
    // and a refusal shown beside a field goes once the field is right.
    view.addEventListener("input", (event) => {
        const input = event.target;
        if (!qlx.ready || input.type !== "text") return;
        const field = fieldOf(input);
        if (!field) return;
        const long = qlx.form("check", jobFields(), [1]).erros.find((r) => r.campo === field);
        if (long) {
            if (byId(input.id + "-message")?.textContent !== long.mensagem) announce(long.mensagem);
            setMessage(input, long.mensagem);
        } else if (input.getAttribute("aria-invalid") === "true" &&
                   !qlx.form("check", jobFields(), [0]).erros.some((r) => r.campo === field)) {
            setMessage(input, "");
        }
    });

    // ---- What the calculator gives -------------------------------------------------

    const piecesOf = (fields) => JSON.stringify(fields.filter(([f]) => f.startsWith("pecas[")));

    function listItems(list, lines, warning) {
        list.textContent = "";
        for (const line of lines) {
            const item = document.createElement("li");
            item.textContent = line;
            if (warning && warning(line)) item.className = "warning";
            list.appendChild(item);
        }
    }

    function showFigures(answer) {
        const f = answer.figuras;
        const page = answer.pagina;
        shown = answer;
        f.compra.linhas.forEach((line, k) => {
            const item = byId("line-" + line.material);
            item.querySelector(".store").textContent = line.texto;
            item.querySelector(".cost").textContent = page.custos[k] ? " — " + page.custos[k] : "";
            item.querySelector(".conta").textContent = line.conta;
            item.querySelector(".conta-custo").textContent = line.conta_custo || "";
        });
        byId("total").textContent = page.total;
        byId("ready-mixed").textContent = page.usinado;
        byId("allowance-text").textContent = page.folga;
        const note = byId("list-structural");
        note.textContent = f.compra.nota_estrutural || "";
        note.hidden = !f.compra.nota_estrutural;

        byId("plan-title").textContent = f.plano.titulo;
        const mixes = byId("plan-mixes");
        mixes.textContent = "";
        for (const mix of f.plano.tracos) {
            const heading = document.createElement("h3");
            heading.textContent = mix.linhas[0];
            const lines = document.createElement("ul");
            lines.className = "list";
            listItems(lines, mix.linhas.slice(1), (line) => line.startsWith("Atenção"));
            mixes.append(heading, lines);
        }
        byId("cement-left").textContent = f.plano.cimento_sobra.texto;
        byId("bag-note").hidden = f.saco_kg !== 25;

        // Each piece's volume beside it, in the order the job was figured.
        const printed = byId("piece-lines");
        printed.textContent = "";
        pieceItems().forEach((piece, k) => {
            const p = f.pecas[k];
            const result = byId(piece.id + "-result");
            result.textContent = "";
            if (!p) return;
            const conta = document.createElement("span");
            conta.className = "conta";
            conta.textContent = p.conta;
            result.append(p.rotulo + ", traço " + p.traco + ": ", conta);
            const line = document.createElement("li");
            line.textContent = page.pecas[k];
            printed.appendChild(line);
        });
        byId("job-volume").textContent = page.volume;
        byId("print-volume").textContent = page.volume;

        const reports = byId("reports");
        reports.textContent = "";
        f.tracos.forEach((mix, k) => {
            const heading = document.createElement("h3");
            heading.textContent = page.tracos[k];
            const lines = document.createElement("pre");
            lines.textContent = mix.relatorio.join("\n");
            reports.append(heading, lines);
        });
        listItems(byId("warning-list"), f.avisos);
        byId("print-name").textContent = f.nome ? "Obra: " + f.nome : "";
        byId("print-date").textContent = page.data ? "Calculado em " + page.data : "";
        const memo = page.memoria;
        byId("memo-message").textContent = memo && memo.gravados < memo.blocos
            ? "Aviso: este cálculo não foi gravado na memória de cálculo (mc-qlx101.txt)." : "";
        outcome.classList.remove("settings-only");
        outcome.hidden = false;
        byId("details-part").hidden = false;
    }

    // A job refused for a setting that lives beside the figures (a price,
    // the allowance, the mixer): the settings shown without any figure, so
    // that the refused one can be put right.
    function showSettingsOnly(refusals) {
        const inOutcome = refusals.some((r) => {
            const input = controlOf(r.campo);
            return input && outcome.contains(input);
        });
        if (!inOutcome) return;
        for (const item of byId("purchase-list").children)
            item.querySelector(".store").textContent = item.dataset.material;
        outcome.classList.add("settings-only");
        outcome.hidden = false;
    }

    function hideFigures() {
        shown = null;
        shownKey = "";
        outcome.hidden = true;
        outcome.classList.remove("settings-only");
        byId("details-part").hidden = true;
        for (const result of piecesList.querySelectorAll(".piece-result")) result.textContent = "";
        byId("job-volume").textContent = "";
    }

    // Whether what is shown is still the job's.
    function showStale() {
        byId("stale").hidden = !shown || JSON.stringify(jobFields()) === shownKey;
    }

    // ---- Calcular ----------------------------------------------------------------

    const now = () => {
        const d = new Date();
        return [d.getFullYear(), d.getMonth() + 1, d.getDate(), d.getHours(), d.getMinutes()];
    };

    // A second tap within this time on the same job is the same request: one
    // calculation, one set of memo blocks. A later one is a new calculation.
    const sameTapMs = 1000;
    let lastTap = null; // { key, at } of the last tap that asked for a calculation
    let kept = false; // a tap waits for the calculator

    function ask() {
        const key = JSON.stringify(jobFields());
        const at = performance.now();
        const repeated = lastTap !== null && lastTap.key === key && at - lastTap.at < sameTapMs;
        lastTap = { key, at };
        if (repeated) return;
        if (qlx.exited) {
            calculateAfterReload();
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

    // The calculation of what the form holds now, with its memo blocks.
    function answerNow() {
        const fields = jobFields();
        const answer = qlx.form("figures", fields, [...now(), 1]);
        qlx.syncIfChanged();
        if (answer.erros) {
            // Results left under a refused job would read as its results.
            hideFigures();
            open.figures = null;
            open.calculated = null;
            showSettingsOnly(answer.erros);
            const first = showRefusals(answer.erros);
            (first || byId("calculate")).focus();
            announce(answer.erros[0].mensagem);
            save();
            return;
        }
        clearMessages();
        showFigures(answer);
        shownKey = JSON.stringify(fields);
        showStale();
        open.figures = answer;
        open.calculated = shownKey;
        save();
        byId("purchase-title").focus();
        announce(["Lista de compra.", answer.figuras.compra.linhas[0].texto + ".",
                  byId("memo-message").textContent].filter(Boolean).join(" "));
    }

    form.addEventListener("submit", (event) => {
        event.preventDefault();
        ask();
    });

    // The list's and the plan's settings (allowance, bag, prices, mixer)
    // change no memo block: the figures follow them at once, as long as the
    // pieces are those calculated.
    function settingsChanged() {
        if (!shown || !qlx.ready) return;
        const fields = jobFields();
        if (piecesOf(fields) !== piecesOf(JSON.parse(shownKey))) return;
        const answer = qlx.form("figures", fields, [...now(), 0]);
        if (answer.erros) {
            showRefusals(answer.erros);
            return;
        }
        clearMessages();
        showFigures(answer);
        shownKey = JSON.stringify(fields);
        open.figures = answer;
        open.calculated = shownKey;
    }
    // On the view, after the listener above that takes a refusal away once
    // its field reads right alone: a setting can still be refused with the
    // job it is for (a mixer too small for one of its mixes), and that
    // refusal must stay beside it.
    const isSetting = (target) => outcome.contains(target) && target !== mixerMode;
    view.addEventListener("input", (event) => {
        if (isSetting(event.target) && event.target.tagName === "INPUT") settingsChanged();
    });
    view.addEventListener("change", (event) => {
        if (isSetting(event.target) && event.target.tagName === "SELECT") settingsChanged();
    });

    function showMixer() {
        const mode = mixerMode.value;
        byId("mixer-field").hidden = !mode;
        byId("mixer-label").textContent = mode === "betoneira_l" ? "Tamanho da betoneira (litros, como vendida)"
            : "Sacos de cimento por betonada";
        if (!mode) setMessage(mixerValue, "");
    }
    mixerMode.addEventListener("change", () => {
        showMixer();
        if (mixerMode.value && mixerValue.value.trim() === "") return;
        settingsChanged();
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
    function calculateAfterReload() {
        save();
        byId("job-message").textContent = "O calculador recomeça…";
        announce("O calculador recomeça…");
        try {
            sessionStorage.setItem(pendingKey, "job");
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
            pending = sessionStorage.getItem(pendingKey);
            sessionStorage.removeItem(pendingKey);
        } catch (e) {
            return;
        }
        if (pending !== "job") return;
        const go = () => form.requestSubmit();
        if (qlx.ready) go();
        else qlx.whenReady.push(go);
    }

    // ---- Share and print -------------------------------------------------------------

    const shareNotice = byId("share-notice");
    byId("share").addEventListener("click", async () => {
        if (!shown) return;
        const text = shown.figuras.texto;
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
            shareNotice.textContent = "A obra foi copiada: cole-a numa mensagem ou num documento.";
        } catch (e) {
            shareNotice.textContent = "Este navegador não deixou compartilhar nem copiar a obra.";
        }
    });

    byId("print").addEventListener("click", () => window.print());

    // ---- The job kept on the phone -----------------------------------------------------

    function save() {
        open.fields = jobFields();
        if (!jobs.save(open)) qlx.notice("A obra não coube no armazenamento deste navegador.");
        jobs.refresh();
    }

    function changed() {
        save();
        showStale();
    }
    view.addEventListener("input", (event) => {
        if (form.contains(event.target) || outcome.contains(event.target)) changed();
    });
    view.addEventListener("change", (event) => {
        if (form.contains(event.target) || outcome.contains(event.target)) changed();
    });

    // A job opened: its fields, and its last figures as the calculator gave
    // them, shown again without calculating, so with no memo block.
    function show(job) {
        open = job;
        jobs.setOpen(job.id);
        lastTap = null;
        hideFigures();
        clearMessages();
        fill(job.fields);
        if (job.figures && job.figures.figuras && job.calculated) {
            showFigures(job.figures);
            shownKey = job.calculated;
        }
        showStale();
        byId("share-notice").textContent = "";
    }

    // The form shows a job with no piece typed yet as one empty piece.
    const pieceCount = (fields) => Math.max(1, new Set(fields.map(([f]) => (/^pecas\[(\d+)\]\./.exec(f) || [])[1])
        .filter((k) => k !== undefined)).size);
    jobs.attach({
        current: () => open,
        show,
        focusFirst: () => control(pieceItems()[0], "elemento").focus(),
        describe(job) {
            const name = (new Map(job.fields).get("nome") || "").trim() || "Obra sem nome";
            const count = pieceCount(job.fields);
            const when = job.figures && job.figures.pagina && job.figures.pagina.data;
            return name + " · " + count + (count === 1 ? " peça" : " peças") + (when ? " · calculada em " + when : "");
        },
        // The job file, or none with the refusals shown beside their fields.
        exportFile() {
            if (!qlx.ready) {
                byId("jobs-message").textContent = "O calculador ainda está carregando: tente de novo em seguida.";
                return null;
            }
            const answer = qlx.form("export", jobFields());
            if (answer.erros) {
                const first = showRefusals(answer.erros);
                if (first) first.focus();
                byId("jobs-message").textContent = "A obra tem campos a corrigir antes de ser exportada.";
                return null;
            }
            return answer.arquivo;
        },
        fileName() {
            const name = (byId("job-name").value || "").normalize("NFD").replace(/[\u0300-\u036f]/g, "")
                .toLowerCase().replace(/[^a-z0-9]+/g, "-").replace(/^-+|-+$/g, "").slice(0, 60);
            return (name || "obra") + ".json";
        },
    });

    // The first piece is in the page as it comes; what was typed or tapped
    // before this script ran is the person's own, and starts a job of its own.
    const firstPiece = pieceItems()[0];
    wirePiece(firstPiece);
    showMeasures(firstPiece);
    renumber();
    const saved = jobs.open();
    const before = early.touched || early.asked;
    if (before || !saved) {
        open = jobs.create(before ? jobFields() : undefined);
        if (!before) fill(open.fields);
        save();
    } else {
        show(saved);
        jobs.refresh(); // listed before it was opened: now marked as the open one
    }
    takePending();
    if (early.asked) ask();
})();
