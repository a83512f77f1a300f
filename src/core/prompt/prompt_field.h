#pragma once
// The one field editor through which every question is answered.
//
// Protocol: the caller writes its question without ending the line, sets
// p.prompt.promptValue to the default (and promptLength for promptField) and
// calls an entry point. On return promptEscaped tells whether Esc ended the
// entry; promptValue holds the text the field showed, trailing blanks removed
// (a one-character answer in upper case). The field has been redrawn in normal
// video and the cursor stands at the start of the next line.
#include "frame/program.h"

namespace dk {

// One-character prompt; a default of "" or " " shows as "_".
void promptChar(Program& p);
// Field prompt of width p.prompt.promptLength.
void promptField(Program& p);

}  // namespace dk
