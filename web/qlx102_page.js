// The page around the calculator: the terminal widget fitted to the page, the
// key input the calculator's console takes from it, the memo kept in the
// browser's storage, and the buttons. Loaded before the calculator's module,
// which finds what it needs in Module.qlxTerminal.
"use strict";

(function () {
    const memoFolder = "/memo";
    const memoName = "mc-qlx101.txt";
    const memoPath = memoFolder + "/" + memoName;
    const maxColumns = 80;
    const maxRows = 50;
    const notKept = "A memoria de calculo nao fica guardada neste navegador.";
    const waitingText = "O calculador esta aberto em outra aba ou janela: feche-a para usar este.";

    const screenBox = document.getElementById("screen");
    const notice = document.getElementById("notice");
    const downloadButton = document.getElementById("download");
    const newMemoButton = document.getElementById("new-memo");
    const earlier = document.getElementById("earlier");

    // ---- The terminal widget, fitted to the page ----------------------------

    // Phones get a smaller font, so that more of the 80 columns fit.
    const fontSize = () => (screenBox.clientWidth < 600 ? 13 : 16);

    // The cell of the monospace font, as the widget's renderer lays it out.
    function cellSize(size) {
        const probe = document.createElement("span");
        probe.style.cssText =
            "position:absolute;visibility:hidden;white-space:pre;font-family:monospace;" +
            "line-height:normal;font-size:" + size + "px";
        probe.textContent = "W".repeat(50);
        document.body.appendChild(probe);
        const box = probe.getBoundingClientRect();
        probe.remove();
        return { width: box.width / 50, height: Math.ceil(size * 1.2) };
    }

    function fittedSize() {
        const size = fontSize();
        const cell = cellSize(size);
        const style = getComputedStyle(screenBox);
        const width = screenBox.clientWidth - parseFloat(style.paddingLeft) -
            parseFloat(style.paddingRight);
        const height = screenBox.clientHeight - parseFloat(style.paddingTop) -
            parseFloat(style.paddingBottom);
        return {
            size,
            cols: Math.max(20, Math.min(maxColumns, Math.floor(width / cell.width) - 1)),
            rows: Math.max(10, Math.min(maxRows, Math.floor(height / cell.height))),
        };
    }

    const first = fittedSize();
    const term = new Terminal({
        cols: first.cols,
        rows: first.rows,
        fontSize: first.size,
        fontFamily: "monospace",
        lineHeight: 1,
        scrollback: 1000,
        cursorBlink: true,
        theme: { background: "#000000", foreground: "#c0c0c0" },
    });
    term.open(screenBox);
    term.focus();
    screenBox.addEventListener("click", () => term.focus());

    let resizeTimer = 0;
    window.addEventListener("resize", () => {
        clearTimeout(resizeTimer);
        resizeTimer = setTimeout(() => {
            const fit = fittedSize();
            if (term.options.fontSize !== fit.size) term.options.fontSize = fit.size;
            if (fit.cols !== term.cols || fit.rows !== term.rows) term.resize(fit.cols, fit.rows);
        }, 100);
    });

    // ---- Keys, and the waits of the calculator ------------------------------

    const encoder = new TextEncoder();
    const input = []; // one Uint8Array per input event of the widget
    let wakeUp = null;
    let waitTimer = 0;
    let ended = false;

    function resume() {
        if (!wakeUp || ended) return;
        const go = wakeUp;
        wakeUp = null;
        clearTimeout(waitTimer);
        try {
            go();
        } catch (e) {
            // The calculator's exit unwinds its stack by throwing.
            if (!(e && e.name === "ExitStatus")) throw e;
        }
    }

    term.onData((text) => {
        if (ended) return;
        // Ctrl+C ends the calculator at once, as a console does: the wait it
        // is in never returns.
        if (text === "\x03") {
            end();
            return;
        }
        input.push(encoder.encode(text));
        resume();
    });

    function end() {
        ended = true;
        wakeUp = null;
        clearTimeout(waitTimer);
        term.options.cursorBlink = false;
        document.getElementById("ended").classList.add("shown");
        document.getElementById("restart").focus();
    }

    document.getElementById("restart").addEventListener("click", () => location.reload());

    // ---- The memo in the browser's storage ----------------------------------

    let files = null; // { FS, IDBFS } once the module has set up its runtime
    let storageKept = true;
    let syncedStamp = "";
    let syncing = false;
    let syncAgain = false;

    function memoStamp() {
        try {
            const st = files.FS.stat(memoPath);
            return st.size + ":" + st.mtime.getTime();
        } catch (e) {
            return "";
        }
    }

    function sync() {
        if (syncing) {
            syncAgain = true;
            return;
        }
        syncing = true;
        files.FS.syncfs(false, (error) => {
            syncing = false;
            if (error) {
                storageKept = false;
                notice.textContent = notKept;
            }
            if (syncAgain) {
                syncAgain = false;
                sync();
            }
        });
    }

    // Called at every wait of the calculator: a block has been written since
    // the last wait when the memo's size or time has changed.
    function syncIfChanged() {
        if (!files) return;
        const stamp = memoStamp();
        if (stamp !== syncedStamp) {
            syncedStamp = stamp;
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

    function download(path, name) {
        const bytes = files.FS.readFile(path);
        const url = URL.createObjectURL(new Blob([bytes], { type: "text/plain" }));
        const link = document.createElement("a");
        link.href = url;
        link.download = name;
        document.body.appendChild(link);
        link.click();
        link.remove();
        setTimeout(() => URL.revokeObjectURL(url), 10000);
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
        earlier.textContent = names.length ? "Memorias anteriores: " : "";
        for (const name of names) {
            const link = document.createElement("a");
            link.href = "#";
            link.textContent = name;
            link.addEventListener("click", (event) => {
                event.preventDefault();
                download(memoFolder + "/" + name, name);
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
        term.focus();
    });

    // The calculator holds no file open while it waits for a key, and these
    // buttons act only then.
    newMemoButton.addEventListener("click", () => {
        if (!files || memoStamp() === "") return;
        if (!confirm("Guardar a memoria atual a parte (ela continua disponivel para baixar) " +
                     "e comecar uma memoria nova, vazia?")) {
            term.focus();
            return;
        }
        files.FS.rename(memoPath, memoFolder + "/" + asideName());
        syncedStamp = "";
        sync();
        showMemoState();
        term.focus();
    });

    document.getElementById("help").addEventListener("click", () => {
        window.open("ajuda.html", "_blank", "noopener");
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
        let waiting = false;
        const shown = setTimeout(() => {
            waiting = true;
            notice.textContent = waitingText;
        }, 300);
        navigator.locks.request("qlx102-memo", () => {
            clearTimeout(shown);
            if (waiting) notice.textContent = "";
            mountStorage();
            return new Promise(() => {}); // held until the page goes
        });
    }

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
                notice.textContent = notKept;
            }
            syncedStamp = memoStamp();
            showMemoState();
            files.removeRunDependency("memo-storage");
        });
    }

    // ---- What the calculator's console calls --------------------------------

    const qlxTerminal = {
        write(bytes) {
            term.write(bytes);
        },
        columns: () => term.cols,
        rows: () => term.rows,
        takeInput(capacity) {
            if (input.length === 0) return { bytes: new Uint8Array(0), whole: false };
            const head = input[0];
            if (head.length <= capacity) {
                input.shift();
                return { bytes: head, whole: true };
            }
            input[0] = head.subarray(capacity);
            return { bytes: head.subarray(0, capacity), whole: false };
        },
        wait(ms, go) {
            syncIfChanged();
            if (ended) return;
            wakeUp = go;
            if (input.length > 0) {
                setTimeout(resume, 0);
            } else if (ms >= 0) {
                waitTimer = setTimeout(resume, ms);
            }
        },
        beep() {
            try {
                const audio = new AudioContext();
                const tone = audio.createOscillator();
                tone.frequency.value = 1000;
                tone.connect(audio.destination);
                tone.start();
                tone.stop(audio.currentTime + 0.25);
                tone.onended = () => audio.close();
            } catch (e) {
                // no sound on this page
            }
        },
        // Only pages of this site open; the calculator names its help page.
        openPage(address) {
            let url;
            try {
                url = new URL(address, location.href);
            } catch (e) {
                return -1;
            }
            if (url.origin !== location.origin) return -1;
            window.open(url.href, "_blank", "noopener");
            return 0;
        },
        storageKept: () => storageKept,
    };

    window.Module = {
        qlxTerminal,
        qlxTerm: term,
        preRun: [() => {
            files = Module.qlxFileSystem();
            startWithStorage();
        }],
        onExit: () => {
            syncIfChanged();
            end();
        },
        print: (text) => console.log(text),
        printErr: (text) => console.warn(text),
    };

    if ("serviceWorker" in navigator && (location.protocol === "https:" ||
                                         location.hostname === "localhost" ||
                                         location.hostname === "127.0.0.1")) {
        navigator.serviceWorker.register("sw.js").catch(() => {});
    }
})();
