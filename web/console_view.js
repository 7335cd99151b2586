// The console view: the calculator's own dialogue in the terminal widget,
// fitted to the page, with the keys it takes from the widget. Loaded by the
// page (qlx102_page.js) with the widget when the console is first shown; it
// starts the dialogue as soon as the stored memo is read back.
"use strict";

(function () {
    const qlx = window.qlx;
    const maxColumns = 80;
    const maxRows = 50;
    const droppedText = "O calculador está aberto em outra aba ou janela: as teclas digitadas aqui " +
        "foram descartadas. Feche a outra para usar este.";

    const screenBox = document.getElementById("screen");
    const bar = document.getElementById("bar");

    Terminal.strings.promptLabel = "Entrada do calculador";
    Terminal.strings.tooMuchOutput = "Texto demais para ler em voz alta: percorra as linhas uma a uma";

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
            width: screenBox.clientWidth,
            cols: Math.max(20, Math.min(maxColumns, Math.floor(width / cell.width) - 1)),
            rows: Math.max(10, Math.min(maxRows, Math.floor(height / cell.height))),
        };
    }

    // The page's height is what the browser leaves visible: with the soft
    // keyboard open, the part above it.
    function followVisibleHeight() {
        const visible = window.visualViewport ? window.visualViewport.height : window.innerHeight;
        document.body.style.setProperty("--visible-height", Math.round(visible) + "px");
        document.body.classList.toggle("tight", visible < 520);
    }
    followVisibleHeight();

    const first = fittedSize();
    let fittedWidth = first.width;
    const term = new Terminal({
        cols: first.cols,
        rows: first.rows,
        fontSize: first.size,
        fontFamily: "monospace",
        lineHeight: 1,
        scrollback: 1000,
        cursorBlink: true,
        screenReaderMode: true,
        theme: { background: "#000000", foreground: "#e8e8e8" },
    });
    term.open(screenBox);
    term.focus();
    screenBox.addEventListener("click", () => term.focus());

    // A lower page (the soft keyboard opened) keeps the terminal's rows, so
    // that nothing of the console's screen is lost or redrawn: the box shows
    // the rows around the cursor instead. Only a new width, or more height
    // than the rows take, fits the terminal anew.
    function refit() {
        followVisibleHeight();
        const fit = fittedSize();
        const widthChanged = fit.width !== fittedWidth;
        fittedWidth = fit.width;
        if (term.options.fontSize !== fit.size) term.options.fontSize = fit.size;
        const rows = widthChanged ? fit.rows : Math.max(fit.rows, term.rows);
        if (fit.cols !== term.cols || rows !== term.rows) term.resize(fit.cols, rows);
        showCursorRow();
    }

    function showCursorRow() {
        const rowHeight = term.element.offsetHeight / Math.max(1, term.rows);
        const cursorBottom = (term.buffer.active.cursorY + 1) * rowHeight + 8;
        const hidden = cursorBottom - screenBox.clientHeight;
        screenBox.scrollTop = hidden > 0 ? hidden : 0;
    }

    let resizeTimer = 0;
    const refitSoon = () => {
        clearTimeout(resizeTimer);
        resizeTimer = setTimeout(refit, 100);
    };
    window.addEventListener("resize", refitSoon);
    if (window.visualViewport) window.visualViewport.addEventListener("resize", refitSoon);
    term.onCursorMove(showCursorRow);

    // ---- Keys, and the waits of the calculator ------------------------------

    const encoder = new TextEncoder();
    const input = []; // one Uint8Array per input event of the widget
    let wakeUp = null;
    let waitTimer = 0;
    let started = false;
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

    function copySelection() {
        const text = term.getSelection();
        const copied = navigator.clipboard ? navigator.clipboard.writeText(text) : Promise.reject();
        copied.then(() => qlx.notice("Texto copiado."),
                    () => qlx.notice("O navegador não deixou copiar o texto."));
    }

    // The first enabled button of the bar above the terminal.
    function toolbarButton() {
        return [...bar.querySelectorAll("button")].find((b) => !b.disabled);
    }

    term.attachCustomKeyEventHandler((event) => {
        if (event.type !== "keydown") return true;
        // Copy, as desktop terminals do, when text is selected.
        if (event.ctrlKey && !event.altKey && (event.key === "c" || event.key === "C") &&
            term.hasSelection()) {
            event.preventDefault();
            copySelection();
            return false;
        }
        // The documented way out of the terminal, which takes Tab itself.
        if (event.key === "Tab" && event.shiftKey && !event.ctrlKey && !event.altKey) {
            event.preventDefault();
            const button = toolbarButton();
            if (button) button.focus();
            return false;
        }
        return true;
    });

    term.onData((text) => {
        if (ended) return;
        // Until this page holds the memo, keys are dropped, never kept for later.
        if (!started) {
            qlx.notice(qlx.waiting ? droppedText : "O calculador ainda está carregando.");
            return;
        }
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

    // ---- What the calculator's console calls --------------------------------

    Module.qlxTerminal = {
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
            qlx.syncIfChanged();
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
        storageKept: () => qlx.storageKept(),
    };
    Module.qlxTerm = term;

    qlx.console = {
        focus: () => term.focus(),
        ended: end,
    };

    function startDialogue() {
        started = true;
        try {
            Module.callMain([]);
        } catch (e) {
            if (!(e && e.name === "ExitStatus")) throw e;
        }
    }

    if (qlx.ready) {
        startDialogue();
    } else {
        qlx.whenReady.push(startDialogue);
    }
})();
