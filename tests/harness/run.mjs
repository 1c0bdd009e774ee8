#!/usr/bin/env node
// Plays a SWF (or opens an HTML page) in the Flash player of the npm package
// @ruffle-rs/ruffle inside headless Chromium, and prints one JSON result on stdout:
//   {"ok":true,"traces":[...],"errors":[...],"console":[...],"screenshots":[...]}
// On a harness failure (no browser, no packages, bad arguments) it prints
// {"ok":false,"error":"..."} and exits with status 2.
//
// Usage: node run.mjs <job.json>
// job.json:
//   nodeDir      folder holding node_modules/ with @ruffle-rs/ruffle and playwright-core
//   root         folder served over HTTP on 127.0.0.1 (a random free port)
//   swf          path of the SWF below root to play   (one of swf / html)
//   html         path of an HTML page below root to open; the page's own <object>/<embed>
//                are taken over by the player, which is injected into the page
//   page         URL path (with its query) of a page below root opened as it stands:
//                nothing is injected, the page brings its own copy of the player
//   width,height size of the player in CSS pixels (default 550 x 400); screenshots are
//                of the player only, so a pixel is a stage pixel at scale 1
//   shots        [{"at": ms, "path": "out.png", "until": [...], "bound": ms}, ...]
//   clicks       [{"at": ms, "x": px, "y": py}, ...]: mouse clicks on the stage
//                Events run in order, each no sooner than `at` ms after the movie started.
//                A shot with `until` is taken once every condition holds on the stage:
//                  {"changed": i, "box": [l, t, r, b], "pixels": n, "tolerance": t}
//                      at least n pixels of the box differ from shot i (index among shots)
//                  {"moving": true, "box": [...], "pixels": n, "tolerance": t}  at least
//                      n pixels of the box differ between two pictures taken one after
//                      the other (a movie that plays, caught however briefly it does)
//                  {"still": ms, "box": [...]}  the box stayed the same for ms
//                  {"colour": [r, g, b], "box": [...], "pixels": n, "tolerance": t,
//                   "fewer": false}  at least (or, with fewer, under) n pixels of the colour
//                  {"colours": n, "box": [...]}  at least n different colours among every
//                      fourth pixel of every fourth row (a picture, not a blank player)
//                  {"trace": "text"}  the movie traced this line
//                (box [0, 0, 0, 0]: the whole shot), waiting up to `bound` ms (default
//                20000); a wait that ran out is reported in errors, and the shot is the
//                last one taken. An event that happens late moves the later ones by as
//                much, so the time between two events is never shorter than asked.
//   hold         true: the movie plays only while the harness lets it: paused in the page
//                as it starts (also a page's own player), it plays up to each event's time
//                and 250 ms between two pictures of a wait, each time timed in the page and
//                held again (two animation frames later) before the picture is taken; a
//                picture that takes seconds on a busy machine costs it no play time. Event
//                times and shot bounds count its play time; after the last event it plays on.
//                The page's clock (performance.now and the animation frames' times, so the
//                movie's getTimer()) stands while the movie is held and moves on by at most
//                50 ms from one animation frame to the next.
//   duration     ms to keep playing after the movie started (default: last shot + 200)
//   untilTrace   optional text: stop as soon as a trace line equals it (still takes
//                every shot due before then)
//   timeout      ms for the whole run (default 120000)
//   chromium     browser executable (default /usr/bin/chromium)
//   browser      optional endpoint of a running browser (see --serve below) to play in,
//   browserFile  and the file that named it
// The result also lists the URL paths the page asked the server for ("requests").
import { createRequire } from "node:module";
import { createServer } from "node:http";
import { mkdtempSync, readFileSync, rmSync, statSync, existsSync, writeFileSync, renameSync, mkdirSync,
         utimesSync, openSync } from "node:fs";
import { spawn } from "node:child_process";
import { inflateSync } from "node:zlib";
import { tmpdir } from "node:os";
import path from "node:path";

// The player is a WebAssembly module of 14 MB. Each run's page compiles it at once in the
// quick baseline tier and then again, function by function, in the optimising tier on
// background threads: on a busy machine those threads took the processors the page needed:
// from the browser's start to the first shot took 30 s instead of 14 to 20 on two
// processors beside other work. A run is too short for the optimised code to pay back its
// compiling; the baseline code is what runs the player in any browser until then.
const kBrowserArgs = [
  "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
  "--disable-background-networking", "--disable-component-update", "--disable-sync",
  "--autoplay-policy=no-user-gesture-required", "--js-flags=--liftoff-only",
];

