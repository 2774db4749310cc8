#include "base/Regexceptions.h"
