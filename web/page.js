// The page: the launch in its fields, the programs' refusals beside them,
// the table computed in a Web Worker (worker.js) and offered as Zapis.txt,
// the trajectories drawn (plot.js), the companion's figures beside them,
// and the launch in the page's address.

// The largest table the page makes, in bytes. Debian's headless Chromium
// 156 made Blobs of 1, 2, 4 and 8 GB of pieces in a worker, as worker.js
// makes a table, and downloaded each whole (web/tests/measure.js blobs, on
// a machine of 23 GB of memory and 53 GB free on disk; it keeps large
// Blobs on disk); the page keeps to half of the largest, which holds
// drag-compare's table of 14 million rows (2.3 GB).
const LIMIT_BYTES = 4 * 1024 * 1024 * 1024;

// The page's own texts; the programs' are in TEXTS (make_page.js).
const PAGE_TEXTS = {
  ru: {
    title: "Полёт тела, брошенного с земли: таблицы drag-verlet и drag-compare",
    program: "Программа",
    verlet: "полёт в пустоте и метод Верле при квадратичном сопротивлении (две траектории)",
    compare: "пустота, точное решение и метод Верле при линейном сопротивлении, метод Верле при квадратичном (четыре траектории)",
    body: "Тело и воздух",
    drag: "Коэффициент сопротивления n, кг/м (кг/с при линейном), по умолчанию как в программах: n=",
    mass: "Масса тела m, кг, по умолчанию как в программах: m=",
    unreadable_drag: "Ошибка: не удалось прочитать коэффициент сопротивления. Ожидается число больше нуля, записанное через точку, например 0.0057",
    not_positive_drag: "Ошибка: коэффициент сопротивления должен быть больше нуля",
    unreadable_mass: "Ошибка: не удалось прочитать массу. Ожидается число больше нуля, записанное через точку, например 0.43",
    not_positive_mass: "Ошибка: масса должна быть больше нуля",
    compute: "Рассчитать",
    stop: "Остановить",
    share: "Ссылка на этот бросок",
    reset_view: "Показать всё",
    plot_hint: "Колесо мыши — увеличить или уменьшить, перетаскивание — сдвинуть, двойной щелчок — показать всё.",
    figures: "Цифры полёта (как у drag-tables figures)",
    size_exact: "Таблица: строк — %1, %2.",
    size_at_least: "Таблица: строк — не меньше %1, не меньше %2.",
    size_unknown: "Размер таблицы заранее не известен.",
    limit: "Страница записывает таблицы до %1.",
    too_large: "Ошибка: таблица займёт %1, а страница записывает таблицы до %2. Задайте шаг побольше",
    computing: "Идёт расчёт…",
    stopped: "Расчёт остановлен.",
    unkept: "Ошибка: браузер не смог сохранить таблицу. Рассчитайте её ещё раз",
    done: "Готово за %1 с.",
    download: "Скачать таблицу %1 (%2)",
    figures_computing: "Цифры считаются…",
    figures_none: "Цифр нет: %1",
    too_short: "строк слишком мало, чтобы найти шаг по столбцу пустоты (бросок под углом 0° или без подъёма)",
    not_parabola: "столбец пустоты — не парабола броска",
    launch_line: "шаг %1 с, бросок %2 м/с под углом %3° (по столбцу пустоты)",
    not_reached_peak: "нет",
    not_reached: "не достигнута",
    too_coarse: "шаг крупен",
    axis_x: "x, м",
    axis_y: "y, м",
    metre: "м",
    peak: "вершина",
    landing: "дальность",
  },
  en: {
    title: "The flight of a body thrown from the ground: the tables of drag-verlet and drag-compare",
    program: "Program",
    verlet: "the vacuum parabola and a Verlet integration under quadratic drag (two trajectories)",
    compare: "vacuum, the exact solution and a Verlet integration under linear drag, a Verlet integration under quadratic drag (four trajectories)",
    body: "The body and the air",
    drag: "Drag coefficient n, kg/m (kg/s for linear drag), by default the programs': n=",
    mass: "Mass of the body m, kg, by default the programs': m=",
    unreadable_drag: "Error: the drag coefficient could not be read. A number above zero written with a full stop is expected, for example 0.0057",
    not_positive_drag: "Error: the drag coefficient must be above zero",
    unreadable_mass: "Error: the mass could not be read. A number above zero written with a full stop is expected, for example 0.43",
    not_positive_mass: "Error: the mass must be above zero",
    compute: "Compute",
    stop: "Stop",
    share: "Link to this launch",
    reset_view: "Show all",
    plot_hint: "Mouse wheel: zoom in or out; drag: pan; double-click: show all.",
    figures: "The flight's figures (as drag-tables figures gives them)",
    size_exact: "The table: %1 rows, %2.",
    size_at_least: "The table: at least %1 rows, at least %2.",
    size_unknown: "The table's size is not known beforehand.",
    limit: "The page writes tables of up to %1.",
    too_large: "Error: the table would take %1, and the page writes tables of up to %2. Give a larger step",
    computing: "Computing…",
    stopped: "Stopped.",
    unkept: "Error: the browser could not keep the table. Compute it again",
    done: "Done in %1 s.",
    download: "Download the table %1 (%2)",
    figures_computing: "Computing the figures…",
    figures_none: "No figures: %1",
    too_short: "too few rows to read the step off the vacuum column (a launch at 0°, or one that does not rise)",
    not_parabola: "the vacuum column is not the parabola of a launch",
    launch_line: "step %1 s, launch %2 m/s at %3° (read off the vacuum column)",
    not_reached_peak: "not reached",
    not_reached: "not reached",
    too_coarse: "rows too coarse",
    axis_x: "x, m",
    axis_y: "y, m",
    metre: "m",
    peak: "peak",
    landing: "range",
  },
};

