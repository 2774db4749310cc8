#pragma once
// The test setup of a connected device: TRegConfig::MakeTestConfig, declared
// with the configuration and built in Regtestconfig.cpp.

#include "model/Regconfig.h"
