#pragma once
// A configuration file's refusal as a user reads it. The file reader's
// checks raise bare codes ("{18610}"); this puts what the check found in
// front of the code, which stays for the support desk.

#include <exception>
#include <string>

// The message of a refusal: for a check of the file reader, its finding
// and then the code; any other message as it stands.
std::string ConfigFileFault(const std::exception& error);
