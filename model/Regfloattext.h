#pragma once
// Float values of the user tables as the model writes them in texts.

#include <string>

// General format, 7 significant digits, the locale's decimal separator.
std::string FloatToText(float x);
// The same text appended to out.
void AppendFloatText(std::string& out, float x);
