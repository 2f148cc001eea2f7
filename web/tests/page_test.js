// The page in a real browser: Debian's Chromium, headless, driven by
// puppeteer-core, the page opened from its file with the network cut off
// (and any request that is not the page's own file, a Blob or a data
// address counted and failed). Against the Linux programs:
//
//   - the fields, labelled with the programs' prompts;
//   - refusals beside their fields, each the Linux program's own message
//     for the same launch (its standard error, code page 1251, decoded);
//   - tables downloaded as Zapis.txt, byte for byte the Linux program's on
//     several launches of both programs, and one with the drag and the mass
//     against the companion's table;
//   - the plot drawn: a screenshot whose pixels have each trajectory's
//     colour; the wheel's zoom and the pointer's coordinates;
//   - a run stopped, and the next one's table; a table past the page's
//     limit refused before its run;
//   - the launch in the address computed as the page opens;
//   - the English switch: the labels and a refusal in English.
//
//   node page_test.js PAGE LINUX_DRAG_VERLET LINUX_DRAG_COMPARE LINUX_DRAG_TABLES [SCREENSHOT]
//
// Exit status 77 (skipped) without Chromium, the driver or the Linux
// programs, saying which; otherwise "N passed, N failed".
"use strict";
const fs = require("fs");
const os = require("os");
const path = require("path");
const { execFileSync } = require("child_process");

const [pageFile, verlet, compare, companion, screenshotFile] =
  process.argv.slice(2).map((a) => a && path.resolve(a));
const chromium = process.env.DRAG_TABLES_CHROMIUM || "/usr/bin/chromium";

function skip(why) {
  console.log(`SKIPPED: ${why}`);
  process.exit(77);
}
let puppeteer;
try {
  puppeteer = require(path.join(__dirname, "..", "node_modules", "puppeteer-core"));
} catch (e) {
  skip("no puppeteer-core in web/node_modules (cd web && npm ci)");
}
if (!fs.existsSync(chromium)) skip(`no Chromium at ${chromium} (apt-get install chromium)`);
for (const p of [verlet, compare, companion])
  if (!p || !fs.existsSync(p)) skip(`no Linux program ${p} to compare with`);

// The companion writes in the locale's encoding: UTF-8 here.
const utf8 = { ...process.env, LC_ALL: "C.UTF-8" };
const work = fs.mkdtempSync(path.join(os.tmpdir(), "page-test-"));
let passed = 0, failed = 0;
function check(ok, what, detail = "") {
  if (process.env.PAGE_TEST_VERBOSE) console.log(`${ok ? "ok" : "FAILED"}: ${what}`);
  if (ok) {
    ++passed;
  } else {
    ++failed;
    console.log(`FAILED: ${what}${detail ? ": " + detail : ""}`);
  }
}

// The Linux program's table and standard error for a launch typed at its
// prompts (or the companion's, with --drag and --mass).
// `device`: the table's name a link to /dev/null, where no room on a disk
// is what the program goes by.
function linuxRun(program, speed, angle, step, drag, mass, device = false) {
  const folder = fs.mkdtempSync(path.join(work, "linux-"));
  if (device) fs.symlinkSync("/dev/null", path.join(folder, "Zapis.txt"));
  let stderr = Buffer.alloc(0), status = 0;
  try {
    if (drag !== undefined) {
      execFileSync(companion, [program, "--drag", drag, "--mass", mass, "--lang", "ru", speed, angle, step],
                   { cwd: folder, stdio: ["ignore", "ignore", "pipe"], env: utf8 });
    } else {
      execFileSync(program === "verlet" ? verlet : compare, [],
                   { cwd: folder, input: `${speed}\n${angle}\n${step}\n`, stdio: ["pipe", "ignore", "pipe"] });
    }
  } catch (e) {
    if (e.status === null || e.status === undefined) throw e;
    status = e.status;
    stderr = e.stderr;
  }
  const table = path.join(folder, "Zapis.txt");
  return { status, table: !device && fs.existsSync(table) ? table : null,
           message: new TextDecoder("windows-1251").decode(stderr).trim() };
}

