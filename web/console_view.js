// The console view: the calculator's own dialogue in the terminal widget,
// fitted to the page, with the keys it takes from the widget. Loaded by the
// page (qlx102_page.js) with the widget when the console is first shown; it
// starts the dialogue as soon as the stored memo is read back.
"use strict";

(function () {
    const qlx = window.qlx;
    const maxColumns = 80;
    const maxRows = 50;
    // The smallest font that the terminal shrinks to, to keep its columns in
    // a narrower page; below it the screen scrolls sideways instead.
    const smallestFont = 9;
    const droppedText = "O calculador está aberto em outra aba ou janela: as teclas digitadas aqui " +
        "foram descartadas. Feche a outra para usar este.";

    const screenBox = document.getElementById("screen");
    const bar = document.getElementById("bar");

    Terminal.strings.promptLabel = "Entrada do calculador";
    Terminal.strings.tooMuchOutput = "Texto demais para ler em voz alta: percorra as linhas uma a uma";

    // ---- The terminal widget, fitted to the page ----------------------------

    // Phones get a smaller font, so that more of the 80 columns fit: chosen
    // once, by the page's width when the console is first shown.
    const preferredFont = screenBox.clientWidth < 600 ? 13 : 16;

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

    // The columns once given to the console are kept: a console made narrower
    // cuts its lines for good, as a Windows console does, so the page never
    // narrows it. A narrower page gets a smaller font instead, down to
    // smallestFont, and a scroll sideways below that; a wider one, more
    // columns, up to maxColumns.
    let keptColumns = 0;

    function fittedSize() {
        const preferred = preferredFont;
        const cell = cellSize(preferred);
        const style = getComputedStyle(screenBox);
        const width = screenBox.clientWidth - parseFloat(style.paddingLeft) -
            parseFloat(style.paddingRight);
        const height = screenBox.clientHeight - parseFloat(style.paddingTop) -
            parseFloat(style.paddingBottom);
        const cols = Math.max(20, keptColumns,
                              Math.min(maxColumns, Math.floor(width / cell.width) - 1));
        let size = preferred;
        while (size > smallestFont && cellSize(size).width * (cols + 1) > width) --size;
        return {
            size,
            cols,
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
    keptColumns = first.cols;
    const term = new Terminal({
        cols: first.cols,
        rows: first.rows,
        fontSize: first.size,
        fontFamily: "monospace",
        lineHeight: 1,
        scrollback: 1000,
        cursorBlink: true,
        // Turned on at the calculator's first question (see below).
        screenReaderMode: false,
        theme: { background: "#000000", foreground: "#e8e8e8" },
    });
    term.open(screenBox);
    term.focus();
    screenBox.addEventListener("click", () => term.focus());

    // A lower page (the soft keyboard opened, a window made shorter or
    // narrower) keeps the terminal's rows too, so that nothing of the
    // console's screen is lost or redrawn: the box shows the rows around the
    // cursor instead. Only more room than the terminal takes makes it larger.
    function refit() {
        followVisibleHeight();
        const fit = fittedSize();
        if (term.options.fontSize !== fit.size) term.options.fontSize = fit.size;
        const rows = Math.max(fit.rows, term.rows);
        keptColumns = fit.cols;
        if (fit.cols !== term.cols || rows !== term.rows) term.resize(fit.cols, rows);
        screenBox.classList.toggle("wide", term.element.offsetWidth > screenBox.clientWidth);
        showCursorRow();
    }

    function showCursorRow() {
        const rowHeight = term.element.offsetHeight / Math.max(1, term.rows);
        const cursorBottom = (term.buffer.active.cursorY + 1) * rowHeight + 8;
        const hidden = cursorBottom - screenBox.clientHeight;
        screenBox.scrollTop = hidden > 0 ? hidden : 0;
        // Scrolled sideways, the cursor's column stays in sight.
        const columnWidth = term.element.offsetWidth / Math.max(1, term.cols);
        const cursorLeft = term.buffer.active.cursorX * columnWidth;
        if (cursorLeft < screenBox.scrollLeft ||
            cursorLeft + columnWidth > screenBox.scrollLeft + screenBox.clientWidth) {
            screenBox.scrollLeft = Math.max(0, cursorLeft - screenBox.clientWidth / 2);
        }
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
        // A key that types text types it into the widget's text field, where
        // the keyboard's text is taken (below): the widget leaves it.
        if ((event.type === "keydown" || event.type === "keypress") && typesText(event)) return false;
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

    // What the keyboard types, from the widget's keys or its text field.
    function deliver(text) {
        if (ended || text === "") return;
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
    }
    term.onData(deliver);

    // ---- Text from the keyboard ---------------------------------------------

    // Phone keyboards type into the widget's hidden text field: plain
    // insertions with key code 229, compositions that predictive text and
    // autocorrect rewrite as they go, a word replaced after it was typed. The
    // widget's own reading of these loses or repeats text, so the page takes
    // them all itself: the field's text is compared with what was handed on
    // already, and the difference goes to the calculator as typed characters
    // and Backspaces, once, in order. Keys that type no text (Enter, the
    // arrows, Backspace on an empty field...) stay the widget's.
    const field = term.textarea;
    let handedOn = ""; // the field's text that the calculator has had
    let keyDown = false; // between a key's keydown and its keyup
    let keyTaken = false; // the widget acted on the key that is down

    function typesText(event) {
        if (event.keyCode === 229 || event.isComposing) return true;
        return [...event.key].length === 1 && !event.metaKey && event.ctrlKey === event.altKey;
    }

    function takeFieldText() {
        const now = field.value;
        if (now === handedOn) return;
        const was = [...handedOn];
        const is = [...now];
        let same = 0;
        while (same < was.length && same < is.length && was[same] === is[same]) ++same;
        handedOn = now;
        const typed = is.slice(same).join("");
        // A line break in the field is Enter, typed as text by the keyboard.
        const [line, ...after] = typed.split("\n");
        deliver("\x7f".repeat(was.length - same) + line + (after.length ? "\r" : ""));
        if (after.length) clearField();
    }

    function clearField() {
        field.value = "";
        handedOn = "";
    }

    // A key the widget acted on starts the field afresh: its cursor and the
    // line editor's may part ways after an arrow, and an Enter ends the line.
    // What the field takes while that key is down is the key's own; what it
    // takes once the key is up (a suggestion tapped at once) is text, however
    // late a busy phone runs its timers.
    term.onKey(() => {
        clearField();
        keyTaken = true;
    });

    // Taken before the widget sees them (capture on the box around it).
    const before = { capture: true };
    const keyEnds = () => { keyDown = false; keyTaken = false; };
    screenBox.addEventListener("keyup", keyEnds, before);
    field.addEventListener("blur", keyEnds);
    screenBox.addEventListener("keydown", (event) => {
        keyDown = true;
        keyTaken = false;
        if (event.target === field && (event.keyCode === 229 || event.isComposing)) {
            event.stopPropagation();
        }
    }, before);
    // The widget empties the field itself (when it loses the focus, after a
    // paste) or fills it (a selection on Linux): a change the keyboard makes
    // is counted from what the field holds when it starts.
    screenBox.addEventListener("beforeinput", (event) => {
        if (event.target === field && field.value !== handedOn) handedOn = field.value;
    }, before);
    screenBox.addEventListener("input", (event) => {
        if (event.target !== field) return;
        event.stopPropagation();
        // The change a key that the widget acted on made in the field (Enter's
        // line break, Backspace) is that key's, already handed on.
        if (keyTaken && keyDown) {
            clearField();
            return;
        }
        takeFieldText();
    }, before);
    for (const name of ["compositionstart", "compositionupdate", "compositionend"]) {
        screenBox.addEventListener(name, (event) => {
            if (event.target !== field) return;
            event.stopPropagation();
            if (name === "compositionend") takeFieldText();
        }, before);
    }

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
            if (!reading) readFromFirstQuestion();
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

    // A screen reader follows the terminal from the first question on: the
    // start screen, read as it is written, is more than a live region can
    // say, so it is left to be read row by row, and the question is said.
    let reading = false;
    function readFromFirstQuestion() {
        reading = true;
        term.write("", () => {
            term.options.screenReaderMode = true;
            document.getElementById("console-said").textContent = cursorParagraph();
        });
    }

    // The rows from the last empty one above the cursor down to the cursor's.
    function cursorParagraph() {
        const buffer = term.buffer.active;
        const rowText = (y) => buffer.getLine(buffer.baseY + y)?.translateToString(true).trim() ?? "";
        const rows = [];
        for (let y = buffer.cursorY; y >= 0 && (rows.length === 0 || rowText(y) !== ""); --y) {
            rows.unshift(rowText(y));
        }
        return rows.join(" ").trim();
    }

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
