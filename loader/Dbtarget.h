#pragma once
// The archive database target: the version check that must pass before the
// loader writes into a database, and where the database password comes from.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "archive/Database.h"

class TRegSync;

// The schema version this loader writes.
inline constexpr int LoaderArchiveDbVersion = 6;

// The database layer's text for a provider it cannot load.
inline constexpr std::string_view RequiredProviderNotInstalled = "Required provider is not installed";

// Exit codes of a refused archive database; a shell sees only the low eight
// bits of a code, so they stay below 256.
inline constexpr int ExitDbNoVersion = 61;     // no version row
inline constexpr int ExitDbWrongVersion = 62;  // an older or newer version
inline constexpr int ExitDbUnreadable = 63;    // no readable version, or a database error

// 0 when the connected database has the version this loader writes; the
// job's writer is then made and bound to the connection. Else, after a text
// on standard error, one of the codes above. Errors other than the database
// layer's pass to the caller. Nothing in the database changes.
int CheckArchiveDbVersion(TRegSync& job);

// The text of a database error that stopped the version check, on standard
// error; the result is the check's (ExitDbUnreadable).
int ReportArchiveDbQueryError(const Db::EDatabaseError& error);

// ---- The database password ----

// Where a password may come from besides "-pass", which anyone can read in
// the process list.
inline constexpr const char* DbPasswordEnvVar = "PORLYNET_DB_PASSWORD";

struct TPasswordSources {
    // The value of an environment variable, none when it is not set.
    std::function<std::optional<std::string>(const char* name)> GetEnv;
    // Asks the user; none when nobody can be asked.
    std::function<std::optional<std::string>(std::string_view prompt)> Prompt;
};

// getenv, and a prompt on the controlling terminal with echo off (none
// without a terminal).
TPasswordSources SystemPasswordSources();

inline constexpr std::string_view DbPasswordPrompt = "Database password: ";

// The switch's value when "-pass" was given (even empty: the user chose
// it), else the environment variable when set, else the prompt's answer
// when askUser is set; empty when none of them gives one.
std::string GetDatabasePassword(const std::optional<std::string>& switchValue, bool askUser,
                                const TPasswordSources& sources = SystemPasswordSources());
