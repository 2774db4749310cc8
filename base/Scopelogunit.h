#pragma once
// Deleting a settings key with everything below it.

#include <string>

#include "platform/Registry.h"

// True when the key no longer exists afterwards (deleted now or absent
// before). Raises nothing: a failure gives false and leaves in place what
// was not deleted. An empty path would name the root itself and is refused.
bool RegDeleteKeyRecursive(rtl::HKEY root, const std::string& path);
