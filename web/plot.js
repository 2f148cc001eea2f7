// The trajectories drawn on a canvas of the page's own: each a polyline of
// the points the worker kept of its rows (the lowest and highest of every
// few rows, drawn_trajectory.h), with its peak and landing marked. The
// wheel zooms about the pointer, a drag pans, a double-click (or the
// reset button) shows everything again; the pointer's coordinates are
// shown as it moves.
class TrajectoryPlot {
  constructor(canvas, pointerText) {
    this.canvas = canvas;
    this.pointerText = pointerText;
    this.series = [];
    this.view = null;
    this.labels = { x: "x", y: "y", unit: "" };
    this.drag = null;
    canvas.addEventListener("wheel", (e) => this.onWheel(e), { passive: false });
    canvas.addEventListener("pointerdown", (e) => this.onDown(e));
    canvas.addEventListener("pointermove", (e) => this.onMove(e));
    canvas.addEventListener("pointerup", (e) => this.onUp(e));
    canvas.addEventListener("pointerleave", () => { this.pointerText.textContent = ""; });
    canvas.addEventListener("dblclick", () => this.resetView());
    new ResizeObserver(() => this.draw()).observe(canvas);
  }

  // series: [{color, points (x, y, x, y, ...), marks: [{x, y, text}]}]
  setSeries(series) {
    this.series = series;
    this.resetView();
  }

  setLabels(labels) {
    this.labels = labels;
    this.draw();
  }

  bounds() {
    let x0 = Infinity, x1 = -Infinity, y0 = Infinity, y1 = -Infinity;
    for (const s of this.series)
      for (let i = 0; i + 1 < s.points.length; i += 2) {
        const x = s.points[i], y = s.points[i + 1];
        if (!Number.isFinite(x) || !Number.isFinite(y)) continue;
        if (x < x0) x0 = x;
        if (x > x1) x1 = x;
        if (y < y0) y0 = y;
        if (y > y1) y1 = y;
      }
    if (!(x0 <= x1)) return { x0: 0, x1: 1, y0: 0, y1: 1 };
    const pad = (a, b) => {
      const d = b - a || Math.abs(a) || 1;
      return [a - 0.04 * d, b + 0.04 * d];
    };
    const [px0, px1] = pad(x0, x1), [py0, py1] = pad(y0, y1);
    return { x0: px0, x1: px1, y0: py0, y1: py1 };
  }

  resetView() {
    this.view = this.bounds();
    this.draw();
  }

  // The plotting rectangle in CSS pixels.
  frame() {
    const w = this.canvas.clientWidth, h = this.canvas.clientHeight;
    return { left: 70, top: 12, right: w - 16, bottom: h - 44, width: w, height: h };
  }

  toPixel(f, x, y) {
    const v = this.view;
    return [f.left + (x - v.x0) / (v.x1 - v.x0) * (f.right - f.left),
            f.bottom - (y - v.y0) / (v.y1 - v.y0) * (f.bottom - f.top)];
  }

  toData(f, px, py) {
    const v = this.view;
    return [v.x0 + (px - f.left) / (f.right - f.left) * (v.x1 - v.x0),
            v.y0 + (f.bottom - py) / (f.bottom - f.top) * (v.y1 - v.y0)];
  }

  draw() {
    const c = this.canvas, ratio = window.devicePixelRatio || 1;
    const f = this.frame();
    if (f.width === 0 || !this.view) return;
    c.width = Math.round(f.width * ratio);
    c.height = Math.round(f.height * ratio);
    const g = c.getContext("2d");
    g.setTransform(ratio, 0, 0, ratio, 0, 0);
    g.fillStyle = "#fff";
    g.fillRect(0, 0, f.width, f.height);
    this.drawAxes(g, f);
    g.save();
    g.beginPath();
    g.rect(f.left, f.top, f.right - f.left, f.bottom - f.top);
    g.clip();
    for (const s of this.series) {
      g.strokeStyle = s.color;
      g.lineWidth = s.width || 1.5;
      g.setLineDash(s.dash || []);
      g.beginPath();
      for (let i = 0; i + 1 < s.points.length; i += 2) {
        const [px, py] = this.toPixel(f, s.points[i], s.points[i + 1]);
        if (i === 0) g.moveTo(px, py);
        else g.lineTo(px, py);
      }
      g.stroke();
    }
    g.setLineDash([]);
    g.restore();
    this.drawMarks(g, f);
  }

  // Each mark a dot, its label beside it on a white box, moved away from
  // the labels already placed (a peak's further down, into the empty
  // inside of the flights; a landing's further up) and kept in the frame.
  drawMarks(g, f) {
    g.font = "12px sans-serif";
    g.textBaseline = "middle";
    g.textAlign = "left";
    const placed = [];
    const overlaps = (r) => placed.some((q) => r.x < q.x + q.w && q.x < r.x + r.w &&
                                               r.y < q.y + q.h && q.y < r.y + r.h);
    for (const s of this.series)
      for (const m of s.marks || []) {
        const [px, py] = this.toPixel(f, m.x, m.y);
        if (px < f.left || px > f.right || py < f.top || py > f.bottom) continue;
        g.fillStyle = s.color;
        g.beginPath();
        g.arc(px, py, 4, 0, 2 * Math.PI);
        g.fill();
        const w = g.measureText(m.text).width + 6, h = 15;
        const r = { x: px + 8, y: m.above ? py + 4 : py - h - 4, w, h };
        if (r.x + w > f.right) r.x = px - 8 - w;
        r.x = Math.max(f.left + 1, r.x);
        r.y = Math.min(Math.max(r.y, f.top + 1), f.bottom - h - 1);
        for (let tries = 0; overlaps(r) && tries < 40; ++tries) r.y += m.above ? h : -h;
        placed.push(r);
        g.fillStyle = "rgba(255, 255, 255, 0.85)";
        g.fillRect(r.x, r.y, r.w, r.h);
        g.fillStyle = s.color;
        g.fillText(m.text, r.x + 3, r.y + h / 2);
      }
  }

