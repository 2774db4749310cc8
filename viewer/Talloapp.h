#pragma once
// The viewer as its main runs it.

#include "ui/Windowprogram.h"

namespace Viewer {

// Its names, usage and help pages, and a run that makes the data module,
// the main window and the connection forms, loads their settings, opens
// what the command line names and saves the settings at the end.
TWindowProgram TalloProgram();

}  // namespace Viewer
