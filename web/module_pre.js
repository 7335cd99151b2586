// Joined to the front of the calculator's module: hands the page's script the
// module's file system and its start-up hold, which the module keeps inside,
// and the job form's calculation.
Module["qlxFileSystem"] = function () {
    return {
        FS: FS,
        IDBFS: IDBFS,
        addRunDependency: addRunDependency,
        removeRunDependency: removeRunDependency,
    };
};

// One call of the job form's entries (form_entry_web.cpp): "check",
// "figures" or "export", with the form's fields as [field, text] pairs and
// the entry's numbers after them; the JSON the entry returns, read. It
// returns before anything else runs: a call that handed control back to the
// browser would come back without a text, and is an error.
Module["qlxForm"] = function (entry, fields, numbers) {
    const entries = { check: _qlx_form_check, figures: _qlx_form_figures, export: _qlx_form_export };
    const encoder = new TextEncoder();
    const held = [];
    const text = (s) => {
        const bytes = encoder.encode(s);
        const at = _malloc(bytes.length + 1);
        held.push(at);
        HEAPU8.set(bytes, at);
        HEAPU8[at + bytes.length] = 0;
        return at;
    };
    try {
        const pairs = _malloc(Math.max(1, fields.length) * 8);
        held.push(pairs);
        fields.forEach(function (pair, k) {
            HEAPU32[(pairs >> 2) + 2 * k] = text(pair[0]);
            HEAPU32[(pairs >> 2) + 2 * k + 1] = text(pair[1]);
        });
        const out = entries[entry].apply(null, [pairs, fields.length].concat(numbers || []));
        if (typeof out !== "number" || out === 0) throw new Error("the form's entry did not return");
        const end = HEAPU8.indexOf(0, out);
        const answer = new TextDecoder().decode(HEAPU8.subarray(out, end));
        _free(out);
        return JSON.parse(answer);
    } finally {
        held.forEach(function (at) { _free(at); });
    }
};
