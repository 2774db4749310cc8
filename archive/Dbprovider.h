#pragma once
// Small routines that hide the difference between the two archive database
// providers, and the sentinel numbers that carry a recorder value's state
// (overload, break, no data) through a double column.

#include <bit>
#include <cstdint>
#include <exception>
#include <string>

#include "archive/Database.h"

// 0 for "SQLite", 1 for "SQL Server"; any other provider raises
// rtl::Exception "Unsupported DB provider (%s)".
int GetDBProviderKind(const Db::TConnection& connection);
// Connected and SQLite; the kind is asked only of an open connection.
bool IsSQLiteConnected(const Db::TConnection& connection);
// SQLite: the file name without folder and extension; SQL Server: the
// database name.
std::string GetDBDisplayName(const Db::TConnection& connection);

// SQLite only (nothing on SQL Server; other providers raise).
void SetSQLiteCreateOptions(Db::TConnection& connection);
void SetSQLiteOpenOptions(Db::TConnection& connection);
// Opens the file for reading only where it or its folder may not be
// written (a colleague's share, read-only media, another user's file), and
// writable as before everywhere else; true when it will be read-only.
bool SetSQLiteAccessOptions(Db::TConnection& connection);
void SetSQLiteSyncOn(Db::TConnection& connection);
// Never below "NORMAL": with synchronous writes off, a power cut or a crash
// of the system during a commit can leave a corrupt archive.
void SetSQLiteSyncOff(Db::TConnection& connection);

// Puts the SQLite file into write-ahead journal mode, which the file keeps:
// a commit then appends to "<file>-wal" instead of syncing a rollback
// journal and the file, and a killed writer still leaves every
// transaction whole or absent. False when SQLite keeps another mode (a
// file system without shared memory); the file stays as it was. True and
// nothing done on SQL Server.
bool SetSQLiteWriteAheadLog(Db::TConnection& connection);

// Only on an open SQLite connection; nothing otherwise.
void VacuumDB(Db::TConnection& connection);
// Folds the write-ahead journal into the SQLite file and empties it, so
// that a copy of the file alone holds the whole archive. False when a
// reader elsewhere kept part of the journal; true on SQL Server.
bool CheckpointDB(Db::TConnection& connection);
// Leaves `query` open on the rows of "PRAGMA integrity_check".
void CheckDBIntegrity(Db::TConnection& connection, Db::TQuery& query);

// The readable text of a provider's error; false (text unchanged) for any
// other exception.
bool FormatDBError(const std::exception& error, std::string& text);

// The sentinels of a value's states in a double column.
inline constexpr double MaxSingleValue = 3.4028234663852886e+38;
inline constexpr double MaxDoubleValue = 1.7976931348623157e+308;

// Value states: 0 a value, 1 positive overload, 2 negative overload,
// 3 break, 4 no data.
bool ClassifyValue(int& state, double value);
void FormatValueState(int digits, std::string& text, double value);

// Binds a recorder value (its single's bit pattern carries the state) as
// the double that keeps that state.
void SetValueParam(Db::TParam& param, std::uint32_t valueBits);
inline void SetValueParam(Db::TParam& param, float value) { SetValueParam(param, std::bit_cast<std::uint32_t>(value)); }
template <class TItem>
    requires requires(const TItem& item) { item.Value; }
void SetValueParam(Db::TParam& param, const TItem& item) {
    SetValueParam(param, item.Value);
}
