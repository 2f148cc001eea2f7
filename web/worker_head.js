// The page's Web Worker, started from the page's own text (there is no
// file a page opened from file:// may start a worker from): this, then the
// WebAssembly module (drag-table-worker.js, the module inside it), then
// worker.js. The module takes the Module set up here.
"use strict";
var Module = {
  onRuntimeInitialized() {
    self.moduleReady();
  },
};
