#pragma once
// The library's strings are UTF-8; Qt takes them as such.

#include <QString>
#include <string>

inline QString Q(const std::string& Text) { return QString::fromStdString(Text); }
