#pragma once
// The fixed parts of the exported web page (html_export.h): its style sheet
// and its search script.
#include <string_view>

namespace dk {

extern const std::string_view kHtmlPageStyle;
extern const std::string_view kHtmlPageScript;

}  // namespace dk
