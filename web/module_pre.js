// Joined to the front of the calculator's module: hands the page's script the
// module's file system and its start-up hold, which the module keeps inside,
// and the form's calculation.
Module["qlxFileSystem"] = function () {
    return {
        FS: FS,
        IDBFS: IDBFS,
        addRunDependency: addRunDependency,
        removeRunDependency: removeRunDependency,
    };
};

// One calculation of the form, by the calculator's own reading of the answers,
// formulas and memo (qlx_form_calculate). It returns before anything else runs:
// a call that handed control back to the browser would come back without a
// status, and is an error.
Module["qlxFormCalculate"] = function (mixAnswer, volumeAnswer) {
    const capacity = 8192;
    const values = 20;
    const text = (s) => {
        const bytes = new TextEncoder().encode(s);
        const at = _malloc(bytes.length + 1);
        HEAPU8.set(bytes, at);
        HEAPU8[at + bytes.length] = 0;
        return at;
    };
    const mix = text(mixAnswer);
    const volume = text(volumeAnswer);
    const lines = _malloc(capacity);
    const numbers = _malloc(values * 4);
    try {
        const status = _qlx_form_calculate(mix, volume, lines, capacity, numbers);
        if (typeof status !== "number") throw new Error("the form's calculation did not return");
        const end = HEAPU8.indexOf(0, lines);
        return {
            status: status,
            lines: new TextDecoder("latin1").decode(HEAPU8.slice(lines, end)),
            values: Array.from(HEAPF32.slice(numbers >> 2, (numbers >> 2) + values)),
        };
    } finally {
        [mix, volume, lines, numbers].forEach((at) => _free(at));
    }
};
