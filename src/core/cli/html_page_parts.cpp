#include "cli/html_page_parts.h"

namespace dk {

const std::string_view kHtmlPageStyle = R"css(
body { font-family: system-ui, sans-serif; margin: 1.5em; color: #111; background: #fff; }
h1 { font-size: 1.4em; margin: 0 0 0.2em 0; }
#counts { margin: 0 0 1em 0; color: #444; }
#search { margin: 0 0 1em 0; }
#search input { font: inherit; width: 24em; padding: 0.2em 0.4em; }
#shown { margin-left: 1em; color: #444; }
#problem { margin-left: 1em; color: #a00; }
table { border-collapse: collapse; }
th, td { padding: 0.15em 0.6em; text-align: left; vertical-align: top; white-space: pre; }
thead th { position: sticky; top: 0; background: #dde; border-bottom: 1px solid #889; }
tr.d th, tr.d td { background: #eef; border-top: 1px solid #889; font-weight: bold; }
tr.d .sum { font-weight: normal; color: #444; margin-left: 1em; }
td.n, td.x, td.z, td.t, td.h, tr.d th { font-family: ui-monospace, "DejaVu Sans Mono", monospace; }
td.z { text-align: right; }
tr.marked td { text-decoration: line-through; color: #777; }
tr.d .src { display: block; white-space: normal; font-weight: normal; font-size: 0.85em; color: #444; }
td.z.cut { color: #a50; }
td.g, th.g { font-family: ui-monospace, "DejaVu Sans Mono", monospace; font-size: 0.85em; }
#nodigests:checked ~ #catalog .g { display: none; }
tr.t > td { padding: 0 0 0 1.5em; }
tr.t summary { cursor: pointer; font-family: ui-monospace, "DejaVu Sans Mono", monospace; color: #335; }
)css";

// The search: a name pattern as find matches names, over the 8.3 and long
// names of the entries at any depth; or words that must all stand in one
// of the four user fields. Upper case for a-z only.
const std::string_view kHtmlPageScript = R"js(
(function () {
  "use strict";
  var form = document.getElementById("search");
  var box = document.getElementById("q");
  var shown = document.getElementById("shown");
  var problem = document.getElementById("problem");
  var groups = document.querySelectorAll("#catalog > tbody");

  function upper(s) { return s.replace(/[a-z]/g, function (c) { return c.toUpperCase(); }); }

  // A pattern as a modern DIR matches names (as find does): "*" any run of
  // characters, "?" one, or none at the end or before a dot; without regard
  // to case. Its regular expressions, or a string starting with "!" saying
  // what is wrong.
  function glob(p) {
    var out = "";
    for (var i = 0; i < p.length; i++) {
      var c = p.charAt(i), next = p.charAt(i + 1);
      if (c === "*") out += ".*";
      else if (c === "?") out += (next === "" || next === "." || next === "?") ? "[^.]?" : ".";
      else out += c.replace(/[\\^$.|+()\[\]{}]/g, "\\$&");
    }
    return new RegExp("^" + out + "$", "i");
  }

  function pattern(text) {
    for (var i = 0; i < text.length; i++) {
      var code = text.charCodeAt(i);
      if (code < 32 || code === 127 || text.charAt(i) === "/" || text.charAt(i) === "\\")
        return "!a name pattern cannot hold '" + text.charAt(i) + "'";
    }
    var all = text === "*" || text === "*.*";
    var dotStar = text.length > 2 && text.substring(text.length - 2) === ".*";
    return {all: all, whole: glob(text), bare: dotStar ? glob(text.substring(0, text.length - 2)) : null,
            dot: text.indexOf(".") >= 0};
  }

  // Whether the entry whose 11 name bytes are `entry` matches: NAME.EXT, or
  // its base alone for a pattern without a dot.
  function nameMatches(pat, entry) {
    if (!entry || entry.length < 11) return false;
    if (pat.all) return true;
    var base = entry.substring(0, 8).replace(/ +$/, ""), ext = entry.substring(8, 11).replace(/ +$/, "");
    if (ext === "...") ext = "";
    var name = ext === "" ? base : base + "." + ext;
    if (pat.whole.test(name)) return true;
    if (pat.bare && ext === "" && pat.bare.test(name)) return true;
    return !pat.dot && ext !== "" && pat.whole.test(base);
  }

  // Whether a name (NAME.EXT or a long name) matches the whole pattern.
  function wholeMatches(pat, name) {
    return pat.whole.test(name) || (pat.bare !== null && name.indexOf(".") < 0 && pat.bare.test(name));
  }

  // Whether an entry of a diskette's tree matches by its long name or its
  // 8.3 name (or, for a pattern without a dot, the 8.3 name's base).
  function treeNameMatches(pat, shortName, longName) {
    if (pat.all) return true;
    if (longName && wholeMatches(pat, longName)) return true;
    if (wholeMatches(pat, shortName)) return true;
    var dot = shortName.indexOf(".");
    return !pat.dot && dot >= 0 && wholeMatches(pat, shortName.substring(0, dot));
  }

  function fieldsHold(row, words) {
    var fields = [];
    var cells = row.querySelectorAll(":scope > td.c, :scope > td.s, :scope > td.p, :scope > td.o");
    for (var i = 0; i < cells.length; i++) fields.push(upper(cells[i].textContent));
    return words.every(function (w) {
      return fields.some(function (f) { return f.indexOf(w) >= 0; });
    });
  }

  function rowMatches(row, t, fcb, words) {
    if (t === "") return true;
    if (!fcb) return fieldsHold(row, words);
    var shortName = row.getAttribute("data-n");
    if (shortName !== null) return treeNameMatches(fcb, shortName, row.getAttribute("data-l"));
    return nameMatches(fcb, row.getAttribute("data-e"));
  }

  // The rows of one table body; a directory's folder (the row after its
  // own) is searched in turn, opened while it holds a match, and keeps its
  // directory's row shown. Counts the entries seen and shown; whether any matched.
  function search(rows, t, fcb, words, count) {
    var any = false, last = null;
    for (var r = 0; r < rows.length; r++) {
      var row = rows[r];
      if (row.classList.contains("d")) continue;
      if (row.classList.contains("t")) {
        var folder = row.querySelector("details");
        var inner = folder.querySelector("table").tBodies[0];
        var inside = inner ? search(inner.rows, t, fcb, words, count) : false;
        folder.open = t !== "" && inside;
        row.hidden = !(t === "" || inside);
        if (inside && last) last.hidden = false;
        any = any || inside;
        continue;
      }
      var match = rowMatches(row, t, fcb, words);
      row.hidden = !match;
      last = row;
      count.files++;
      if (match) { count.showing++; any = true; }
    }
    return any;
  }

  function apply(text) {
    var t = text.replace(/^[ \t]+|[ \t]+$/g, "");
    var fcb = null, words = null;
    problem.textContent = "";
    if (t !== "" && /[*?.]/.test(t) && !/[ \t]/.test(t)) {
      fcb = pattern(t);
      if (typeof fcb === "string") { problem.textContent = fcb.substring(1); fcb = null; t = ""; }
    } else if (t !== "") {
      words = t.split(/[ \t]+/).map(upper);
    }
    var count = {files: 0, showing: 0};
    for (var g = 0; g < groups.length; g++) {
      var rows = groups[g].rows, head = null;
      for (var r = 0; r < rows.length && head === null; r++)
        if (rows[r].classList.contains("d")) head = rows[r];
      var any = search(rows, t, fcb, words, count);
      if (head) head.hidden = !(t === "" || any || (words !== null && fieldsHold(head, words)));
    }
    var files = count.files, showing = count.showing;
    shown.textContent = showing + " of " + files + (files === 1 ? " file shown" : " files shown");
  }

  function fromFragment() {
    var h = location.hash;
    if (h.indexOf("#q=") !== 0) return "";
    try { return decodeURIComponent(h.substring(3)); } catch (e) { return h.substring(3); }
  }

  function remember(text) {
    var target = text === "" ? location.pathname + location.search : "#q=" + encodeURIComponent(text);
    try { history.replaceState(null, "", target); } catch (e) { location.hash = text === "" ? "" : target; }
  }

  form.hidden = false;
  form.addEventListener("submit", function (e) { e.preventDefault(); });
  box.addEventListener("input", function () { remember(box.value); apply(box.value); });
  window.addEventListener("hashchange", function () { box.value = fromFragment(); apply(box.value); });
  box.value = fromFragment();
  apply(box.value);
})();
)js";

}  // namespace dk
