#pragma once
// Whether anything can be printed to: an installed printer, or the print
// system's own PDF output, which Linux always has, so that previews and
// "print to file" work on a computer without a printer.

namespace Report {

bool PrintTargetAvailable();

}  // namespace Report
