#pragma once
// The sections of a recorder configuration: one class per kind of channel
// or function, each a plain value with its defaults, copy and comparison.
// TRegConfig holds them by value and also names them as its nested types.
// Records that need the device reach it through their owning configuration;
// whoever copies, resizes or swaps records binds them again.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "model/Regjobs.h"
#include "model/Registratorinfo.h"
#include "model/Regvalues.h"

class TRegConfig;
class TRegInfo;
namespace rtl {
class TStringList;
}

// Decimal value with 1 to 6 decimals and seven significant digits, the
// common shape of ranges, scales and set-points.
using TRegValue7 = fixed::TFloatPrec<int, 1, 6, -9999999, 9999999>;
