#pragma once
// The OPC server's configurator as its main runs it.

#include "ui/Windowprogram.h"

// Its names, usage and help pages, and a run of the main window over the
// server's settings.
TWindowProgram QuandreloProgram();