// The programs' values of the drag and the mass, as the fields show them.
const DEFAULT_DRAG = "0.00001", DEFAULT_MASS = "1";
const FIELDS = ["speed", "angle", "step", "drag", "mass"];
// In the address: ?program=verlet|compare&v=…&a=…&step=…&drag=…&mass=…
const ADDRESS_NAMES = { speed: "v", angle: "a", step: "step", drag: "drag", mass: "mass" };
// The table's trajectories as the plot draws them, in the columns' order.
const DRAWN = {
  verlet: ["vacuum", "quadratic-verlet"],
  compare: ["vacuum", "linear-exact", "quadratic-verlet", "linear-verlet"],
};
const COLOURS = {
  "vacuum": { color: "#444", dash: [6, 4] },
  "linear-exact": { color: "#1f5fbf" },
  "quadratic-verlet": { color: "#d62728" },
  "linear-verlet": { color: "#2a9d2a", dash: [2, 3] },
};

const $ = (id) => document.getElementById(id);
let language = "ru";
let worker = null, workerReady = false, running = false;
// The worker is busy from a run's start until its figures are read (or the
// run is refused): a new run then starts on a new worker, and nothing of
// the old one's is taken.
let workerBusy = false;
let pendingRun = null, checkId = 0, checkTimer = null;
// What is shown, kept to be shown again in the other language.
const fieldRefusals = {};
let sizeState = null, stateText = null, figuresState = null, lastTable = null, lastFigures = null;
// The launch last computed, which the address and the link name, whatever
// the fields say since; and whether the fields changed while a run went,
// so that their size is said once it ends.
let computedLaunch = null, fieldsChangedInRun = false;

const say = (name, ...fills) => {
  let text = PAGE_TEXTS[language][name];
  fills.forEach((f, i) => { text = text.replace("%" + (i + 1), f); });
  return text;
};
const programText = (name) => TEXTS.program[language][name];

// A refusal of the worker's (drag_table.cpp): field, message, then for a
// decimal comma the hint's name and its fill-ins, separated by tabs.
function refusalText(refusal) {
  const [field, name, hint, typed, point] = refusal.split("\t");
  if (field === "drag" || field === "mass") return say(name + "_" + field);
  let text = programText(name);
  if (hint) {
    let h = programText(hint);
    if (typed !== undefined) h = h.replace("<typed>", typed).replace("<point>", point);
    text += "; " + h;
  }
  return text;
}

