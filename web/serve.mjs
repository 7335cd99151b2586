// A static file server for the built site on the loopback address, for the
// browser tests, the benchmark and for trying the page by hand:
//   node serve.mjs <site folder> [port]
// Only files inside the folder are served; "/" is index.html. As a static
// host with precompressed files does, a file's .br or .gz copy beside it is
// sent in its place (with its Content-Encoding) to a browser that accepts
// that encoding; the copies themselves are not served by their own names.
import { createServer } from "node:http";
import { readFile, stat } from "node:fs/promises";
import path from "node:path";
import { pathToFileURL } from "node:url";

const types = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".css": "text/css; charset=utf-8",
    ".wasm": "application/wasm",
    ".svg": "image/svg+xml",
    ".png": "image/png",
    ".webmanifest": "application/manifest+json",
    ".txt": "text/plain; charset=utf-8",
};

const encodings = [["br", ".br"], ["gzip", ".gz"]];

// The encodings a request accepts ("br;q=0" refuses br).
function accepted(request) {
    const taken = new Set();
    for (const part of String(request.headers["accept-encoding"] ?? "").split(",")) {
        const [name, ...params] = part.trim().toLowerCase().split(";");
        const q = params.map((p) => /^\s*q=([\d.]+)/.exec(p)).find(Boolean);
        if (name && !(q && Number(q[1]) === 0)) taken.add(name);
    }
    return taken;
}

const isFile = (file) => stat(file).then((s) => s.isFile(), () => false);

export function serveSite(folder, port = 0) {
    const root = path.resolve(folder);
    const server = createServer(async (request, response) => {
        try {
            const { pathname } = new URL(request.url, "http://localhost");
            const wanted = decodeURIComponent(pathname === "/" ? "/index.html" : pathname);
            const file = path.resolve(root, "." + wanted);
            if (!file.startsWith(root + path.sep) || /\.(br|gz)$/.test(file) || !(await isFile(file))) throw 0;
            const headers = {
                "Content-Type": types[path.extname(file)] ?? "application/octet-stream",
                "Cache-Control": "no-cache",
                "Vary": "Accept-Encoding",
            };
            let sent = file;
            const taken = accepted(request);
            for (const [name, suffix] of encodings) {
                if (taken.has(name) && (await isFile(file + suffix))) {
                    sent = file + suffix;
                    headers["Content-Encoding"] = name;
                    break;
                }
            }
            const body = await readFile(sent);
            headers["Content-Length"] = body.length;
            response.writeHead(200, headers);
            response.end(request.method === "HEAD" ? undefined : body);
        } catch {
            response.writeHead(404, { "Content-Type": "text/plain" });
            response.end("not found\n");
        }
    });
    return new Promise((resolve, reject) => {
        server.once("error", reject);
        server.listen(port, "127.0.0.1", () => resolve(server));
    });
}

if (import.meta.url === pathToFileURL(process.argv[1]).href) {
    const [folder, port] = process.argv.slice(2);
    if (!folder) {
        console.error("usage: node serve.mjs <site folder> [port]");
        process.exit(2);
    }
    const server = await serveSite(folder, Number(port ?? 8080));
    console.log(`http://localhost:${server.address().port}/`);
}