function fail(message) {
  process.stdout.write(JSON.stringify({ ok: false, error: message }) + "\n");
  process.exit(2);
}

// A PNG as the browser writes it (8 bits a channel, not interlaced), as
// {width, height, channels, pixels} with the rows unfiltered.
function decodePng(buffer) {
  let at = 8;
  let width = 0, height = 0, channels = 0;
  const data = [];
  while (at < buffer.length) {
    const length = buffer.readUInt32BE(at);
    const type = buffer.toString("latin1", at + 4, at + 8);
    const body = buffer.subarray(at + 8, at + 8 + length);
    if (type === "IHDR") {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      channels = { 0: 1, 2: 3, 4: 2, 6: 4 }[body[9]];
      if (body[8] !== 8 || !channels || body[12] !== 0) throw new Error("unexpected PNG format");
    } else if (type === "IDAT") data.push(body);
    at += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(data));
  const stride = width * channels;
  const pixels = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    const out = y * stride;
    for (let x = 0; x < stride; ++x) {
      const a = x >= channels ? pixels[out + x - channels] : 0;
      const b = y > 0 ? pixels[out - stride + x] : 0;
      const c = x >= channels && y > 0 ? pixels[out - stride + x - channels] : 0;
      let v = line[x];
      if (filter === 1) v += a;
      else if (filter === 2) v += b;
      else if (filter === 3) v += (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      pixels[out + x] = v & 0xff;
    }
  }
  return { width, height, channels, pixels };
}

function rgbAt(image, x, y) {
  const i = (y * image.width + x) * image.channels;
  const p = image.pixels;
  return image.channels >= 3 ? [p[i], p[i + 1], p[i + 2]] : [p[i], p[i], p[i]];
}

const near = (a, b, tolerance) => a.every((v, i) => Math.abs(v - b[i]) <= tolerance);

// Calls f(x, y) for every pixel of the box (right and bottom exclusive; 0: to the edge).
function eachInBox(image, box, f) {
  const [left, top, right, bottom] = box || [0, 0, 0, 0];
  const r = Math.min(right || image.width, image.width), b = Math.min(bottom || image.height, image.height);
  for (let y = Math.max(top, 0); y < b; ++y) for (let x = Math.max(left, 0); x < r; ++x) f(x, y);
}

function differing(a, b, box, tolerance) {
  if (!b || a.width !== b.width || a.height !== b.height) return Infinity;
  let n = 0;
  eachInBox(a, box, (x, y) => { n += !near(rgbAt(a, x, y), rgbAt(b, x, y), tolerance); });
  return n;
}

// Whether a condition other than "still" holds on the image; a text saying what it waits
// for otherwise.
function unmet(cond, image, shots, traces, previous) {
  if (cond.moving !== undefined) {
    const n = previous ? differing(image, previous, cond.box, cond.tolerance ?? 24) : 0;
    return n >= (cond.pixels ?? 1) ? null : `${cond.pixels} pixels moving (${n})`;
  }
  if (cond.trace !== undefined)
    return traces.includes(cond.trace) ? null : `the trace "${cond.trace}"`;
  if (cond.changed !== undefined) {
    const n = differing(image, shots[cond.changed], cond.box, cond.tolerance ?? 24);
    return n >= (cond.pixels ?? 1) ? null : `${cond.pixels} pixels changed from shot ${cond.changed} (${n})`;
  }
  if (cond.colour !== undefined) {
    let n = 0;
    eachInBox(image, cond.box, (x, y) => { n += near(rgbAt(image, x, y), cond.colour, cond.tolerance ?? 24); });
    const ok = cond.fewer ? n < cond.pixels : n >= cond.pixels;
    return ok ? null : `${cond.fewer ? "under" : "at least"} ${cond.pixels} pixels of ${cond.colour} (${n})`;
  }
  if (cond.colours !== undefined) {
    const seen = new Set();
    eachInBox(image, cond.box, (x, y) => { if (x % 4 === 0 && y % 4 === 0) seen.add(rgbAt(image, x, y).join()); });
    return seen.size >= cond.colours ? null : `${cond.colours} colours (${seen.size})`;
  }
  return null;
}

