// Serves the built page on 127.0.0.1: node web/serve.mjs SITE_FOLDER [PORT]. A file's ".gz"
// sibling is sent gzip-encoded to browsers that take it.
import { createServer } from "node:http";
import { readFile, stat } from "node:fs/promises";
import { extname, join, normalize, sep } from "node:path";

const kTypes = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".mjs": "text/javascript; charset=utf-8",
  ".json": "application/json",
  ".wasm": "application/wasm",
  ".data": "application/octet-stream",
  ".svg": "image/svg+xml",
  ".png": "image/png",
  ".webmanifest": "application/manifest+json",
};

async function isFile(path) {
  try {
    return (await stat(path)).isFile();
  } catch {
    return false;
  }
}

export function startServer(root, port = 0) {
  const server = createServer(async (request, response) => {
    const url = new URL(request.url, "http://127.0.0.1");
    let path = normalize(join(root, decodeURIComponent(url.pathname)));
    if (!path.startsWith(normalize(root + sep)) && path !== normalize(root)) {
      response.writeHead(403).end();
      return;
    }
    if (url.pathname.endsWith("/")) {
      path = join(path, "index.html");
    }
    if (!(await isFile(path))) {
      response.writeHead(404, { "Content-Type": "text/plain" }).end("not found\n");
      return;
    }
    const headers = {
      "Content-Type": kTypes[extname(path)] || "application/octet-stream",
      "Cache-Control": "no-cache",
    };
    const gzip = /\bgzip\b/.test(request.headers["accept-encoding"] || "") &&
      (await isFile(path + ".gz"));
    if (gzip) {
      headers["Content-Encoding"] = "gzip";
    }
    const body = await readFile(gzip ? path + ".gz" : path);
    headers["Content-Length"] = body.length;
    response.writeHead(200, headers);
    response.end(request.method === "HEAD" ? undefined : body);
  });
  return new Promise((resolve) => {
    server.listen(port, "127.0.0.1", () => resolve(server));
  });
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const root = process.argv[2];
  const port = Number(process.argv[3] || 8080);
  const server = await startServer(root, port);
  console.log(`Cat Crowd is served at http://127.0.0.1:${server.address().port}/`);
}