function size(bytes) {
  const mb = bytes / (1024 * 1024);
  if (mb >= 1024) return `${(mb / 1024).toFixed(1)} ${programText("gigabytes")}`;
  return `${mb.toFixed(mb < 10 ? 2 : 1)} ${programText("megabytes")}`;
}

function launchOfFields() {
  const launch = { program: document.querySelector("input[name=program]:checked").value };
  for (const f of FIELDS) launch[f] = $(f).value;
  return launch;
}

function showRefusals() {
  for (const f of FIELDS) {
    const refusal = fieldRefusals[f];
    $("message-" + f).textContent = refusal ? refusalText(refusal) : "";
    $(f).setAttribute("aria-invalid", refusal ? "true" : "false");
  }
}

function showSize() {
  const p = $("size");
  p.classList.remove("over");
  if (!sizeState) {
    p.textContent = say("limit", size(LIMIT_BYTES));
    return;
  }
  const { rows, bytes, program } = sizeState;
  let text;
  if (!(rows > 0)) text = say("size_unknown");
  else if (program === "compare") text = say("size_exact", String(rows), size(bytes));
  else text = say("size_at_least", String(rows), size(bytes));
  p.textContent = text + " " + say("limit", size(LIMIT_BYTES));
  if (bytes > LIMIT_BYTES) {
    p.textContent = say("too_large", size(bytes), size(LIMIT_BYTES));
    p.classList.add("over");
  }
}

function showState() {
  $("state").textContent = stateText ? say(...stateText) : "";
}

function startWorker() {
  const source = URL.createObjectURL(new Blob([WORKER_SOURCE], { type: "text/javascript" }));
  worker = new Worker(source);
  workerReady = false;
  const own = worker;
  worker.onmessage = (e) => {
    if (own === worker) onWorker(e.data);
  };
}

function onWorker(m) {
  if (m.kind === "ready") {
    workerReady = true;
    if (pendingRun) {
      worker.postMessage({ kind: "run", launch: pendingRun, limit: LIMIT_BYTES });
      pendingRun = null;
    } else {
      check();
    }
  } else if (m.kind === "checked") {
    if (m.id !== checkId) return;
    for (const f of FIELDS) delete fieldRefusals[f];
    if (m.refusal) {
      fieldRefusals[m.refusal.split("\t")[0]] = m.refusal;
      sizeState = null;
    } else {
      sizeState = { rows: m.rows, bytes: m.bytes, program: launchOfFields().program };
    }
    showRefusals();
    showSize();
  } else if (m.kind === "progress") {
    const bar = $("progress");
    if (m.plannedRows > 0) bar.value = Math.min(m.rows / m.plannedRows, 1);
    else bar.removeAttribute("value");
    stateText = null;
    const share = m.plannedRows > 0 ? ` ${programText("rows_of")} ${m.plannedRows}` : "";
    $("state").textContent = `${programText("rows_written")} ${m.rows}${share}, ${size(m.bytes)}`;
  } else if (m.kind === "refused") {
    workerBusy = false;
    finishRun();
    if (m.refusal) fieldRefusals[m.refusal.split("\t")[0]] = m.refusal;
    if (m.tooLarge) sizeState = { rows: 0, bytes: m.tooLarge, program: "verlet" };
    showRefusals();
    showSize();
    stateText = m.unkept ? ["unkept"] : null;
    showState();
  } else if (m.kind === "table") {
    finishRun();
    showTable(m);
    stateText = ["done", m.seconds.toFixed(2)];
    showState();
    figuresState = ["figures_computing"];
    showFigures();
  } else if (m.kind === "figures") {
    workerBusy = false;
    lastFigures = m.figures;
    figuresState = null;
    showFigures();
    drawTable();
  }
}

function finishRun() {
  running = false;
  if (fieldsChangedInRun) {
    fieldsChangedInRun = false;
    scheduleCheck();
  }
  $("compute").disabled = false;
  $("stop").disabled = true;
  $("progress").hidden = true;
}

function check() {
  if (!workerReady || running) return;
  worker.postMessage({ kind: "check", id: ++checkId, launch: launchOfFields() });
}

