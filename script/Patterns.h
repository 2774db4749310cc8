#pragma once
// The compiler's own peephole rules (see Patterns.cpp for what each one
// keeps equal).

#include <vector>

#include "script/Staging.h"

namespace ksc {

std::vector<peephole_pattern> compiler_patterns();

}  // namespace ksc
