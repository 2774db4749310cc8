#pragma once
// Creation of a new archive database at the current schema version, for
// both providers, and the runner of "/"-delimited scripts that creation and
// the later upgrades share.

#include <string>
#include <string_view>
#include <vector>

#include "archive/Database.h"

namespace RegArchive {

inline constexpr int ArchiveSchemaVersion = 6;

// The statements of a script: "/" ends a statement outside quoted
// literals; blank statements are dropped.
std::vector<std::string> SplitScript(std::string_view script);

// Runs the statements in order. With raiseOnError the first failure is
// raised; otherwise it ends the script quietly and the result is false.
bool ExecuteScript(Db::TConnection& connection, std::string_view script, bool raiseOnError);

// The creation script of provider kind 0 (SQLite) or 1 (SQL Server).
std::string CreationScript(int providerKind);

// Creates the archive database named by the connection (an SQLite file or
// a SQL Server database) with every table, index and key and the version
// row, in one transaction; a failure is rolled back and raised. An SQLite
// file is left in write-ahead journal mode. Leaves the connection open.
// Does nothing for another provider.
void CreateDatabase(Db::TConnection& connection);

// Creates a new SQLite archive file at PATH, as CreateDatabase does, and
// closes it again.
void CreateArchiveFile(const std::string& path);

// Readies an open SQLite archive of the current version for the writer:
// adds the indexes its look-ups need where an older file of this version
// lacks them and turns the write-ahead journal on. Raises the provider's
// error. Nothing on SQL Server; rtl::Exception for another provider.
void PrepareForWriting(Db::TConnection& connection);

}  // namespace RegArchive
