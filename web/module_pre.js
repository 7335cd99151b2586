// Joined to the front of the calculator's module: hands the page's script the
// module's file system and its start-up hold, which the module keeps inside.
Module["qlxFileSystem"] = function () {
    return {
        FS: FS,
        IDBFS: IDBFS,
        addRunDependency: addRunDependency,
        removeRunDependency: removeRunDependency,
    };
};
