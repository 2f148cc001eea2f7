// drag-table.js as a command under Node:
//
//   node drag-table.js verlet|compare Vo ANGLE STEP
//
// writes that program's table for the launch to standard output, byte for
// byte the Linux program's Zapis.txt. Status 0 when the table is complete,
// 1 when it was refused (the field to blame and the name of the message in
// shared/console/messages.h on standard error; a run refused after its
// first rows leaves them written), 2 for a wrong
// command line. Elsewhere (a page's Web Worker) this does nothing: the
// page sets Module.onPiece and calls drag_table_run itself.
if (typeof process === "object" && typeof require === "function" && require.main === module) {
  const fs = require("fs");
  const args = process.argv.slice(2);
  if (args.length !== 4 || (args[0] !== "verlet" && args[0] !== "compare")) {
    process.stderr.write("usage: node drag-table.js verlet|compare Vo ANGLE STEP\n");
    process.exitCode = 2;
  } else {
    Module["onPiece"] = (bytes) => {
      for (let written = 0; written < bytes.length;)
        written += fs.writeSync(1, bytes, written, bytes.length - written);
      return true;
    };
    Module["onRuntimeInitialized"] = () => {
      const run = Module["cwrap"]("drag_table_run", "number",
                                  ["string", "string", "string", "string", "string", "string",
                                   "number"]);
      const status = run(args[0], args[1], args[2], args[3], "", "", 1 << 20);
      if (status !== 0) {
        // The field to blame and the name of the message (messages.h).
        const why = Module["UTF8ToString"](Module["_drag_table_refusal"]()).split("\t");
        process.stderr.write("drag-table.js: refused: " + why.join(" ") + "\n");
        process.exitCode = 1;
      }
    };
  }
}