const MIME = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript",
  ".mjs": "text/javascript",
  ".wasm": "application/wasm",
  ".swf": "application/x-shockwave-flash",
  ".flv": "video/x-flv",
  ".json": "application/json",
  ".xml": "text/xml",
  ".map": "application/json",
  ".png": "image/png",
  ".jpg": "image/jpeg",
};

// Serves `root` at / and the player package at /__ruffle/; nothing outside them.
function serve(root, rufflePkg, pageFor, inject, requests) {
  const server = createServer((req, res) => {
    let url;
    requests.push(req.url);
    try {
      url = decodeURIComponent(new URL(req.url, "http://x").pathname);
    } catch {
      res.writeHead(400).end();
      return;
    }
    if (url === "/favicon.ico") {
      res.writeHead(204).end();
      return;
    }
    if (url === "/__player.html") {
      res.writeHead(200, { "content-type": MIME[".html"], "cache-control": "no-store" });
      res.end(pageFor());
      return;
    }
    let base = root;
    let rel = url;
    if (url.startsWith("/__ruffle/")) {
      base = rufflePkg;
      rel = url.slice("/__ruffle".length);
    }
    const file = path.resolve(base, "." + rel);
    if (file !== base && !file.startsWith(base + path.sep)) {
      res.writeHead(403).end();
      return;
    }
    let body;
    try {
      if (!statSync(file).isFile()) throw new Error("not a file");
      body = readFileSync(file);
    } catch {
      res.writeHead(404).end();
      return;
    }
    let type = MIME[path.extname(file).toLowerCase()] || "application/octet-stream";
    if (inject && base === root && path.extname(file).toLowerCase() === ".html") {
      // Pages get the player injected ahead of their own scripts.
      const inject = `<script>${configScript()}</script><script src="/__ruffle/ruffle.js"></script>`;
      let text = body.toString("utf8");
      text = /<head[^>]*>/i.test(text) ? text.replace(/<head[^>]*>/i, (m) => m + inject) : inject + text;
      body = Buffer.from(text, "utf8");
    }
    res.writeHead(200, { "content-type": type, "cache-control": "no-store" });
    res.end(body);
  });
  return new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => resolve(server));
  });
}

function configScript() {
  // Trace lines reach the console at log level "info"; no overlays, splash or
  // letterbox so that screenshots show the stage alone. The movie waits, loaded, until the
  // harness starts it, so that a busy machine cannot play its first seconds unseen.
  return `window.RufflePlayer = window.RufflePlayer || {};
window.RufflePlayer.config = {
  publicPath: "/__ruffle/", polyfills: true, autoplay: "off", unmuteOverlay: "hidden",
  letterbox: "off", splashScreen: false, contextMenu: "off",
  warnOnUnsupportedContent: false, logLevel: "info", showSwfDownload: false,
  openUrlMode: "deny", allowNetworking: "all", scale: "noScale", salign: "TL", forceScale: true,
  quality: "high", maxExecutionDuration: 15
};`;
}

function playerPage(swfUrl, width, height) {
  return `<!doctype html><html><head><meta charset="utf-8">
<style>html,body{margin:0;padding:0;background:#808080;overflow:hidden}
#player{display:block;width:${width}px;height:${height}px}</style>
<script>${configScript()}</script><script src="/__ruffle/ruffle.js"></script></head>
<body><div id="host"></div><script>
window.__started = null;
window.addEventListener("DOMContentLoaded", () => {
  const player = window.RufflePlayer.newest().createPlayer();
  player.id = "player";
  document.getElementById("host").appendChild(player);
  player.addEventListener("loadedmetadata", () => { window.__started = performance.now(); });
  const api = player.ruffle ? player.ruffle() : player;
  Promise.resolve(api.load({ url: ${JSON.stringify(swfUrl)} })).catch((e) => console.error("load failed: " + e));
});
</script></body></html>`;
}

// The player logs through styled console calls: format "%cLEVEL%c source.rs:NN%c message"
// followed by three style arguments. trace() lines come from its log adapter.
function playerLog(format) {
  const m = /^%c(\w+)%c (\S+)%c ([\s\S]*)$/.exec(format);
  return m ? { level: m[1], source: m[2], message: m[3], trace: /log_adapter\.rs:\d+$/.test(m[2]) } : null;
}