function scheduleCheck() {
  if (running) fieldsChangedInRun = true;
  clearTimeout(checkTimer);
  checkTimer = setTimeout(check, 120);
}

function compute(launch) {
  if (workerBusy) {
    worker.terminate();
    workerBusy = false;
    startWorker();
  }
  running = true;
  workerBusy = true;
  ++checkId;  // what the fields said before no longer holds
  for (const f of FIELDS) delete fieldRefusals[f];
  showRefusals();
  if (lastTable) URL.revokeObjectURL(lastTable.url);
  lastTable = null;
  lastFigures = null;
  figuresState = null;
  $("download").hidden = true;
  $("compute").disabled = true;
  $("stop").disabled = false;
  const bar = $("progress");
  bar.hidden = false;
  bar.value = 0;
  stateText = ["computing"];
  showState();
  showFigures();
  plot.setSeries([]);
  $("legend").textContent = "";
  computedLaunch = launch;
  putInAddress(launch);
  // A worker still starting takes the run once it is ready.
  if (workerReady) worker.postMessage({ kind: "run", launch, limit: LIMIT_BYTES });
  else pendingRun = launch;
}

function stop() {
  if (!running) return;
  pendingRun = null;
  worker.terminate();
  workerBusy = false;
  finishRun();
  stateText = ["stopped"];
  showState();
  startWorker();
}

function showTable(m) {
  const link = $("download");
  const url = URL.createObjectURL(m.table);
  link.href = url;
  link.download = TEXTS.tableFileName;
  lastTable = { url, bytes: m.bytes, points: m.points, program: launchOfFields().program };
  link.hidden = false;
  showDownload();
  drawTable();
}

function showDownload() {
  if (lastTable) $("download").textContent = say("download", TEXTS.tableFileName, size(lastTable.bytes));
}

// The figures of the worker (table_figures.cpp): trajectory, figure,
// value, uncertainty, by tabs; or "problem" and its name.
function parsedFigures() {
  if (!lastFigures) return null;
  const lines = lastFigures.trim().split("\n").map((l) => l.split("\t"));
  if (lines.length && lines[0][0] === "problem") return { problem: lines[0][1] };
  const byTrajectory = new Map();
  for (const [t, figure, value, u] of lines) {
    if (!byTrajectory.has(t)) byTrajectory.set(t, {});
    byTrajectory.get(t)[figure] = { value, u };
  }
  return { byTrajectory };
}

const withUncertainty = (f) => (f.u === "-" ? f.value : `${f.value} ± ${f.u}`);

function drawTable() {
  if (!lastTable) return;
  const figures = parsedFigures();
  const kinds = DRAWN[lastTable.program];
  const series = lastTable.points.map((points, i) => {
    const kind = kinds[i];
    const marks = [];
    const f = figures && figures.byTrajectory && figures.byTrajectory.get(kind);
    if (f && f.peak_height.value !== "-" && f.peak_x.value !== "-")
      marks.push({ x: Number(f.peak_x.value), y: Number(f.peak_height.value), above: true,
                   text: `${say("peak")} ${withUncertainty(f.peak_height)} ${say("metre")}` });
    if (f && f.range.value !== "-")
      marks.push({ x: Number(f.range.value), y: 0, above: false,
                   text: `${say("landing")} ${withUncertainty(f.range)} ${say("metre")}` });
    return { points, marks, ...COLOURS[kind] };
  });
  const keepView = plot.series.length === series.length && plot.view;
  const view = plot.view;
  plot.setSeries(series);
  if (keepView) {
    plot.view = view;
    plot.draw();
  }
  const legend = $("legend");
  legend.textContent = "";
  kinds.forEach((kind) => {
    const item = document.createElement("li");
    const swatch = document.createElement("span");
    swatch.className = "swatch";
    swatch.style.background = COLOURS[kind].color;
    item.append(swatch, TEXTS.trajectories[kind][language]);
    legend.append(item);
  });
}

