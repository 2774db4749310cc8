#pragma once
// A configuration file's refusal as a user reads it. The file reader's
// checks raise bare codes ("{18610}"); this puts what the check found in
// front of the code, which stays for the support desk.

#include <exception>
#include <string>

// The message of a refusal: for a check of the file reader, its finding
// and then the code; for a record table that failed its check (which has
// no text of its own, in configuration and record files alike),
// DamagedTableText; any other message as it stands.
std::string ConfigFileFault(const std::exception& error);

extern const char* const DamagedTableText;