async function main() {
  const jobPath = process.argv[2];
  if (!jobPath) fail("usage: run.mjs <job.json>");
  let job;
  try {
    job = JSON.parse(readFileSync(jobPath, "utf8"));
  } catch (e) {
    fail(`cannot read job ${jobPath}: ${e.message}`);
  }
  const nodeDir = path.resolve(job.nodeDir || "");
  const rufflePkg = path.join(nodeDir, "node_modules", "@ruffle-rs", "ruffle");
  const pwDir = path.join(nodeDir, "node_modules", "playwright-core");
  const chromiumPath = job.chromium || "/usr/bin/chromium";
  if (!existsSync(path.join(rufflePkg, "ruffle.js"))) fail(`no Flash player package in ${rufflePkg}`);
  if (!existsSync(pwDir)) fail(`no playwright-core in ${pwDir}`);
  if (!existsSync(chromiumPath)) fail(`no browser at ${chromiumPath}`);
  if (!job.root || (!job.swf && !job.html && !job.page)) fail("job needs root and swf, html or page");
  if (job.page && !job.page.startsWith("/")) fail("page must be a URL path below root");
  const root = path.resolve(job.root);
  const width = job.width || 550;
  const height = job.height || 400;
  const events = [
    ...(job.shots || []).map((s) => ({ ...s, kind: "shot" })),
    ...(job.clicks || []).map((c) => ({ ...c, kind: "click" })),
  ].sort((a, b) => a.at - b.at);
  const lastShot = events.length ? events[events.length - 1].at : 0;
  const duration = job.duration ?? lastShot + 200;
  const timeout = job.timeout || 120000;

  const require = createRequire(path.join(nodeDir, "package.json"));
  const { chromium } = require("playwright-core");

  const rel = (p) => "/" + path.relative(root, path.resolve(root, p)).split(path.sep).map(encodeURIComponent).join("/");
  const result = { ok: true, traces: [], errors: [], console: [], screenshots: [], requests: [] };
  const server = await serve(root, rufflePkg, () => playerPage(rel(job.swf), width, height), !job.page,
                             result.requests);
  const port = server.address().port;
  let profile, browser, context;
  const watchdog = setTimeout(() => {
    result.ok = false;
    result.error = `timed out after ${timeout} ms`;
    finish(1);
  }, timeout);
  let finished = false;
  async function finish(code) {
    if (finished) return;
    finished = true;
    clearTimeout(watchdog);
    try {
      if (context) await context.close();
      if (browser) await browser.close();
    } catch {}
    server.close();
    if (profile) rmSync(profile, { recursive: true, force: true });
    process.stdout.write(JSON.stringify(result) + "\n");
    process.exit(code);
  }
  try {
    const look = { viewport: { width: Math.max(width, 64), height: Math.max(height, 64) }, deviceScaleFactor: 1 };
    // The browser of the test session (see serveBrowser), when one runs: a context of its
    // own there is as fresh as a new browser (no cookies, storage or cache of another run)
    // and saves the two seconds of processor time a browser's start costs. Without one, or
    // when it does not answer, the run starts its own.
    if (job.browser) {
      try {
        browser = await chromium.connect(job.browser, { timeout: 15000 });
        context = await browser.newContext(look);
        if (job.browserFile) {
          const now = new Date();
          try {
            utimesSync(job.browserFile, now, now);
          } catch {}
        }
      } catch {
        if (browser) await browser.close().catch(() => {});
        browser = context = undefined;
      }
    }
    if (!context) {
      profile = mkdtempSync(path.join(tmpdir(), "lumacast-chromium-"));
      context = await chromium.launchPersistentContext(profile, { executablePath: chromiumPath, headless: true,
                                                                  args: kBrowserArgs, ...look });
    }
    const page = context.pages()[0] || (await context.newPage());
    // The moment the movie started, taken in the page as it happens: a player's
    // "loadedmetadata" passes the window on its way to the element. Times of shots and
    // clicks count from it, however late the harness learns of it on a busy machine. A held
    // movie is paused right there, in the page, before its first frame: a page that starts
    // its own player (and may play it for a limited time) cannot run on while the harness,
    // slowed by a busy machine, is still on its way to the first picture.
    const hold = !!job.hold;
    // A held movie runs on a clock of its own: the page's clock (performance.now and the
    // animation frames' times, so the player's frames, getTimer() and timers) stands while
    // the movie is held, and moves on by at most a twentieth of a second from one animation
    // frame to the next. A movie that times itself (a bar hidden after two seconds without
    // mouse movement) then sees only the time it played, and a busy machine's slow frames,
    // seconds long, cannot run its seconds out between two pictures.
    await page.addInitScript((hold) => {
      if (hold) {
        const kStep = 50;
        const real = performance.now.bind(performance);
        const frame = window.requestAnimationFrame.bind(window);
        let clock = real(), last = clock, held = false;
        const tick = () => {
          const now = real();
          if (!held) clock += Math.min(now - last, kStep);
          last = now;
        };
        performance.now = () => (held ? clock : clock + Math.min(real() - last, kStep));
        window.requestAnimationFrame = (callback) => frame(() => {
          tick();
          callback(clock);
        });
        window.__lumacastHold = (on) => {
          tick();
          held = on;
        };
      }
      window.addEventListener("loadedmetadata", (e) => {
        window.__started ??= performance.now();
        if (hold && e.target && typeof e.target.pause === "function") {
          e.target.pause();
          window.__lumacastHold(true);
        }
      }, true);
    }, hold);
    let traceSeen = false;
    // Console events arrive in order; their first argument is read asynchronously, so
    // the lines are chained to keep that order.
    let consoleChain = Promise.resolve();
    page.on("console", (msg) => {
      const args = msg.args();
      const first = args.length ? args[0].jsonValue().catch(() => null) : Promise.resolve(null);
      consoleChain = consoleChain.then(() => first).then((format) => onConsole(msg, format));
    });
    // A line the harness logs itself once it is done: console lines arrive in order, so
    // once it came every line the page logged before it came too.
    const lastLine = `lumacast-harness-end-${process.pid}`;
    let lastSeen;
    const lastArrived = new Promise((resolve) => { lastSeen = resolve; });
    const onConsole = (msg, format) => {
      const text = msg.text();
      if (text === lastLine) return lastSeen();
      const log = typeof format === "string" ? playerLog(format) : null;
      if (log && log.trace) {
        result.traces.push(log.message);
        if (job.untilTrace !== undefined && log.message === job.untilTrace) traceSeen = true;
        return;
      }
      if (log) {
        result.console.push(`${log.level} ${log.source}: ${log.message}`);
        if (log.level === "ERROR") result.errors.push(`${log.source}: ${log.message}`);
        return;
      }
      result.console.push(`${msg.type()}: ${text}`);
      if (msg.type() === "error") result.errors.push(text);
    };
    page.on("pageerror", (err) => result.errors.push(`page error: ${err.message}`));
    const base = `http://127.0.0.1:${port}`;
    await page.goto(job.swf ? `${base}/__player.html` : job.page ? `${base}${job.page}` : `${base}${rel(job.html)}`);
    // The movie starts when the player has parsed the header.
    const startHandle = await page.waitForFunction(
      () => {
        if (window.__started) return true;
        const p = document.querySelector("ruffle-player, ruffle-object, ruffle-embed");
        if (p && !window.__hooked) {
          window.__hooked = true;
          p.addEventListener("loadedmetadata", () => { window.__started = performance.now(); });
          const api = p.ruffle ? p.ruffle() : p;
          if (api && api.metadata) window.__started = performance.now();
        }
        return false;
      },
      null,
      { timeout: Math.max(timeout - 2000, 1000), polling: 20 }
    );
    await startHandle.dispose();
    // The player offers a hint about hardware acceleration on the first mouse-over when it
    // renders in software (as it does headless); it would cover the stage in screenshots.
    // A held movie would show the player's play button over the stage while it is paused.
    await page.evaluate((hold) => {
      for (const p of document.querySelectorAll("ruffle-player, ruffle-object, ruffle-embed")) {
        if (!p.shadowRoot) continue;
        const style = document.createElement("style");
        style.textContent = "#hardware-acceleration-modal" + (hold ? ",#play-button" : "") + "{display:none !important}";
        p.shadowRoot.appendChild(style);
      }
    }, hold);
    const target = job.swf ? "#player" : "ruffle-object, ruffle-embed, ruffle-player";
    const picture = async () => {
      const el = await page.$(target);
      const buffer = el ? await el.screenshot() : await page.screenshot();
      return { buffer, image: decodePng(buffer) };
    };
    const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
    // A held movie plays only while the harness lets it: `advance` plays it for `ms` of its
    // own clock, then two animation frames more (so that the stage shows what it drew) and
    // pauses it, all of it timed in the page, so that however slow the harness's own steps
    // (a picture takes seconds on a busy machine) the movie plays no longer than asked. The
    // shots' times and bounds count the time it played.
    let played = 0;
    const advance = async (ms) => {
      played += await page.evaluate((ms) => new Promise((resolve) => {
        const players = () => document.querySelectorAll("ruffle-player, ruffle-object, ruffle-embed");
        window.__lumacastHold(false);
        const from = performance.now();
        for (const p of players()) p.play();
        const held = () => {
          for (const p of players()) p.pause();
          resolve(performance.now() - from);
          window.__lumacastHold(true);
        };
        const step = () => requestAnimationFrame(() => {
          if (performance.now() - from < ms) step();
          else requestAnimationFrame(() => requestAnimationFrame(held));
        });
        step();
      }), ms);
    };
    const playAll = () => page.evaluate(() => {
      if (window.__lumacastHold) window.__lumacastHold(false);
      for (const p of document.querySelectorAll("ruffle-player, ruffle-object, ruffle-embed")) p.play();
    });
    // The browser's first picture takes long (seconds on a busy machine); taken before the
    // start, it costs the movie nothing. Then the movie starts where the harness starts it
    // (a page that brings its own player started itself); a held one stays paused until the
    // first shot or click lets it play.
    await picture();
    if (!job.page && !hold) await playAll();
    if (!job.page) await page.evaluate(() => { window.__started = performance.now(); });
    const t0 = Date.now() - (await page.evaluate(() => performance.now() - window.__started));
    const now = () => (hold ? played : Date.now() - t0);
    // Lets the movie run on for ms (a held one at least its two frames, so that a picture
    // right after the start or another picture shows what it drew).
    const wait = (ms) => (hold ? advance(Math.max(ms, 0)) : ms > 0 ? pause(ms) : Promise.resolve());
    let late = 0;  // how far the timeline moved behind the asked times
    const taken = [];  // decoded shots, for "changed" conditions
    for (const event of events) {
      await wait(event.at + late - now());
      if (event.kind === "click") {
        // A held movie takes the click playing, and draws what it did before it is held again.
        if (hold) await playAll();
        const el = await page.$(target);
        const box = el ? await el.boundingBox() : { x: 0, y: 0 };
        await page.mouse.click(box.x + event.x, box.y + event.y);
        if (hold) await advance(0);
      } else {
        const until = event.until || [];
        const still = until.find((c) => c.still !== undefined);
        const bound = now() + (event.bound || 20000);
        let shot = await picture();
        let previous = null;
        for (;;) {
          if (still) {
            await wait(still.still);
            const next = await picture();
            const moved = differing(next.image, shot.image, still.box, still.tolerance ?? 0);
            shot = next;
            if (moved > 0) {
              if (now() < bound) continue;
              result.errors.push(`shot ${taken.length}: gave up waiting for a still picture (${moved} pixels moved)`);
              break;
            }
          }
          const missing = until.map((c) => unmet(c, shot.image, taken, result.traces, previous && previous.image))
                               .filter((m) => m);
          if (!missing.length) break;
          if (now() >= bound) {
            result.errors.push(`shot ${taken.length}: gave up waiting for ${missing.join(", ")}`);
            break;
          }
          if (!still) {
            await wait(hold ? 250 : 50);
            previous = shot;
            shot = await picture();
          }
        }
        const out = path.resolve(event.path);
        writeFileSync(out, shot.buffer);
        taken.push(shot.image);
        result.screenshots.push(out);
      }
      late = Math.max(late, now() - event.at);
    }
    // The movie plays on to the end of the run (a held one freely, timed from here).
    if (hold) await playAll();
    const end = Date.now() + duration + late - now();
    while (Date.now() < end && !traceSeen) await pause(25);
    await page.evaluate((line) => console.log(line), lastLine);
    await Promise.race([lastArrived, pause(10000)]);
    await consoleChain;
  } catch (e) {
    // Once the run timed out, its closed browser fails the step under way: the time-out
    // is the reason to report, not that step.
    if (finished) return;
    result.ok = false;
    result.error = String(e && e.message ? e.message : e);
    await finish(1);
    return;
  }
  await finish(0);
}

