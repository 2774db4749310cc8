#pragma once
// The sections of a recorder configuration, one header per group; see
// model/Regsection_common.h for what they share.

#include "model/Regsection_ai.h"
#include "model/Regsection_io.h"
#include "model/Regsection_pages.h"
#include "model/Regsection_blocks.h"
#include "model/Regsection_programs.h"
