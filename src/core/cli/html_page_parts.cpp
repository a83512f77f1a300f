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
  var ENDS = " /\\:;,=+<>|\"[]";

  function upper(s) { return s.replace(/[a-z]/g, function (c) { return c.toUpperCase(); }); }

  function fill(part, width) {
    var out = "";
    for (var i = 0; i < part.length && out.length < width; i++) {
      var c = part.charAt(i);
      if (c === "*") { while (out.length < width) out += "?"; break; }
      out += upper(c);
    }
    while (out.length < width) out += " ";
    return out;
  }

  // The pattern as 11 characters, or a string starting with "!" saying what is wrong.
  function pattern(text) {
    for (var i = 0; i < text.length; i++) {
      var code = text.charCodeAt(i);
      if (code < 32 || code === 127 || ENDS.indexOf(text.charAt(i)) >= 0)
        return "!a file name pattern cannot hold '" + text.charAt(i) + "'";
    }
    var dot = text.indexOf(".");
    if (dot >= 0 && text.indexOf(".", dot + 1) >= 0) return "!a file name pattern has one '.' at most";
    return fill(dot < 0 ? text : text.substring(0, dot), 8) + fill(dot < 0 ? "*" : text.substring(dot + 1), 3);
  }

  function nameMatches(fcb, name) {
    if (!name || name.length < 11) return false;
    for (var i = 0; i < 11; i++) {
      var p = fcb.charAt(i);
      if (p !== "?" && p !== upper(name.charAt(i))) return false;
    }
    return true;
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
      if (fcb.charAt(0) === "!") { problem.textContent = fcb.substring(1); fcb = null; t = ""; }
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
