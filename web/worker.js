// The worker's side of the page: checks a launch, computes its table with
// the programs' own runs (drag_table.cpp), holds it as a Blob of pieces,
// keeps its trajectories for drawing, and reads the companion's figures of
// it. Messages from the page: {kind: "check" | "run", launch, limit}. To
// the page: "ready", "checked", "progress", "table", "refused", "figures".
// A run is stopped by ending the worker: the page starts another.

// The table's text is handed over in pieces of about this size, and the
// pieces put together into Blobs of about BLOB_BYTES, so that the worker
// holds little of the table in its own memory however long it is: a
// browser keeps a large Blob's bytes apart, on disk where need be.
const PIECE_BYTES = 1 << 20;
const BLOB_BYTES = 64 << 20;
// Progress at most this often, in ms.
const PROGRESS_EVERY = 100;

// Inside a block of its own: the module's names are global.
{
let check, run, refusal, bytesOf, trajectories, pointsOf, figuresOf;

self.moduleReady = () => {
  const text = ["string", "string", "string", "string", "string", "string"];
  check = Module.cwrap("drag_table_check", "number", text);
  run = Module.cwrap("drag_table_run", "number", text.concat(["number"]));
  refusal = () => Module.UTF8ToString(Module._drag_table_refusal());
  bytesOf = () => Module._drag_table_bytes();
  trajectories = () => Module._drag_table_trajectories();
  pointsOf = (t) => {
    const at = Module._drag_table_points(t) / 8;
    return Module.HEAPF64.slice(at, at + 2 * Module._drag_table_point_count());
  };
  figuresOf = Module.cwrap("drag_table_figures", "string", ["string", "number", "number"]);
  self.postMessage({ kind: "ready" });
};

// A Blob of the pieces that the browser has stored and can read back, or
// null. A browser just started may not yet have the room on disk that it
// keeps large Blobs in, and the Blob it makes then cannot be read (Chromium
// 156 does that for a second or two): its last byte is read to know, and
// the Blob made again a second later, a few times, before the table is given up.
function keptBlob(pieces) {
  for (let attempt = 0; attempt < 5; ++attempt) {
    const blob = new Blob(pieces);
    try {
      new FileReaderSync().readAsArrayBuffer(blob.slice(blob.size - 1));
      return blob;
    } catch (e) {
      // Made again after a second (the worker has nothing else to do).
      const until = performance.now() + 1000;
      while (performance.now() < until);
    }
  }
  return null;
}

function argumentsOf(launch) {
  return [launch.program, launch.speed, launch.angle, launch.step, launch.drag, launch.mass];
}

function checked(launch) {
  const rows = check(...argumentsOf(launch));
  return rows < 0 ? { refusal: refusal() } : { rows, bytes: bytesOf() };
}

function compute(launch, limit) {
  const started = performance.now();
  const plan = checked(launch);
  if (plan.refusal) return self.postMessage({ kind: "refused", refusal: plan.refusal });
  if (plan.bytes > limit) return self.postMessage({ kind: "refused", tooLarge: plan.bytes });
  let pieces = [], piecesBytes = 0, bytes = 0, lastProgress = 0;
  const blobs = [];
  Module.onPiece = (piece, rows) => {
    pieces.push(piece.slice());
    piecesBytes += piece.length;
    bytes += piece.length;
    if (piecesBytes >= BLOB_BYTES) {
      const blob = keptBlob(pieces);
      if (!blob) return false;
      blobs.push(blob);
      pieces = [];
      piecesBytes = 0;
    }
    const now = performance.now();
    if (now - lastProgress >= PROGRESS_EVERY) {
      lastProgress = now;
      self.postMessage({ kind: "progress", rows, bytes, plannedRows: plan.rows });
    }
    return bytes <= limit;
  };
  const status = run(...argumentsOf(launch), PIECE_BYTES);
  const last = status === 0 ? keptBlob(pieces) : null;
  if (status === 1 || (status === 0 && !last)) {
    if (bytes > limit) return self.postMessage({ kind: "refused", tooLarge: bytes });
    return self.postMessage({ kind: "refused", unkept: true });
  }
  if (status !== 0) return self.postMessage({ kind: "refused", refusal: refusal() });
  blobs.push(last);
  pieces = [];
  const table = new Blob(blobs, { type: "text/plain" });
  const points = [];
  for (let t = 0; t < trajectories(); ++t) points.push(pointsOf(t));
  const seconds = (performance.now() - started) / 1000;
  self.postMessage({ kind: "table", table, bytes, points, seconds },
                   points.map((p) => p.buffer));

  // The companion's figures, read off the finished table where it is.
  const folder = "/table";
  Module.FS.mkdir(folder);
  Module.FS.mount(Module.WORKERFS, { blobs: [{ name: "Zapis.txt", data: table }] }, folder);
  const drag = launch.drag === "" ? 0 : Number(launch.drag);
  const mass = launch.mass === "" ? 0 : Number(launch.mass);
  const figures = figuresOf(folder + "/Zapis.txt", drag, mass);
  Module.FS.unmount(folder);
  Module.FS.rmdir(folder);
  self.postMessage({ kind: "figures", figures });
}

self.onmessage = (event) => {
  const m = event.data;
  if (m.kind === "check") self.postMessage({ kind: "checked", id: m.id, ...checked(m.launch) });
  if (m.kind === "run") compute(m.launch, m.limit);
};
}