// One browser can serve every run of a test session (CTest starts it before the first
// Flash-player test and ends it after the last):
//   node run.mjs --serve <dir> <nodeDir>   starts it in a process of its own and returns once
//                                          <dir>/endpoint names it
//   node run.mjs --stop <dir>              ends it
// A job names it by "browser" (the endpoint) and "browserFile" (<dir>/endpoint), which each
// run that uses it touches: a browser no run has used for ten minutes (a session cut
// short) ends by itself.
const kIdleMs = 10 * 60 * 1000;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function serveBrowser(dir, nodeDir) {
  if (!dir || !nodeDir) fail("usage: run.mjs --serve <dir> <nodeDir>");
  mkdirSync(dir, { recursive: true });
  await endBrowser(dir);  // one left by a session cut short
  const endpoint = path.join(dir, "endpoint");
  const log = path.join(dir, "browser.log");
  const out = openSync(log, "w");
  const child = spawn(process.execPath, [process.argv[1], "--browser", dir, nodeDir],
                      { detached: true, stdio: ["ignore", out, out] });
  let ended = false;
  child.on("exit", () => (ended = true));
  child.unref();
  for (const until = Date.now() + 60000; Date.now() < until && !ended;) {
    if (existsSync(endpoint)) {
      process.stdout.write(`browser at ${readFileSync(endpoint, "utf8")}\n`);
      process.exit(0);
    }
    await sleep(100);
  }
  fail(`the browser did not start (${log}: ${readFileSync(log, "utf8").slice(0, 2000)})`);
}

