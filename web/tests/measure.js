// Measurements of the page in Debian's headless Chromium, run by hand (not
// a test: the machine's load decides the figures):
//
//   node measure.js speed PAGE LINUX_DRAG_COMPARE [ROUNDS]
//     drag-compare's table of 10 m/s, 45°, step 1e-6 (1.44 million rows),
//     made by the page (from the click to the download link) and by the
//     Linux program (from its start to its end), side by side, ROUNDS times
//     (5 by default): each time and their medians.
//   node measure.js blobs PAGE GIGABYTES...
//     For each size: a table's worth of bytes made in a worker as the
//     page's worker makes a table (1 MB pieces put into Blobs of 64 MB, one
//     Blob of them all), handed to the page and downloaded; whether the
//     download completes with every byte, and how long it took.
"use strict";
const fs = require("fs");
const os = require("os");
const path = require("path");
const { execFileSync } = require("child_process");
const puppeteer = require(path.join(__dirname, "..", "node_modules", "puppeteer-core"));

const [mode, pageFile, ...rest] = process.argv.slice(2);
const program = (p) => path.resolve(p);
const chromium = process.env.DRAG_TABLES_CHROMIUM || "/usr/bin/chromium";
const work = fs.mkdtempSync(path.join(os.tmpdir(), "page-measure-"));
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

async function browserWithDownloads() {
  const args = ["--disable-background-networking", "--disable-component-update", "--disable-sync",
    "--no-first-run", "--no-default-browser-check", `--user-data-dir=${path.join(work, "profile")}`];
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  // Chromium's own files in the measurement's folder, not the user's home.
  const home = path.join(work, "home");
  const env = { ...process.env, HOME: home, XDG_CONFIG_HOME: path.join(home, ".config"),
                XDG_CACHE_HOME: path.join(home, ".cache"),
                TMPDIR: work };
  const browser = await puppeteer.launch({ executablePath: chromium, headless: true, args, env });
  const downloads = path.join(work, "downloads");
  fs.mkdirSync(downloads);
  const cdp = await browser.target().createCDPSession();
  await cdp.send("Browser.setDownloadBehavior",
                 { behavior: "allow", downloadPath: downloads, eventsEnabled: true });
  const waiting = [];
  cdp.on("Browser.downloadProgress", (e) => {
    if (e.state === "completed" || e.state === "canceled") waiting.splice(0).forEach((f) => f(e));
  });
  const nextDownload = () => new Promise((resolve) => waiting.push(resolve));
  return { browser, downloads, nextDownload };
}

async function speed(compare, rounds = 5) {
  const { browser } = await browserWithDownloads();
  const page = await browser.newPage();
  await page.goto("file://" + path.resolve(pageFile));
  await page.click("input[name=program][value=compare]");
  for (const [id, v] of [["#speed", "10"], ["#angle", "45"], ["#step", "1e-6"]])
    await page.$eval(id, (e, value) => {
      e.value = value;
      e.dispatchEvent(new Event("input", { bubbles: true }));
    }, v);
  const pageTimes = [], nativeTimes = [];
  for (let i = 0; i < rounds; ++i) {
    const started = Date.now();
    await page.click("#compute");
    await page.waitForSelector("#download:not([hidden])", { timeout: 300000 });
    pageTimes.push((Date.now() - started) / 1000);
    const bytes = await page.evaluate(() => fetch(document.querySelector("#download").href)
      .then((r) => r.blob()).then((b) => b.size));
    // The figures are read after the link is shown: wait for them, so
    // that the next round starts on an idle worker as the native run does.
    await page.waitForFunction(() => document.querySelector("#figures").rows.length > 10,
                               { timeout: 300000 });
    const folder = fs.mkdtempSync(path.join(work, "native-"));
    const t = process.hrtime.bigint();
    execFileSync(compare, [], { cwd: folder, input: "10\n45\n1e-6\n", stdio: ["pipe", "ignore", "ignore"] });
    nativeTimes.push(Number(process.hrtime.bigint() - t) / 1e9);
    const nativeBytes = fs.statSync(path.join(folder, "Zapis.txt")).size;
    fs.rmSync(folder, { recursive: true });
    console.log(`round ${i + 1}: page ${pageTimes[i].toFixed(2)} s (${bytes} bytes), ` +
                `Linux program ${nativeTimes[i].toFixed(2)} s (${nativeBytes} bytes)`);
  }
  console.log(`median: page ${median(pageTimes).toFixed(2)} s, Linux program ${median(nativeTimes).toFixed(2)} s`);
  await browser.close();
}

async function blobs(sizes) {
  const { browser, downloads, nextDownload } = await browserWithDownloads();
  const page = await browser.newPage();
  await page.goto("file://" + path.resolve(pageFile));
  await page.evaluate((r, w, k) => { window.READ_LAST = r; window.WAIT_MS = w; window.KEEP = k; },
                      !!process.env.READ_LAST, Number(process.env.WAIT_MS || 0), !!process.env.KEEP);
  if (process.env.SETTLE_MS) await new Promise((r) => setTimeout(r, Number(process.env.SETTLE_MS)));
  for (const gigabytes of sizes) {
    const bytes = Math.round(Number(gigabytes) * 1024 * 1024 * 1024);
    const started = Date.now();
    let outcome;
    try {
      const made = await page.evaluate(async (total) => {
        const source = `const KEEP = ${!!window.KEEP};
        onmessage = (e) => {
          const total = e.data, piece = new Uint8Array(1 << 20).fill(48);
          let pieces = [], inPieces = 0, made = 0;
          const blobs = [];
          while (made < total) {
            const n = Math.min(piece.length, total - made);
            pieces.push(piece.slice(0, n));
            inPieces += n;
            made += n;
            if (inPieces >= 64 << 20) { blobs.push(new Blob(pieces)); pieces = []; inPieces = 0; }
          }
          blobs.push(new Blob(pieces));
          if (KEEP) self.kept = blobs;
          postMessage(new Blob(blobs));
        };`;
        const worker = new Worker(URL.createObjectURL(new Blob([source])));
        const blob = await new Promise((resolve, reject) => {
          worker.onmessage = (e) => resolve(e.data);
          worker.onerror = (e) => reject(new Error(e.message));
          worker.postMessage(total);
        });
        // The worker is left running: a Blob it made may still be on its way
        // to the browser's store when it hands it over.
        if (window.READ_LAST) await blob.slice(blob.size - 1).arrayBuffer();
        if (window.WAIT_MS) await new Promise((r) => setTimeout(r, window.WAIT_MS));
        const a = document.createElement("a");
        a.href = URL.createObjectURL(blob);
        a.download = "blob.txt";
        document.body.append(a);
        a.click();
        return blob.size;
      }, bytes);
      const d = await nextDownload();
      const file = path.join(downloads, "blob.txt");
      const got = fs.existsSync(file) ? fs.statSync(file).size : -1;
      outcome = `blob of ${made} bytes, download ${d.state}, ${got} bytes on disk`;
      if (fs.existsSync(file)) fs.rmSync(file);
    } catch (e) {
      outcome = `failed: ${e.message.split("\n")[0]}`;
    }
    console.log(`${gigabytes} GB: ${outcome}, ${((Date.now() - started) / 1000).toFixed(1)} s`);
  }
  await browser.close();
}

(mode === "speed" ? speed(program(rest[0]), Number(rest[1] || 5)) : blobs(rest))
  .catch((e) => {
    console.log(e.stack);
    process.exitCode = 1;
  })
  .finally(() => fs.rmSync(work, { recursive: true, force: true }));
