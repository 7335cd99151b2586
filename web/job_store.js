// The jobs kept on the phone: each job the form's fields as the person typed
// them ([field, text] pairs, the fields named as the job file names them)
// and its last figures as the calculator gave them, in the browser's local
// storage, which keeps them across a reload, a closed browser and offline
// use. The list of saved jobs (open, duplicate, delete), the job file
// exported (the share sheet, or a download) and opened (through the job
// file's reader, a module loaded only then). Nothing here works out a
// figure: the form (form_view.js) reads and shows them.
"use strict";

(function () {
    const qlx = window.qlx;
    const indexKey = "qlx102-jobs-v1";
    const jobKey = (id) => "qlx102-job-v1-" + id;
    const defaultsKey = "qlx102-job-defaults-v1";
    const byId = (id) => document.getElementById(id);

    const read = (key) => {
        try {
            const value = JSON.parse(qlx.recall(key));
            return value !== null && typeof value === "object" ? value : null;
        } catch (e) {
            return null;
        }
    };
    // False when the browser's storage refused it (full, or none).
    const write = (key, value) => {
        try {
            localStorage.setItem(key, JSON.stringify(value));
            return true;
        } catch (e) {
            return false;
        }
    };

    function index() {
        const kept = read(indexKey);
        const ids = kept && Array.isArray(kept.ids) ? kept.ids.filter((id) => typeof id === "string") : [];
        return { open: kept && typeof kept.open === "string" ? kept.open : "", ids };
    }

    const isPairs = (fields) => Array.isArray(fields) && fields.every((pair) =>
        Array.isArray(pair) && pair.length === 2 && typeof pair[0] === "string" && typeof pair[1] === "string");

    function load(id) {
        const job = read(jobKey(id));
        if (!job || !isPairs(job.fields)) return null;
        return {
            id,
            fields: job.fields,
            figures: job.figures && typeof job.figures === "object" ? job.figures : null,
            calculated: typeof job.calculated === "string" ? job.calculated : null,
            changed: Number(job.changed) || 0,
        };
    }

    const newId = () => Date.now().toString(36) + Math.random().toString(36).slice(2, 8);

    // What a new job starts with: the prices and the mixer typed last, which
    // belong to the depósito and the site rather than to one job.
    const kept = ["saco_kg", "betoneira_l", "betoneira_sacos", "precos."];
    function remembered() {
        const d = read(defaultsKey);
        return d && isPairs(d.fields) ? d.fields : [];
    }

    const jobs = {
        // The job open in the form, or none yet.
        open() {
            const { open } = index();
            return open ? load(open) : null;
        },
        // Every saved job, the last changed first.
        all() {
            return index().ids.map(load).filter(Boolean).sort((a, b) => b.changed - a.changed);
        },
        // A new job, made the open one; its fields are the form's to fill.
        create(fields) {
            const job = { id: newId(), fields: fields || remembered(), figures: null, calculated: null,
                          changed: Date.now() };
            jobs.save(job);
            return job;
        },
        // Kept at once: the open job is the one saved last.
        save(job) {
            job.changed = Date.now();
            const stored = write(jobKey(job.id), { fields: job.fields, figures: job.figures,
                                                   calculated: job.calculated, changed: job.changed }) ||
                // Full: the job without its figures, which a Calcular gives back.
                write(jobKey(job.id), { fields: job.fields, figures: null, calculated: null,
                                        changed: job.changed });
            const { ids } = index();
            if (!ids.includes(job.id)) ids.push(job.id);
            write(indexKey, { open: job.id, ids });
            write(defaultsKey, { fields: job.fields.filter(([field]) =>
                kept.some((k) => field === k || (k.endsWith(".") && field.startsWith(k)))) });
            return stored;
        },
        // The job the page opens with next time.
        setOpen(id) {
            const { ids } = index();
            write(indexKey, { open: id, ids: ids.includes(id) ? ids : [...ids, id] });
        },
        remove(id) {
            const { open, ids } = index();
            try {
                localStorage.removeItem(jobKey(id));
            } catch (e) {
                // nothing kept, nothing to remove
            }
            write(indexKey, { open: open === id ? "" : open, ids: ids.filter((k) => k !== id) });
        },
        duplicate(id) {
            const job = load(id);
            return job ? jobs.create(job.fields.map((pair) => [...pair])) : null;
        },
    };
    window.qlxJobs = jobs;

    // ---- The list of saved jobs -------------------------------------------------

    // Set by the form: its open job, how to show another, and how a job is
    // named in the list.
    let form = null;
    const message = byId("jobs-message");
    const say = (text) => {
        message.textContent = "";
        setTimeout(() => { message.textContent = text; }, 50);
    };

    function showList() {
        const list = byId("job-list");
        list.textContent = "";
        for (const job of jobs.all()) {
            const item = document.createElement("li");
            const name = document.createElement("span");
            name.className = "name";
            name.textContent = form.describe(job) + (form.current() && form.current().id === job.id ? " (aberta)" : "");
            const buttons = document.createElement("div");
            buttons.className = "buttons";
            const button = (text, label, act) => {
                const b = document.createElement("button");
                b.type = "button";
                b.className = "action";
                b.textContent = text;
                b.setAttribute("aria-label", text + ": " + label);
                b.addEventListener("click", act);
                buttons.appendChild(b);
            };
            const label = form.describe(job);
            button("Abrir", label, () => {
                form.show(load(job.id));
                showList();
                say("Obra aberta: " + label + ".");
            });
            button("Duplicar", label, () => {
                const copy = jobs.duplicate(job.id);
                if (copy) form.show(copy);
                showList();
                say("Cópia aberta: " + label + ".");
            });
            button("Apagar", label, () => {
                if (!confirm("Apagar a obra \u201c" + label + "\u201d deste aparelho? Ela não volta.")) return;
                const wasOpen = form.current() && form.current().id === job.id;
                jobs.remove(job.id);
                if (wasOpen) form.show(jobs.all()[0] || jobs.create());
                showList();
                say("Obra apagada: " + label + ".");
            });
            item.append(name, buttons);
            list.appendChild(item);
        }
    }

    // ---- The job file: exported, and opened ------------------------------------

    async function exportJob() {
        const answer = form.exportFile();
        if (!answer) return;
        const name = form.fileName();
        const file = new File([answer], name, { type: "application/json" });
        if (navigator.canShare && navigator.canShare({ files: [file] })) {
            try {
                await navigator.share({ files: [file], title: name });
                say("Arquivo da obra enviado: " + name + ".");
                return;
            } catch (e) {
                if (e && e.name === "AbortError") return;
            }
        }
        qlx.saveAs(file, name);
        say("Arquivo da obra baixado: " + name + ".");
    }

    // The job file's reader: a module of its own, fetched the first time a
    // file is opened (and kept for offline use by the service worker).
    let reader = null;
    function jobReader() {
        if (!reader) {
            reader = new Promise((resolve, reject) => {
                const script = document.createElement("script");
                script.src = "qlx102_job.js";
                script.onload = () => window.createQlxJobModule().then(resolve, reject);
                script.onerror = reject;
                document.body.appendChild(script);
            });
            reader.catch(() => { reader = null; });
        }
        return reader;
    }

    // A file's fields as the reader gives them, or its refusal as the
    // command line gives it; nothing of the open job changes on a refusal.
    async function openFile(file) {
        let M;
        try {
            M = await jobReader();
        } catch (e) {
            say("O leitor de arquivos de obra não pôde ser carregado: tente de novo com a rede.");
            return;
        }
        let bytes = null;
        try {
            // One byte more than the reader takes, so that a file too large
            // is refused as such.
            bytes = new Uint8Array(await file.slice(0, M._qlx_job_file_bytes_max() + 1).arrayBuffer());
        } catch (e) {
            bytes = null;
        }
        const text = (s) => {
            const size = M.lengthBytesUTF8(s) + 1;
            const at = M._malloc(size);
            M.stringToUTF8(s, at, size);
            return at;
        };
        const name = text(file.name);
        const data = M._malloc(Math.max(1, bytes ? bytes.length : 0));
        if (bytes) M.HEAPU8.set(bytes, data);
        const out = M._qlx_job_import(name, data, bytes ? bytes.length : -1);
        const answer = JSON.parse(M.UTF8ToString(out));
        [out, name, data].forEach((at) => M._free(at));
        if (answer.erro) {
            say("A obra não foi aberta, e a obra aberta ficou como estava. " + answer.texto);
            return;
        }
        form.show(jobs.create(answer.campos));
        showList();
        say("Obra aberta do arquivo " + file.name + ": confira as peças e toque em Calcular.");
    }

    const fileInput = byId("import-file");
    byId("import-job").addEventListener("click", () => fileInput.click());
    fileInput.addEventListener("change", () => {
        const file = fileInput.files && fileInput.files[0];
        fileInput.value = "";
        if (file) openFile(file);
    });
    byId("export-job").addEventListener("click", exportJob);
    byId("new-job").addEventListener("click", () => {
        form.show(jobs.create());
        showList();
        say("Obra nova aberta; as outras continuam guardadas.");
        form.focusFirst();
    });

    jobs.attach = (theForm) => {
        form = theForm;
        showList();
    };
    jobs.refresh = () => {
        if (form) showList();
    };
    // The module's fields for the tests and the exported file's reader.
    jobs.reader = jobReader;
})();
