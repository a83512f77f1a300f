#pragma once
// Draws printed pages (see dot_matrix_paper.h) as a PDF of continuous
// paper, with cairo: 9.5 x 11 inch forms with their tractor strips and
// perforations, the text in a monospaced font (DejaVu Sans Mono) scaled to
// the pitch it was printed at, emphasized text struck twice. The top of form
// lies half an inch below the sheet's top perforation, as a user would set
// the paper: a listing's 63 lines fill a sheet, and lines 64 to 66 of a form
// fall on the top of the next sheet.
#include <string>
#include <vector>

#include "dot_matrix_paper.h"

namespace dk::paper {

// Writes the pages to `path`: beside it first, renamed into place when
// whole, so a failure leaves no half file. False with `error` set when the
// file cannot be written.
bool writePdf(const std::vector<Page>& pages, const std::string& path, std::string& error);

}  // namespace dk::paper
