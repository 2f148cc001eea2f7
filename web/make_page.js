// Puts the page together: one file, drag-tables.html, that works opened
// from a folder or a USB stick (file://) with no network. The WebAssembly
// module (drag-table-worker.js, the module inside it) and the worker's
// code go into the page as the text of a script the page starts as a Web
// Worker from a Blob; the texts are the programs' own, read out of their
// sources here rather than copied by hand:
//
//   - shared/console/messages.h: the Russian of the prompts and refusals,
//     C literals of code page 1251 bytes, decoded to Unicode;
//   - shared/console/messages_english.h: their English;
//   - the table's file name, from shared/program/table_file_name.h (or
//     messages.h where that header is not);
//   - drag-tables/figures_command.cpp: the names of the companion's
//     figures and trajectories, in both languages.
//
//   node make_page.js SOURCE_DIR WORKER_MODULE_JS OUTPUT_HTML
"use strict";
const fs = require("fs");
const path = require("path");

const [sourceDir, moduleFile, output] = process.argv.slice(2);
if (!output) {
  process.stderr.write("usage: node make_page.js SOURCE_DIR WORKER_MODULE_JS OUTPUT_HTML\n");
  process.exit(2);
}
const read = (file) => fs.readFileSync(path.join(sourceDir, file), "utf8");
function fail(why) {
  process.stderr.write(`make_page.js: ${why}\n`);
  process.exit(1);
}

// A C string literal's bytes: escapes \xHH (as many hex digits as follow),
// octal, and the single-character ones.
function literalBytes(body) {
  const bytes = [];
  for (let i = 0; i < body.length; ++i) {
    const c = body[i];
    if (c !== "\\") {
      const code = c.codePointAt(0);
      if (code > 0x7f) fail(`a literal holds a character beyond ASCII: ${c}`);
      bytes.push(code);
      continue;
    }
    const e = body[++i];
    if (e === "x") {
      let hex = "";
      while (i + 1 < body.length && /[0-9A-Fa-f]/.test(body[i + 1])) hex += body[++i];
      bytes.push(parseInt(hex, 16));
    } else if (/[0-7]/.test(e)) {
      let oct = e;
      while (oct.length < 3 && /[0-7]/.test(body[i + 1])) oct += body[++i];
      bytes.push(parseInt(oct, 8));
    } else {
      const simple = { n: 10, t: 9, r: 13, '"': 34, "\\": 92, "'": 39, "?": 63 };
      if (!(e in simple)) fail(`unknown escape \\${e}`);
      bytes.push(simple[e]);
    }
  }
  return Buffer.from(bytes);
}

// Every `inline constexpr char name[] = "..." "...";` of a messages
// header, by name (those of namespace reason as reason.name), decoded
// from `encoding`.
function messagesOf(file, encoding) {
  const text = read(file);
  const decoder = new TextDecoder(encoding, { fatal: true });
  const found = {};
  const declaration = /inline constexpr char (\w+)\[\]\s*=\s*((?:"(?:[^"\\]|\\.)*"\s*)+);/g;
  // Where namespace reason opens and closes, to name its texts apart.
  const reasons = [];
  const open = /namespace reason \{/g;
  for (let m; (m = open.exec(text));) {
    const close = text.indexOf("}  // namespace reason", m.index);
    reasons.push([m.index, close]);
  }
  for (let m; (m = declaration.exec(text));) {
    const pieces = [...m[2].matchAll(/"((?:[^"\\]|\\.)*)"/g)].map((p) => p[1]);
    // Adjacent literals are one string: join their bytes, not their
    // escapes (a \x escape ends at its literal's end).
    const bytes = Buffer.concat(pieces.map(literalBytes));
    const inReason = reasons.some(([a, b]) => m.index > a && m.index < b);
    found[(inReason ? "reason." : "") + m[1]] = decoder.decode(bytes);
  }
  return found;
}

const russian = messagesOf("shared/console/messages.h", "windows-1251");
const english = messagesOf("shared/console/messages_english.h", "utf-8");
// What the page shows of them; each must be in both.
const shown = ["ask_speed", "ask_angle", "ask_step", "unreadable_speed", "unreadable_angle",
  "unreadable_step", "ended_before_speed", "ended_before_angle", "ended_before_step",
  "decimal_comma_hint", "no_break_space_hint", "byte_order_mark_hint", "zero_step", "never_ends",
  "too_many_rows", "speed_not_finite", "step_not_finite", "megabytes", "gigabytes", "size_at_least",
  "rows_written", "rows_of"];
const programTexts = { ru: {}, en: {} };
for (const name of shown) {
  if (!(name in russian)) fail(`no ${name} in messages.h`);
  if (!(name in english)) fail(`no ${name} in messages_english.h`);
  programTexts.ru[name] = russian[name];
  programTexts.en[name] = english[name];
}
// The table's file name: in shared/program/table_file_name.h where that
// header is, in messages.h before.
const fileNameHeader = "shared/program/table_file_name.h";
const tableFileName = fs.existsSync(path.join(sourceDir, fileNameHeader))
  ? messagesOf(fileNameHeader, "windows-1251").table_file_name
  : russian.table_file_name;
if (!tableFileName) fail(`no table_file_name in ${fileNameHeader} or messages.h`);

// The companion's names of its figures and trajectories, from the table of
// its report (figures_command.cpp): {{"english", "russian"}, "word", ...}
// and trajectory_name()'s cases.
const command = read("drag-tables/figures_command.cpp");
const figureNames = [];
for (const m of command.matchAll(
    /\{\{"((?:[^"\\]|\\.)*)",\s*"((?:[^"\\]|\\.)*)"\},\s*"(\w+)",\s*&trajectory_figures::\w+,\s*(true|false)\}/g))
  figureNames.push({ word: m[3], en: m[1], ru: m[2], dragOnly: m[4] === "true" });
const trajectoryNames = {};
for (const m of command.matchAll(
    /case trajectory_kind::(\w+):\s*return \{"((?:[^"\\]|\\.)*)",\s*"((?:[^"\\]|\\.)*)"\};/g))
  trajectoryNames[m[1].replace(/_/g, "-")] = { en: m[2], ru: m[3] };
if (figureNames.length !== 13) fail(`found ${figureNames.length} figures in figures_command.cpp, not 13`);
if (Object.keys(trajectoryNames).length !== 6)
  fail(`found ${Object.keys(trajectoryNames).length} trajectories in figures_command.cpp, not 6`);

const texts = {
  program: programTexts,
  figures: figureNames,
  trajectories: trajectoryNames,
  tableFileName: tableFileName,
};

// A script's text inside the page: no "</script" can end it early, and no
// "<!--" can put the parser in its escaped state. Used on the text of a
// string literal (where "\/" and "\!" are "/" and "!") and on the page's
// own scripts, which hold neither.
const asScriptText = (js) => js.replace(/<\/(script)/gi, "<\\/$1").replace(/<!--/g, "<\\!--");

const moduleText = fs.readFileSync(moduleFile, "utf8");
const workerSource = read("web/worker_head.js") + "\n" + moduleText + "\n" + read("web/worker.js");
const page = read("web/page.html")
  .replace("/*STYLE*/", () => read("web/page.css"))
  .replace("/*TEXTS*/", () => "const TEXTS = " + JSON.stringify(texts) + ";")
  .replace("/*WORKER*/", () => "const WORKER_SOURCE = " + asScriptText(JSON.stringify(workerSource)) + ";")
  .replace("/*PLOT*/", () => asScriptText(read("web/plot.js")))
  .replace("/*PAGE*/", () => asScriptText(read("web/page.js")));
fs.writeFileSync(output, page);
