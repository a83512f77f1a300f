#include "pdf_paper.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "text/cp437.h"

namespace dk::paper {

namespace {

constexpr double kPoint = 72.0;  // points an inch
constexpr double kSheetWidth = 9.5 * kPoint;
constexpr double kSheetHeight = 11.0 * kPoint;
constexpr double kStrip = 0.5 * kPoint;                 // each tractor strip
constexpr double kLeftMargin = kStrip + 0.25 * kPoint;  // where the head's column 1 is
constexpr double kFontHeight = 11.0;                    // points: a 9-pin character is about 1/8 inch tall
constexpr int kBaseline = 27;
// The user sets the paper so that the top of form lies half an inch below a
// perforation; a form's last three lines then fall on the next sheet.
constexpr int kTopOfForm = 108;  // 1/216 inch                           // 1/216 inch below the top of a line

double xPoints(int x) { return kLeftMargin + x * kPoint / 360.0; }
double yPoints(int y) { return y * kPoint / 216.0; }

void drawForm(cairo_t* cr) {
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  // Tractor holes every half inch, and the perforations that take the strips off.
  cairo_set_source_rgb(cr, 0.82, 0.82, 0.82);
  for (double y = 0.25 * kPoint; y < kSheetHeight; y += 0.5 * kPoint) {
    for (double x : {kStrip / 2, kSheetWidth - kStrip / 2}) {
      cairo_new_sub_path(cr);
      cairo_arc(cr, x, y, 0.075 * kPoint, 0, 6.283185307);
    }
  }
  cairo_fill(cr);
  const double dash[] = {2.0, 2.0};
  cairo_set_dash(cr, dash, 2, 0);
  cairo_set_line_width(cr, 0.4);
  for (double x : {kStrip, kSheetWidth - kStrip}) {
    cairo_move_to(cr, x, 0);
    cairo_line_to(cr, x, kSheetHeight);
  }
  cairo_stroke(cr);
  cairo_set_dash(cr, nullptr, 0, 0);
}

// The run's characters as glyphs, each placed on its own column.
void drawRun(cairo_t* cr, const TextRun& run, int y) {
  std::string utf8;
  for (char c : run.text) cp437::appendUtf8(utf8, cp437::toUnicode(static_cast<uint8_t>(c)));
  cairo_glyph_t* glyphs = nullptr;
  int count = 0;
  cairo_scaled_font_t* font = cairo_get_scaled_font(cr);
  if (cairo_scaled_font_text_to_glyphs(font, xPoints(run.x), yPoints(y + kBaseline), utf8.data(),
                                       static_cast<int>(utf8.size()), &glyphs, &count, nullptr, nullptr,
                                       nullptr) != CAIRO_STATUS_SUCCESS)
    return;
  for (int i = 0; i < count; ++i) glyphs[i].x = xPoints(run.x + i * run.pitch);
  cairo_show_glyphs(cr, glyphs, count);
  if (run.bold) {
    // Emphasized: the head strikes each dot twice, a little to the right.
    for (int i = 0; i < count; ++i) glyphs[i].x += 0.35;
    cairo_show_glyphs(cr, glyphs, count);
  }
  cairo_glyph_free(glyphs);
}

cairo_status_t drawPages(cairo_surface_t* surface, const std::vector<Page>& pages) {
  cairo_t* cr = cairo_create(surface);
  cairo_select_font_face(cr, "DejaVu Sans Mono", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_set_font_options(cr, options);
  cairo_font_options_destroy(options);
  // The width of one character of the font at the height used, to scale it to each pitch.
  cairo_set_font_size(cr, kFontHeight);
  cairo_text_extents_t m;
  cairo_text_extents(cr, "M", &m);
  const double advance = m.x_advance > 0 ? m.x_advance : kFontHeight * 0.6;
  // Each run on the sheet it lands on, with its height on that sheet.
  std::vector<std::vector<std::pair<const TextRun*, int>>> sheets(pages.size() + 1);
  for (size_t p = 0; p < pages.size(); ++p) {
    for (const TextRun& run : pages[p].runs) {
      const int y = run.y + kTopOfForm;
      if (y < kPageHeight)
        sheets[p].emplace_back(&run, y);
      else
        sheets[p + 1].emplace_back(&run, y - kPageHeight);
    }
  }
  if (sheets.back().empty()) sheets.pop_back();
  for (const auto& sheet : sheets) {
    drawForm(cr);
    cairo_set_source_rgb(cr, 0.12, 0.12, 0.14);  // a black ribbon, a little worn
    for (const auto& [run, y] : sheet) {
      cairo_matrix_t matrix;
      cairo_matrix_init_scale(&matrix, kFontHeight * (run->pitch * kPoint / 360.0) / advance, kFontHeight);
      cairo_set_font_matrix(cr, &matrix);
      drawRun(cr, *run, y);
    }
    cairo_show_page(cr);
  }
  const cairo_status_t status = cairo_status(cr);
  cairo_destroy(cr);
  return status;
}

// The font caches cairo and fontconfig keep for the whole run, given back
// when the program ends (so a leak checker sees only real leaks).
void releaseFontCaches() {
  cairo_debug_reset_static_data();
  FcFini();
}

}  // namespace

bool writePdf(const std::vector<Page>& pages, const std::string& path, std::string& error) {
  static const bool cachesReleasedAtExit = std::atexit(releaseFontCaches) == 0;
  (void)cachesReleasedAtExit;
  const std::string temp = path + ".part";
  cairo_surface_t* surface = cairo_pdf_surface_create(temp.c_str(), kSheetWidth, kSheetHeight);
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, "DIRKEEP printout");
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, "DIRKEEP");
  cairo_status_t status = cairo_surface_status(surface);
  if (status == CAIRO_STATUS_SUCCESS) status = drawPages(surface, pages);
  cairo_surface_finish(surface);
  if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS) {
    error = path + ": " + cairo_status_to_string(status);
    std::remove(temp.c_str());
    return false;
  }
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    error = path + ": " + std::strerror(errno);
    std::remove(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace dk::paper