function showFigures() {
  const state = $("figures-state"), table = $("figures");
  table.textContent = "";
  state.textContent = figuresState ? say(...figuresState) : "";
  const figures = parsedFigures();
  if (!figures) return;
  if (figures.problem) {
    const why = PAGE_TEXTS[language][figures.problem] || figures.problem;
    state.textContent = say("figures_none", why);
    return;
  }
  const own = figures.byTrajectory.get("table");
  state.textContent = say("launch_line", withUncertainty(own.step), withUncertainty(own.launch_speed),
                          withUncertainty(own.launch_angle));
  const kinds = [...figures.byTrajectory.keys()].filter((k) => k !== "table");
  const head = table.insertRow();
  head.append(document.createElement("th"));
  for (const kind of kinds) {
    const th = document.createElement("th");
    th.textContent = TEXTS.trajectories[kind][language];
    head.append(th);
  }
  // Which cells have no figure, as the companion's report has them.
  const isTrue = (kind) => kind.endsWith("-true");
  for (const row of TEXTS.figures) {
    const tr = table.insertRow();
    const name = document.createElement("th");
    name.textContent = row[language];
    tr.append(name);
    for (const kind of kinds) {
      const cell = tr.insertCell();
      const f = figures.byTrajectory.get(kind)[row.word];
      if ((row.dragOnly && kind === "vacuum") ||
          (isTrue(kind) && (row.word === "range_added" || row.word === "peak_added")))
        cell.textContent = "-";
      else if (f.value === "too-coarse") cell.textContent = say("too_coarse");
      else if (f.value === "-")
        cell.textContent = row.word.startsWith("peak_") && !row.word.includes("lost") &&
                           !row.word.includes("added") ? say("not_reached_peak") : say("not_reached");
      else cell.textContent = withUncertainty(f);
    }
  }
}

function addressOf(launch) {
  const p = new URLSearchParams();
  p.set("program", launch.program);
  for (const f of ["speed", "angle", "step"]) p.set(ADDRESS_NAMES[f], launch[f]);
  if (launch.drag !== DEFAULT_DRAG) p.set("drag", launch.drag);
  if (launch.mass !== DEFAULT_MASS) p.set("mass", launch.mass);
  if (language !== "ru") p.set("lang", language);
  return "?" + p.toString();
}

function putInAddress(launch) {
  const address = addressOf(launch);
  const share = $("share");
  share.href = address;
  share.hidden = false;
  try {
    history.replaceState(null, "", address);
  } catch (e) {
    // A page opened from a file may not change its address in some
    // browsers: the link says it all the same.
  }
}

function setLanguage(l) {
  language = l;
  document.documentElement.lang = l;
  for (const e of document.querySelectorAll("[data-text]")) e.textContent = say(e.dataset.text);
  for (const e of document.querySelectorAll("[data-program-text]"))
    e.textContent = programText(e.dataset.programText);
  document.title = say("title");
  $("lang-ru").setAttribute("aria-pressed", String(l === "ru"));
  $("lang-en").setAttribute("aria-pressed", String(l === "en"));
  plot.setLabels({ x: say("axis_x"), y: say("axis_y"), unit: say("metre") });
  showRefusals();
  showSize();
  showState();
  showDownload();
  showFigures();
  drawTable();
  if (computedLaunch) putInAddress(computedLaunch);
}

const plot = new TrajectoryPlot($("plot"), $("pointer"));

function start() {
  const p = new URLSearchParams(location.search);
  const program = p.get("program");
  if (program === "verlet" || program === "compare")
    document.querySelector(`input[name=program][value=${program}]`).checked = true;
  for (const f of FIELDS) if (p.has(ADDRESS_NAMES[f])) $(f).value = p.get(ADDRESS_NAMES[f]);
  setLanguage(p.get("lang") === "en" ? "en" : "ru");
  $("lang-ru").addEventListener("click", () => setLanguage("ru"));
  $("lang-en").addEventListener("click", () => setLanguage("en"));
  $("launch").addEventListener("input", scheduleCheck);
  $("launch").addEventListener("submit", (e) => {
    e.preventDefault();
    if (!running) compute(launchOfFields());
  });
  $("stop").addEventListener("click", stop);
  $("reset-view").addEventListener("click", () => plot.resetView());
  startWorker();
  // A launch in the address is computed as the page opens.
  if (p.has("v") && p.has("a") && p.has("step")) compute(launchOfFields());
}

start();