// The sizes of two files, for a failure's detail.
const sizes = (a, b) => [a, b].map((f) => (f && fs.existsSync(f) ? fs.statSync(f).size : "none")).join(" and ") + " bytes";

// Two files the same, byte for byte, read a piece at a time.
function sameFiles(a, b) {
  if (fs.statSync(a).size !== fs.statSync(b).size) return false;
  const fa = fs.openSync(a, "r"), fb = fs.openSync(b, "r");
  const ba = Buffer.alloc(1 << 22), bb = Buffer.alloc(1 << 22);
  try {
    for (;;) {
      const na = fs.readSync(fa, ba, 0, ba.length, null), nb = fs.readSync(fb, bb, 0, bb.length, null);
      if (na !== nb || !ba.subarray(0, na).equals(bb.subarray(0, nb))) return false;
      if (na === 0) return true;
    }
  } finally {
    fs.closeSync(fa);
    fs.closeSync(fb);
  }
}

// The browser, closed however the test ends: one left running after a
// failure went on writing its profile into the test's removed folder.
let browser = null;

async function main() {
  const args = ["--disable-background-networking", "--disable-component-update", "--disable-sync",
    "--no-first-run", "--no-default-browser-check", `--user-data-dir=${path.join(work, "profile")}`];
  // Chromium refuses to run as root inside its sandbox.
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  // Chromium's own files (its crash reports' folder, a settings cache, the
  // folder of its single-instance socket) in the test's folder, not the
  // user's home or the temporary folder, where they outlived the test.
  const home = path.join(work, "home");
  const env = { ...process.env, HOME: home, XDG_CONFIG_HOME: path.join(home, ".config"),
                XDG_CACHE_HOME: path.join(home, ".cache"),
                TMPDIR: work };
  browser = await puppeteer.launch({ executablePath: chromium, headless: true, args, env,
                                           defaultViewport: { width: 1600, height: 1100 } });
  // A browser that goes away ends the test rather than leaving it waiting.
  let closing = false;
  browser.on("disconnected", () => {
    if (closing) return;
    check(false, "the browser stays up to the test's end");
    console.log(`${passed} passed, ${failed} failed`);
    process.exit(1);
  });
  const downloads = path.join(work, "downloads");
  fs.mkdirSync(downloads);
  const cdp = await browser.target().createCDPSession();
  await cdp.send("Browser.setDownloadBehavior", { behavior: "allow", downloadPath: downloads, eventsEnabled: true });
  const finished = new Map();
  cdp.on("Browser.downloadWillBegin", (e) => finished.set(e.guid, { name: e.suggestedFilename }));
  cdp.on("Browser.downloadProgress", (e) => {
    const d = finished.get(e.guid);
    if (d && (e.state === "completed" || e.state === "canceled")) {
      d.state = e.state;
      if (d.done) d.done();
    }
  });

  const pageUrl = "file://" + path.resolve(pageFile);
  const foreign = [];
  async function open(query = "") {
    const page = await browser.newPage();
    page.on("pageerror", (e) => check(false, "no error on the page", e.message));
    // No network: whatever is not the page itself, a Blob or a data
    // address is counted and refused.
    await page.setRequestInterception(true);
    page.on("request", (r) => {
      if (/^(file|blob|data):/.test(r.url())) return r.continue();
      foreign.push(r.url());
      r.abort();
    });
    const session = await page.createCDPSession();
    await session.send("Network.enable");
    await session.send("Network.emulateNetworkConditions",
                       { offline: true, latency: 0, downloadThroughput: 0, uploadThroughput: 0 });
    await page.goto(pageUrl + query);
    return page;
  }

  async function setField(page, id, value) {
    await page.$eval(id, (e, v) => {
      e.value = v;
      e.dispatchEvent(new Event("input", { bubbles: true }));
    }, value);
  }

  async function setLaunch(page, program, speed, angle, step, drag = "0.00001", mass = "1") {
    await page.click(`input[name=program][value=${program}]`);
    for (const [id, v] of [["#speed", speed], ["#angle", angle], ["#step", step], ["#drag", drag], ["#mass", mass]])
      await setField(page, id, v);
  }

  // Waits for the table and downloads it: its file, and the seconds from
  // the click to the link.
  async function download(page, clickCompute = true) {
    const started = Date.now();
    if (clickCompute) await page.click("#compute");
    await page.waitForSelector("#download:not([hidden])", { timeout: 120000 });
    const seconds = (Date.now() - started) / 1000;
    const before = new Set(finished.keys());
    const done = new Promise((resolve) => {
      const poll = () => {
        for (const [guid, d] of finished)
          if (!before.has(guid)) {
            if (d.state) return resolve(d);
            d.done = () => resolve(d);
            return;
          }
        setTimeout(poll, 20);
      };
      poll();
    });
    await page.click("#download");
    const d = await done;
    const file = path.join(downloads, d.name);
    const kept = path.join(work, `table-${finished.size}.txt`);
    fs.renameSync(file, kept);
    return { name: d.name, state: d.state, file: kept, seconds };
  }

  // The fields, labelled with the programs' prompts.
  let page = await open();
  const labels = await page.$$eval(".field label", (ls) => ls.slice(0, 3).map((l) => l.textContent));
  check(labels[0] === "Задайте начальную скорость тела в м/с: Vo=" &&
        labels[1] === "Задайте в градусах угол, под которым брошено тело (угол должен принимать значения от 0 до 90): a=" &&
        labels[2] === "Задайте шаг (шаг должен быть очень маленьким): шаг=",
        "the fields are labelled with the programs' prompts", JSON.stringify(labels));

  // Refusals beside their fields: the Linux program's message for the
  // same launch, each with the reason it is here.
  const refusals = [
    ["verlet", "10", "45", "0,1", "#message-step", "a decimal comma, with what to type instead"],
    ["compare", "10", "45", "0", "#message-step", "drag-compare's zero step"],
    ["verlet", "abc", "45", "0.1", "#message-speed", "a speed that is no number"],
    ["compare", "10", "45°", "0.1", "#message-angle", "a sign after the angle"],
    ["verlet", "10", "45", "1e-400", "#message-step", "a step too small for a double"],
    ["compare", "10", "45", "1e-320", "#message-step", "a subnormal step, read, then too many rows", true],
    ["verlet", "10", "45", "1e-19", "#message-step", "drag-verlet's table that never ends (the forecast)"],
    // Into a file the program says first that no disk holds it; the page
    // is no disk, and says what the program says into a device.
    ["compare", "10", "45", "1e-19", "#message-step", "drag-compare's table past the step counter", true],
    ["compare", "1e160", "45", "0.1", "#message-speed", "infinities from the speed"],
    ["compare", "10", "45", "1e300", "#message-step", "infinities from the step"],
    ["verlet", "10 000", "45", "0.1", "#message-speed", "a no-break space between the digits"],
  ];
  for (const [program, speed, angle, step, at, why, device] of refusals) {
    const typedSpeed = speed.replace(" ", "\u00a0");
    await setLaunch(page, program, typedSpeed, angle, step);
    await page.click("#compute");
    await page.waitForFunction((s) => document.querySelector(s).textContent !== "" ||
                                      !document.querySelector("#download").hidden,
                               { timeout: 20000 }, at);
    const shown = await page.$eval(at, (e) => e.textContent);
    const linux = linuxRun(program, typedSpeed, angle, step, undefined, undefined, device);
    check(linux.status === 1 && shown === linux.message, `refused beside its field: ${why}`,
          `page '${shown}', Linux '${linux.message}' (status ${linux.status})`);
    check(await page.$eval("#download", (e) => e.hidden), `no table offered: ${why}`);
  }

  // Tables byte for byte the Linux program's, each with the reason it is
  // here.
  const tables = [
    ["verlet", "10", "45", "0.1", "drag-verlet's example"],
    ["compare", "10", "45", "0.1", "drag-compare's example"],
    ["verlet", "10", "90", "0.1", "vertical: a number wider than its field"],
    ["compare", "10", "135", "0.1", "past 90 degrees: negative zeros"],
    ["verlet", "300", "30", "1e-3", "many pieces"],
    ["compare", "2e5", "45", "0.3", "the closed form's exponential past -1"],
    ["verlet", "10", "45", "0", "drag-verlet's zero step: two rows of zeros"],
    ["verlet", "1e-320", "45", "0.1", "a subnormal speed, which the program takes"],
  ];
  for (const [program, speed, angle, step, why] of tables) {
    await setLaunch(page, program, speed, angle, step);
    const got = await download(page);
    const linux = linuxRun(program, speed, angle, step);
    check(got.name === "Zapis.txt" && got.state === "completed", `downloaded as Zapis.txt: ${why}`, got.name);
    check(linux.table && sameFiles(got.file, linux.table), `the Linux program's table: ${why}`,
          sizes(got.file, linux.table));
  }

  // The drag and the mass of a football, against the companion's table.
  await setLaunch(page, "verlet", "25", "40", "1e-3", "0.0057", "0.43");
  const football = await download(page);
  const footballLinux = linuxRun("verlet", "25", "40", "1e-3", "0.0057", "0.43");
  check(footballLinux.table && sameFiles(football.file, footballLinux.table),
        "a football's drag and mass: the companion's table");
  check(await page.evaluate(() => location.search.includes("drag=0.0057") && location.search.includes("mass=0.43")),
        "the drag and the mass in the address when changed");

  // The plot: a screenshot of it whose pixels have each trajectory's
  // colour. Drawn with drag-compare's four trajectories of a football.
  await setLaunch(page, "compare", "25", "40", "1e-3", "0.0057", "0.43");
  await download(page);
  await page.waitForFunction(() => document.querySelector("#figures").rows.length > 10, { timeout: 60000 });
  const plotShot = await (await page.$("#plot")).screenshot({ encoding: "base64" });
  const colours = await page.evaluate(async (png) => {
    const image = new Image();
    image.src = "data:image/png;base64," + png;
    await image.decode();
    const c = document.createElement("canvas");
    c.width = image.width;
    c.height = image.height;
    const g = c.getContext("2d");
    g.drawImage(image, 0, 0);
    const d = g.getImageData(0, 0, c.width, c.height).data;
    const wanted = { "quadratic-verlet": [0xd6, 0x27, 0x28], "linear-exact": [0x1f, 0x5f, 0xbf],
                     "linear-verlet": [0x2a, 0x9d, 0x2a], "vacuum": [0x44, 0x44, 0x44] };
    const counts = {};
    for (const [name, [r, gg, b]] of Object.entries(wanted)) {
      let n = 0;
      for (let i = 0; i < d.length; i += 4)
        if (Math.abs(d[i] - r) < 40 && Math.abs(d[i + 1] - gg) < 40 && Math.abs(d[i + 2] - b) < 40) ++n;
      counts[name] = n;
    }
    return counts;
  }, plotShot);
  for (const [name, n] of Object.entries(colours))
    check(n > 200, `the plot shows the ${name} trajectory`, `${n} pixels of its colour`);
  if (screenshotFile) await page.screenshot({ path: screenshotFile, fullPage: true });

  // The figures beside the plot: drag-tables figures' own, cell for cell.
  const pageFigures = await page.$$eval("#figures tr", (rows) => rows.slice(1).map((r) =>
    [...r.cells].slice(1).map((c) => c.textContent)));
  const table = path.join(work, "football.txt");
  fs.renameSync(linuxRun("compare", "25", "40", "1e-3", "0.0057", "0.43").table, table);
  const report = execFileSync(companion, ["figures", "--lang", "ru", "--drag", "0.0057", "--mass", "0.43", table],
                              { encoding: "utf8", env: utf8 }).split("\n").slice(5, 18);
  const reportCells = report.map((line) => line.trim().split(/\s{3,}/).slice(1));
  check(JSON.stringify(pageFigures) === JSON.stringify(reportCells), "the figures are drag-tables figures'",
        `page ${JSON.stringify(pageFigures[0])}, companion ${JSON.stringify(reportCells[0])}`);

  // A strong drag at a coarse step: the figures its rows are too coarse to
  // give are said to be, as drag-tables figures says it, cell for cell.
  const footballFigures = await page.$eval("#figures", (t) => t.textContent);
  await setLaunch(page, "verlet", "15", "20", "0.15", "0.02", "0.4");
  await download(page);
  await page.waitForFunction((before) => document.querySelector("#figures").rows.length > 10 &&
                             document.querySelector("#figures").textContent !== before,
                             { timeout: 60000 }, footballFigures);
  const coarseFigures = await page.$$eval("#figures tr", (rows) => rows.slice(1).map((r) =>
    [...r.cells].slice(1).map((c) => c.textContent)));
  const coarseTable = path.join(work, "coarse.txt");
  fs.renameSync(linuxRun("verlet", "15", "20", "0.15", "0.02", "0.4").table, coarseTable);
  const coarseCells = execFileSync(companion, ["figures", "--lang", "ru", "--drag", "0.02", "--mass", "0.4",
                                               coarseTable], { encoding: "utf8", env: utf8 })
    .split("\n").slice(5, 18).map((line) => line.trim().split(/\s{3,}/).slice(1));
  check(JSON.stringify(coarseFigures) === JSON.stringify(coarseCells) &&
        coarseFigures.flat().includes("шаг крупен"),
        "figures the rows are too coarse for, said as drag-tables figures says them",
        `page ${JSON.stringify(coarseFigures[0])}, companion ${JSON.stringify(coarseCells[0])}`);

  // Zoom and the pointer's coordinates: the wheel over the plot narrows
  // the view, and the coordinates under the pointer are shown.
  const box = await (await page.$("#plot")).boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  const before = await page.evaluate(() => plot.view.x1 - plot.view.x0);
  await page.mouse.wheel({ deltaY: -300 });
  const after = await page.evaluate(() => plot.view.x1 - plot.view.x0);
  check(after < before * 0.9, "the wheel zooms in", `${before} -> ${after}`);
  check(/^x = [-0-9.]+ м, y = [-0-9.]+ м$/.test(await page.$eval("#pointer", (e) => e.textContent)),
        "the coordinates under the pointer are shown");

  // Stop: a table of 14 million rows stopped once its progress shows, no
  // table offered; the next launch is computed (by a worker started anew)
  // and is the Linux program's.
  await setLaunch(page, "compare", "10", "45", "1e-7");
  await page.click("#compute");
  await page.waitForFunction(() => document.querySelector("#progress").value > 0, { timeout: 60000 });
  await page.click("#stop");
  const stopped = await page.evaluate(() => ({
    link: document.querySelector("#download").hidden, bar: document.querySelector("#progress").hidden,
    compute: document.querySelector("#compute").disabled, state: document.querySelector("#state").textContent }));
  check(stopped.link && stopped.bar && !stopped.compute && stopped.state === "Расчёт остановлен.",
        "the stop button ends the run, with no table offered", JSON.stringify(stopped));
  await setLaunch(page, "verlet", "10", "30", "0.01");
  const afterStop = await download(page);
  const afterStopLinux = linuxRun("verlet", "10", "30", "0.01");
  check(afterStopLinux.table && sameFiles(afterStop.file, afterStopLinux.table),
        "after a stop the next table is the Linux program's", sizes(afterStop.file, afterStopLinux.table));

  // A field changed while a run goes: once the run has ended, the size
  // said is that of the launch in the fields, not of the one computed.
  const sizeText = () => page.$eval("#size", (e) => e.textContent);
  await setLaunch(page, "compare", "10", "45", "0.1");
  await page.waitForFunction(() => /0\.1/.test(document.querySelector("#step").value) &&
                             document.querySelector("#size").textContent !== "", { timeout: 20000 });
  await new Promise((resolve) => setTimeout(resolve, 500));
  const coarseSize = await sizeText();
  await setField(page, "#step", "1e-5");
  await page.waitForFunction((s) => document.querySelector("#size").textContent !== s, { timeout: 20000 },
                             coarseSize);
  await page.click("#compute");
  await setField(page, "#step", "0.1");
  await page.waitForSelector("#download:not([hidden])", { timeout: 120000 });
  const sizeAfter = await page.waitForFunction((s) => document.querySelector("#size").textContent === s,
                                               { timeout: 120000 }, coarseSize).then(() => true, () => false);
  check(sizeAfter, "after a run, the size said is that of the fields changed during it",
        `${await sizeText()} against ${coarseSize}`);

  // A table past the page's limit: said with the fields, before a run,
  // and refused; drag-compare's of step 1e-8 is 23 GB.
  await setLaunch(page, "compare", "10", "45", "1e-8");
  await page.waitForFunction(() => document.querySelector("#size").classList.contains("over"), { timeout: 20000 });
  await page.click("#compute");
  await new Promise((resolve) => setTimeout(resolve, 500));
  const overLimit = await page.evaluate(() => ({
    size: document.querySelector("#size").textContent, link: document.querySelector("#download").hidden,
    compute: document.querySelector("#compute").disabled }));
  check(/^Ошибка: таблица займёт 2\d\.\d ГБ, а страница записывает таблицы до 4\.0 ГБ/.test(overLimit.size) &&
        overLimit.link && !overLimit.compute, "a table past the page's limit is refused before its run",
        JSON.stringify(overLimit));
  await page.close();

  // The launch in the address, computed as the page opens.
  page = await open("?program=compare&v=10&a=60&step=0.01");
  const addressed = await download(page, false);
  const addressedLinux = linuxRun("compare", "10", "60", "0.01");
  check(addressedLinux.table && sameFiles(addressed.file, addressedLinux.table),
        "the address's launch is computed as the page opens");

  // English: the labels, and a refusal in English. The address and the
  // link keep naming the launch computed, though the fields say another.
  await setField(page, "#step", "0.5");
  await page.click("#lang-en");
  const named = await page.evaluate(() => ({ address: location.search,
                                              link: document.querySelector("#share").getAttribute("href") }));
  check(named.address.includes("step=0.01") && named.link.includes("step=0.01") && !named.link.includes("0.5"),
        "the language switch keeps the address of the launch computed", JSON.stringify(named));
  check(await page.$eval("label[for=speed]", (e) => e.textContent) === "Give the launch speed of the body in m/s: Vo=",
        "the English switch labels the fields in English");
  await setLaunch(page, "compare", "10", "45", "0");
  await page.click("#compute");
  await page.waitForFunction(() => document.querySelector("#message-step").textContent !== "", { timeout: 20000 });
  const english = await page.$eval("#message-step", (e) => e.textContent);
  let companionMessage = "";
  try {
    execFileSync(companion, ["compare", "--lang", "en", "-o", path.join(work, "none.txt"), "10", "45", "0"],
                 { stdio: ["ignore", "ignore", "pipe"], env: utf8 });
  } catch (e) {
    companionMessage = e.stderr.toString().trim().replace(/^drag-tables: /, "");
  }
  // The companion says it after its own name, the page as the program does.
  check(english === "Error: " + companionMessage, "a refusal in English, as the companion says it in English",
        `page '${english}', companion '${companionMessage}'`);
  await page.close();

  check(foreign.length === 0, "no request leaves the page", foreign.join(" "));
  closing = true;
  await browser.close();
}

main().catch((e) => {
  check(false, "the test ran to its end", e.stack);
}).finally(async () => {
  if (browser && browser.connected) {
    browser.removeAllListeners("disconnected");
    await browser.close().catch(() => {});
  }
  fs.rmSync(work, { recursive: true, force: true });
  console.log(`${passed} passed, ${failed} failed`);
  process.exitCode = failed === 0 ? 0 : 1;
});