  drawAxes(g, f) {
    const v = this.view;
    g.strokeStyle = "#999";
    g.lineWidth = 1;
    g.strokeRect(f.left, f.top, f.right - f.left, f.bottom - f.top);
    g.fillStyle = "#333";
    g.font = "12px sans-serif";
    const ticks = (a, b, count) => {
      const raw = (b - a) / count;
      const power = Math.pow(10, Math.floor(Math.log10(raw)));
      const step = [1, 2, 5, 10].map((m) => m * power).find((s) => s >= raw) || 10 * power;
      const first = Math.ceil(a / step) * step;
      const decimals = Math.max(0, -Math.floor(Math.log10(step)));
      const out = [];
      for (let t = first; t <= b + step * 1e-9; t += step)
        out.push([t, (Math.abs(t) < step * 1e-9 ? 0 : t).toFixed(Math.min(decimals, 20))]);
      return out;
    };
    g.textAlign = "center";
    g.textBaseline = "top";
    for (const [t, text] of ticks(v.x0, v.x1, Math.max(2, (f.right - f.left) / 90))) {
      const [px] = this.toPixel(f, t, v.y0);
      g.strokeStyle = "#eee";
      g.beginPath(); g.moveTo(px, f.top); g.lineTo(px, f.bottom); g.stroke();
      g.fillText(text, px, f.bottom + 4);
    }
    g.textAlign = "right";
    g.textBaseline = "middle";
    for (const [t, text] of ticks(v.y0, v.y1, Math.max(2, (f.bottom - f.top) / 50))) {
      const [, py] = this.toPixel(f, v.x0, t);
      g.strokeStyle = "#eee";
      g.beginPath(); g.moveTo(f.left, py); g.lineTo(f.right, py); g.stroke();
      g.fillText(text, f.left - 5, py);
    }
    // The launch height, where the flights end.
    if (v.y0 < 0 && v.y1 > 0) {
      const [, py] = this.toPixel(f, v.x0, 0);
      g.strokeStyle = "#bbb";
      g.beginPath(); g.moveTo(f.left, py); g.lineTo(f.right, py); g.stroke();
    }
    g.textAlign = "center";
    g.textBaseline = "bottom";
    g.fillText(this.labels.x, (f.left + f.right) / 2, f.height - 2);
    g.save();
    g.translate(14, (f.top + f.bottom) / 2);
    g.rotate(-Math.PI / 2);
    g.textBaseline = "middle";
    g.fillText(this.labels.y, 0, 0);
    g.restore();
  }

  position(e) {
    const r = this.canvas.getBoundingClientRect();
    return [e.clientX - r.left, e.clientY - r.top];
  }

  onWheel(e) {
    if (!this.view) return;
    e.preventDefault();
    const f = this.frame();
    const [px, py] = this.position(e);
    const [x, y] = this.toData(f, px, py);
    const k = Math.pow(1.0015, e.deltaY);
    const v = this.view;
    this.view = { x0: x + (v.x0 - x) * k, x1: x + (v.x1 - x) * k,
                  y0: y + (v.y0 - y) * k, y1: y + (v.y1 - y) * k };
    this.draw();
    this.showPointer(px, py);
  }

  onDown(e) {
    if (!this.view) return;
    this.canvas.setPointerCapture(e.pointerId);
    this.drag = { at: this.position(e), view: { ...this.view } };
    this.canvas.classList.add("dragging");
  }

  onMove(e) {
    const [px, py] = this.position(e);
    if (this.drag) {
      const f = this.frame(), d = this.drag.view;
      const dx = (px - this.drag.at[0]) / (f.right - f.left) * (d.x1 - d.x0);
      const dy = (py - this.drag.at[1]) / (f.bottom - f.top) * (d.y1 - d.y0);
      this.view = { x0: d.x0 - dx, x1: d.x1 - dx, y0: d.y0 + dy, y1: d.y1 + dy };
      this.draw();
    }
    this.showPointer(px, py);
  }

  onUp(e) {
    if (this.drag) this.canvas.releasePointerCapture(e.pointerId);
    this.drag = null;
    this.canvas.classList.remove("dragging");
  }

  showPointer(px, py) {
    if (!this.view) return;
    const f = this.frame();
    if (px < f.left || px > f.right || py < f.top || py > f.bottom) {
      this.pointerText.textContent = "";
      return;
    }
    const [x, y] = this.toData(f, px, py);
    // As many digits as a pixel tells apart.
    const digits = (span, pixels) =>
      Math.max(0, Math.min(15, Math.ceil(-Math.log10(span / pixels)) + 1));
    const v = this.view;
    this.pointerText.textContent =
      `x = ${x.toFixed(digits(v.x1 - v.x0, f.right - f.left))} ${this.labels.unit}, ` +
      `y = ${y.toFixed(digits(v.y1 - v.y0, f.bottom - f.top))} ${this.labels.unit}`;
  }
}