async function runBrowser(dir, nodeDir) {
  const require = createRequire(path.join(path.resolve(nodeDir), "package.json"));
  const { chromium } = require("playwright-core");
  const server = await chromium.launchServer({
    executablePath: process.env.LUMACAST_CHROMIUM || "/usr/bin/chromium", headless: true, args: kBrowserArgs,
  });
  const endpoint = path.join(dir, "endpoint");
  writeFileSync(path.join(dir, "pid"), String(process.pid));
  writeFileSync(endpoint + ".new", server.wsEndpoint());
  renameSync(endpoint + ".new", endpoint);
  let ending = false;
  const end = async () => {
    if (ending) return;
    ending = true;
    rmSync(endpoint, { force: true });
    await server.close().catch(() => {});
    process.exit(0);
  };
  for (const signal of ["SIGTERM", "SIGINT", "SIGHUP"]) process.on(signal, end);
  setInterval(() => {
    let used = 0;
    try {
      used = statSync(endpoint).mtimeMs;
    } catch {}
    if (Date.now() - used > kIdleMs) end();
  }, 30000);
}

// Ends the browser of <dir>, if one runs, and waits until it is gone. A pid file left by one
// that died names no other process: only the browser's own command line is signalled.
async function endBrowser(dir) {
  const pidFile = path.join(dir, "pid");
  let pid = 0;
  try {
    pid = Number(readFileSync(pidFile, "utf8"));
  } catch {}
  const ours = () => {
    try {
      return readFileSync(`/proc/${pid}/cmdline`, "utf8").split("\0").includes("--browser");
    } catch {
      return false;
    }
  };
  if (pid > 0 && ours()) {
    process.kill(pid, "SIGTERM");
    for (const until = Date.now() + 20000; Date.now() < until && ours();) await sleep(100);
  }
  rmSync(pidFile, { force: true });
  rmSync(path.join(dir, "endpoint"), { force: true });
}

const [mode, dirArg, nodeDirArg] = process.argv.slice(2);
if (mode === "--serve") serveBrowser(dirArg, nodeDirArg);
else if (mode === "--browser") runBrowser(dirArg, nodeDirArg);
else if (mode === "--stop") endBrowser(dirArg || fail("usage: run.mjs --stop <dir>")).then(() => process.exit(0));
else main();
