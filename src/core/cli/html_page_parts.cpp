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
)css";

// The search: a DOS pattern laid out as a file control block, "*" filling
// the rest of its part with "?", "?" matching any character; or words that
// must all stand in one of the four user fields. Upper case for a-z only.
const std::string_view kHtmlPageScript = R"js(
(function () {
  "use strict";
  var form = document.getElementById("search");
  var box = document.getElementById("q");
  var shown = document.getElementById("shown");
  var problem = document.getElementById("problem");
  var groups = document.querySelectorAll("#catalog tbody");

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

  function fieldsHold(row, words) {
    var fields = [];
    var cells = row.querySelectorAll("td.c, td.s, td.p, td.o");
    for (var i = 0; i < cells.length; i++) fields.push(upper(cells[i].textContent));
    return words.every(function (w) {
      return fields.some(function (f) { return f.indexOf(w) >= 0; });
    });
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
    var files = 0, showing = 0;
    for (var g = 0; g < groups.length; g++) {
      var rows = groups[g].rows, any = false, head = null;
      for (var r = 0; r < rows.length; r++) {
        var row = rows[r];
        if (row.classList.contains("d")) { head = row; continue; }
        var match = t === "" || (fcb ? nameMatches(fcb, row.getAttribute("data-e")) : fieldsHold(row, words));
        row.hidden = !match;
        files++;
        if (match) { showing++; any = true; }
      }
      if (head) head.hidden = !(t === "" || any || (words !== null && fieldsHold(head, words)));
    }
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
