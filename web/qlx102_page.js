// The page around the calculator: its two views (the form, and the console in
// the terminal widget), the memo kept in the browser's storage and the buttons
// that reach it, and the two modules of the calculator: the form's
// (qlx102_form, the job's figures and the memo, loaded at once) and the whole
// program's (qlx102, the dialogue too, loaded with the console view, which
// finds what it needs in Module). The form (form_view.js) and the console
// (console_view.js, loaded when first shown) find the page's services in
// window.qlx.
"use strict";

(function () {
    const memoFolder = "/memo";
    const memoName = "mc-qlx101.txt";
    const memoPath = memoFolder + "/" + memoName;
    const notKept = "A memória de cálculo não fica guardada neste navegador.";
    const waitingText = "O calculador está aberto em outra aba ou janela: feche-a para usar este.";
    const viewKey = "qlx102-view";

    const notice = document.getElementById("notice");
    const downloadButton = document.getElementById("download");
    const newMemoButton = document.getElementById("new-memo");
    const earlier = document.getElementById("earlier");
    const views = {
        form: document.getElementById("form-view"),
        console: document.getElementById("console-view"),
    };

    // What the form and the console share.
    const qlx = {
        ready: false, // the stored memo is read back and the module is running
        waiting: false, // another page of the site holds the memo
        view: "",
        whenReady: [],
        notice(text) {
            notice.textContent = text;
        },
        exited: false, // the dialogue has ended, and the module's runtime with it
        syncIfChanged,
        // Runs `go` once what has been written is in the browser's storage.
        afterSync(go) {
            if (syncing || syncAgain) synced.push(go);
            else go();
        },
        // Back to the terminal after a button, when it is the view in use.
        refocus() {
            if (qlx.view === "console" && qlx.console) qlx.console.focus();
        },
        remember(key, value) {
            try {
                localStorage.setItem(key, value);
            } catch (e) {
                // a browser that keeps nothing: the choice lasts for this visit
            }
        },
        recall(key) {
            try {
                return localStorage.getItem(key);
            } catch (e) {
                return null;
            }
        },
        stateChanged() {}, // set by the form: the calculator is ready, or waits
        console: null, // set by console_view.js
        // The file system of the module that holds the memo now.
        memoFiles: () => files,
    };
    window.qlx = qlx;

    // ---- The two views --------------------------------------------------------

    function viewFromAddress() {
        const name = location.hash.replace(/^#/, "");
        return name === "form" || name === "console" ? name : "";
    }

    function showView(name) {
        if (qlx.view === name) return;
        qlx.view = name;
        document.documentElement.dataset.view = name;
        for (const [key, section] of Object.entries(views)) section.hidden = key !== name;
        // The memo's buttons: above the terminal, first in its tab order; below
        // the form, after what it is for.
        const bar = document.getElementById("bar");
        if (name === "console") views.console.prepend(bar);
        else views.form.append(bar);
        for (const button of document.querySelectorAll(".switch button")) {
            button.setAttribute("aria-pressed", String(button.dataset.view === name));
        }
        if (name === "console") startConsole();
    }

    function chooseView(name) {
        qlx.remember(viewKey, name);
        if (viewFromAddress() !== name) history.replaceState(null, "", "#" + name);
        showView(name);
        if (name === "console") qlx.refocus();
    }

    for (const button of document.querySelectorAll(".switch button")) {
        button.addEventListener("click", () => chooseView(button.dataset.view));
    }
    window.addEventListener("hashchange", () => {
        const name = viewFromAddress();
        if (name) chooseView(name);
    });

    // The terminal widget, the console's script and the whole program come
    // with the first look at the console: a phone that only uses the form
    // never loads them. The program takes the memo over from the form's
    // module; until it has, the form waits for it too.
    let consoleLoading = false;
    function startConsole() {
        if (consoleLoading) return;
        consoleLoading = true;
        qlx.ready = false;
        qlx.stateChanged();
        const style = document.createElement("link");
        style.rel = "stylesheet";
        style.href = "xterm.css";
        document.head.appendChild(style);
        const load = (src) => new Promise((resolve, reject) => {
            const script = document.createElement("script");
            script.src = src;
            script.onload = resolve;
            script.onerror = reject;
            document.body.appendChild(script);
        });
        load("xterm.js").then(() => load("console_view.js")).then(() => load("qlx102.js")).catch(() => {
            qlx.notice("O console não pôde ser carregado.");
        });
    }

    // ---- The memo in the browser's storage ----------------------------------

    let files = null; // { FS, IDBFS, ... } once the module has set up its runtime
    let storageKept = true;
    let syncedStamp = "";
    let syncing = false;
    let syncAgain = false;
    const synced = [];

    qlx.storageKept = () => storageKept;

    function memoStamp() {
        try {
            const st = files.FS.stat(memoPath);
            return st.size + ":" + st.mtime.getTime();
        } catch (e) {
            return "";
        }
    }

    // ---- Blocks on their way to the browser's storage -------------------------

    // A page can go (a reload, a closed tab) while the browser's storage is
    // still taking a block: what the memo gained since the storage last took
    // it waits in the page's local storage, which keeps it at once, until the
    // storage has it; the next page adds it to the memo if it is missing.
    const unsavedKey = "qlx102-memo-unsaved";
    const checkedBytes = 64; // of the memo before the bytes kept, to know it again
    let storedSize = 0; // the memo's size as the browser's storage holds it

    const memoSize = () => {
        try {
            const st = files.FS.stat(memoPath);
            return files.FS.isFile(st.mode) ? st.size : 0;
        } catch (e) {
            return 0;
        }
    };
    // The memo's bytes from `from` to `to`, read from where they lie.
    function memoBytes(from, to) {
        const bytes = new Uint8Array(Math.max(0, to - from));
        if (bytes.length === 0) return bytes;
        const stream = files.FS.open(memoPath, "r");
        try {
            files.FS.read(stream, bytes, 0, bytes.length, from);
        } finally {
            files.FS.close(stream);
        }
        return bytes;
    }
    const asText = (bytes) => Array.from(bytes, (b) => String.fromCharCode(b)).join("");
    const forgetUnsaved = () => {
        try {
            localStorage.removeItem(unsavedKey);
        } catch (e) {
            // nothing kept, nothing to forget
        }
    };

    function keepUnsaved() {
        const size = memoSize();
        if (size <= storedSize) {
            forgetUnsaved();
            return;
        }
        try {
            qlx.remember(unsavedKey, JSON.stringify({
                from: storedSize,
                before: asText(memoBytes(Math.max(0, storedSize - checkedBytes), storedSize)),
                tail: asText(memoBytes(storedSize, size)),
            }));
        } catch (e) {
            // the memo could not be read back: the storage's sync goes on alone
        }
    }

    // At start, once the stored memo is read: the bytes a page kept that the
    // storage never got go back at the memo's end, where they were.
    function restoreUnsaved() {
        let kept = null;
        try {
            kept = JSON.parse(qlx.recall(unsavedKey));
        } catch (e) {
            kept = null;
        }
        forgetUnsaved();
        if (!kept || typeof kept.tail !== "string" || kept.from !== memoSize()) return false;
        if (asText(memoBytes(Math.max(0, kept.from - checkedBytes), kept.from)) !== kept.before) return false;
        const tail = Uint8Array.from(kept.tail, (c) => c.charCodeAt(0));
        const stream = files.FS.open(memoPath, "a");
        files.FS.write(stream, tail, 0, tail.length);
        files.FS.close(stream);
        return true;
    }

    function sync() {
        if (syncing) {
            syncAgain = true;
            return;
        }
        syncing = true;
        const size = memoSize();
        files.FS.syncfs(false, (error) => {
            syncing = false;
            if (error) {
                storageKept = false;
                qlx.notice(notKept);
            } else {
                storedSize = size;
                if (memoSize() === storedSize) forgetUnsaved();
            }
            if (syncAgain) {
                syncAgain = false;
                sync();
                return;
            }
            for (const go of synced.splice(0)) go();
        });
    }

    // Called at every wait of the console and after every block of the form:
    // a block has been written when the memo's size or time has changed.
    function syncIfChanged() {
        if (!files) return;
        const stamp = memoStamp();
        if (stamp !== syncedStamp) {
            syncedStamp = stamp;
            keepUnsaved();
            sync();
        }
        showMemoState();
    }

    function showMemoState() {
        const present = memoStamp() !== "";
        downloadButton.disabled = !present;
        newMemoButton.disabled = !present;
        showEarlierMemos();
    }

    // A file handed to the browser's downloads, as a link to it clicked.
    function saveAs(blob, name) {
        const url = URL.createObjectURL(blob);
        const link = document.createElement("a");
        link.href = url;
        link.download = name;
        document.body.appendChild(link);
        link.click();
        link.remove();
        setTimeout(() => URL.revokeObjectURL(url), 10000);
    }
    qlx.saveAs = saveAs;

    function download(path, name) {
        saveAs(new Blob([files.FS.readFile(path)], { type: "text/plain" }), name);
    }

    // Memos moved aside are named by the time they were moved.
    function earlierMemos() {
        return files.FS.readdir(memoFolder)
            .filter((name) => /^mc-qlx101-\d{8}-\d{6}\.txt$/.test(name))
            .sort();
    }

    function showEarlierMemos() {
        const names = earlierMemos();
        if (earlier.dataset.names === names.join(",")) return;
        earlier.dataset.names = names.join(",");
        earlier.textContent = names.length ? "Memórias anteriores: " : "";
        for (const name of names) {
            const link = document.createElement("a");
            link.href = "#";
            link.textContent = name;
            link.addEventListener("click", (event) => {
                event.preventDefault();
                download(memoFolder + "/" + name, name);
                qlx.refocus();
            });
            earlier.appendChild(link);
        }
    }

    function asideName() {
        const d = new Date();
        const two = (n) => String(n).padStart(2, "0");
        let name = "mc-qlx101-" + d.getFullYear() + two(d.getMonth() + 1) + two(d.getDate()) +
            "-" + two(d.getHours()) + two(d.getMinutes()) + two(d.getSeconds()) + ".txt";
        while (files.FS.analyzePath(memoFolder + "/" + name).exists) {
            name = name.replace(/(\d{6})\.txt$/, (m, t) => String(Number(t) + 1).padStart(6, "0") + ".txt");
        }
        return name;
    }

    downloadButton.addEventListener("click", () => {
        if (files && memoStamp() !== "") download(memoPath, memoName);
        qlx.refocus();
    });

    // The calculator holds no file open while it waits for a key, and these
    // buttons act only then.
    newMemoButton.addEventListener("click", () => {
        if (!files || memoStamp() === "") return;
        if (!confirm("Guardar a memória atual à parte (ela continua disponível para baixar) " +
                     "e começar uma memória nova, vazia?")) {
            qlx.refocus();
            return;
        }
        files.FS.rename(memoPath, memoFolder + "/" + asideName());
        storedSize = 0;
        forgetUnsaved();
        syncedStamp = "";
        sync();
        showMemoState();
        qlx.refocus();
    });

    document.getElementById("help").addEventListener("click", () => {
        window.open("ajuda.html", "_blank", "noopener");
        qlx.refocus();
    });

    // The memo folder is the calculator's working folder, read back from the
    // browser's storage before the calculator starts. Each page works on a copy
    // of the stored files, so two pages of the site would undo each other's
    // blocks: a page holds the site's lock for as long as it is open, and a
    // second one waits for it before it reads the storage.
    function startWithStorage() {
        files.addRunDependency("memo-storage");
        if (!navigator.locks) {
            mountStorage();
            return;
        }
        const shown = setTimeout(() => {
            qlx.waiting = true;
            qlx.notice(waitingText);
            qlx.stateChanged();
        }, 300);
        navigator.locks.request("qlx102-memo", () => {
            clearTimeout(shown);
            if (qlx.waiting) qlx.notice("");
            qlx.waiting = false;
            qlx.stateChanged();
            mountStorage();
            return new Promise(() => {}); // held until the page goes
        });
    }
    qlx.waitingText = waitingText;

    // Resolved once the form's module has read the stored memo back (or
    // could not load): only then may the program take the memo over.
    let formMounted = null;
    const formStorage = new Promise((resolve) => { formMounted = resolve; });

    function mountStorage() {
        const { FS, IDBFS } = files;
        // Where the calculator looks for the help page installed beside it
        // (/site/bin/qlx102): a stand-in for the site's own ajuda.html.
        FS.mkdirTree("/site/bin");
        FS.mkdirTree("/site/share/doc/qlx102");
        FS.writeFile("/site/share/doc/qlx102/ajuda.html", "");
        FS.mkdir(memoFolder);
        FS.mount(IDBFS, {}, memoFolder);
        FS.chdir(memoFolder);
        FS.syncfs(true, (error) => {
            if (error) {
                storageKept = false;
                qlx.notice(notKept);
            }
            storedSize = memoSize();
            if (!error && restoreUnsaved()) {
                syncIfChanged();
            } else {
                syncedStamp = memoStamp();
                showMemoState();
            }
            files.removeRunDependency("memo-storage");
            if (files === formFiles) formMounted();
        });
    }

    let readyOnce = false;
    function runtimeReady(module) {
        qlx.ready = true;
        qlx.form = module.qlxForm;
        if (!readyOnce) performance.mark("qlx-calculator-ready"); // for the load benchmark
        readyOnce = true;
        qlx.stateChanged();
        for (const go of qlx.whenReady.splice(0)) go();
        keepOffline();
    }

    // A module's file, compiled as it arrives, or from its bytes where the
    // browser cannot. The form's is fetched by the page's head while the
    // scripts come.
    function instantiate(file, early) {
        return (imports, done) => {
            const fresh = () => fetch(file, { credentials: "same-origin" });
            const response = early || fresh();
            const fromBytes = (answer) => answer.arrayBuffer()
                .then((bytes) => WebAssembly.instantiate(bytes, imports));
            const streamed = WebAssembly.instantiateStreaming
                ? WebAssembly.instantiateStreaming(response, imports)
                : response.then(fromBytes);
            streamed.catch(() => fresh().then(fromBytes))
                .then((made) => done(made.instance, made.module),
                      () => qlx.notice("O calculador não pôde ser carregado: recarregue a página."));
            return {};
        };
    }

    // The form's module: the memo's first owner, under the site's lock.
    let formFiles = null;
    function startForm() {
        if (!window.createQlxFormModule) {
            qlx.notice("O calculador não pôde ser carregado: recarregue a página.");
            formMounted();
            return;
        }
        window.createQlxFormModule({
            instantiateWasm: instantiate("qlx102_form.wasm", window.qlxEarly && window.qlxEarly.wasm),
            preRun: [(module) => {
                files = formFiles = module.qlxFileSystem();
                startWithStorage();
            }],
            print: (text) => console.log(text),
            printErr: (text) => console.warn(text),
        }).then((module) => {
            if (!consoleLoading) runtimeReady(module);
        }, () => {
            qlx.notice("O calculador não pôde ser carregado: recarregue a página.");
            formMounted();
        });
    }
    document.addEventListener("DOMContentLoaded", startForm);

    // The whole program, once its script is loaded with the console view:
    // it reads the memo back once the form's module's last block is in the
    // browser's storage, and holds it from then on. The page holds the site's
    // lock already.
    window.Module = {
        // The page starts the dialogue when its console is first shown.
        noInitialRun: true,
        preRun: [() => {
            const program = Module.qlxFileSystem();
            program.addRunDependency("memo-storage");
            formStorage.then(() => qlx.afterSync(() => {
                files = program;
                mountStorage();
            }));
        }],
        onRuntimeInitialized: () => runtimeReady(Module),
        instantiateWasm: instantiate("qlx102.wasm", null),
        // The module's runtime ends with the dialogue: its C++ objects are gone,
        // so nothing calls into it any more.
        onExit: () => {
            qlx.ready = false;
            qlx.exited = true;
            syncIfChanged();
            if (qlx.console) qlx.console.ended();
        },
        print: (text) => console.log(text),
        printErr: (text) => console.warn(text),
    };

    // The page's head has chosen the view to open with.
    showView(document.documentElement.dataset.view === "console" ? "console" : "form");

    // The copy kept for offline use is fetched once the calculator works, so
    // that it never shares the network with what the form needs first.
    function keepOffline() {
        if ("serviceWorker" in navigator && (location.protocol === "https:" ||
                                             location.hostname === "localhost" ||
                                             location.hostname === "127.0.0.1")) {
            navigator.serviceWorker.register("sw.js").catch(() => {});
        }
    }
})();
