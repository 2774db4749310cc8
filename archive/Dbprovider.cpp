#include "archive/Dbprovider.h"

#include <fcntl.h>
#include <unistd.h>

#include <cmath>

#include "base/pdec.h"
#include "platform/FileSystem.h"
#include "platform/Numbers.h"
#include "platform/Text.h"

int GetDBProviderKind(const Db::TConnection& connection) {
    const std::string& name = connection.ProviderName();
    if (name == Db::SQLiteProviderName) return 0;
    if (name == Db::SQLServerProviderName) return 1;
    throw rtl::Exception("Unsupported DB provider (%s)", name);
}

bool IsSQLiteConnected(const Db::TConnection& connection) {
    return connection.Connected() && GetDBProviderKind(connection) == 0;
}

std::string GetDBDisplayName(const Db::TConnection& connection) {
    if (GetDBProviderKind(connection) == 1) return connection.Database();
    return rtl::ChangeFileExt(rtl::ExtractFileName(connection.Database()), "");
}

namespace {
void SetSQLiteOptions(Db::TConnection& connection, const char* forceCreate) {
    if (GetDBProviderKind(connection) != 0) return;
    connection.SpecificOptions().SetValue("ForceCreateDatabase", forceCreate);
    connection.SpecificOptions().SetValue("UseUnicode", "True");
}
}  // namespace

void SetSQLiteCreateOptions(Db::TConnection& connection) { SetSQLiteOptions(connection, "True"); }
void SetSQLiteOpenOptions(Db::TConnection& connection) { SetSQLiteOptions(connection, "False"); }

bool SetSQLiteAccessOptions(Db::TConnection& connection) {
    if (GetDBProviderKind(connection) != 0) return false;
    const std::string& file = connection.Database();
    const std::string folder = rtl::ExtractFileDir(file);
    // As the open itself will be checked: by the effective ids and rights.
    const auto mayWrite = [](const std::string& path) {
        return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
    };
    const bool readOnly = ::access(file.c_str(), F_OK) == 0 &&
                          (!mayWrite(file) || !mayWrite(folder.empty() ? "." : folder));
    connection.SpecificOptions().SetValue("ReadOnly", readOnly ? "True" : "False");
    return readOnly;
}

void SetSQLiteSyncOn(Db::TConnection& connection) {
    if (GetDBProviderKind(connection) == 0) connection.ExecSQL("PRAGMA synchronous=ON");
}

void SetSQLiteSyncOff(Db::TConnection& connection) {
    if (GetDBProviderKind(connection) == 0) connection.ExecSQL("PRAGMA synchronous=NORMAL");
}

bool SetSQLiteWriteAheadLog(Db::TConnection& connection) {
    if (GetDBProviderKind(connection) != 0) return true;
    Db::TQuery mode(&connection);
    mode.SetAutoPrepare(false);
    mode.SetSQL("PRAGMA journal_mode=WAL");
    mode.Open();
    const bool wal = !mode.Eof() && rtl::SameText(mode.Fields(0).AsString(), "wal");
    mode.Close();
    return wal;
}

void VacuumDB(Db::TConnection& connection) {
    if (IsSQLiteConnected(connection)) connection.ExecSQL("VACUUM;");
}

bool CheckpointDB(Db::TConnection& connection) {
    if (!IsSQLiteConnected(connection)) return true;
    Db::TQuery fold(&connection);
    fold.SetAutoPrepare(false);
    fold.SetSQL("PRAGMA wal_checkpoint(TRUNCATE)");
    fold.Open();
    // The first column is 1 when the checkpoint could not run to the end.
    const bool whole = fold.Eof() || fold.Fields(0).AsInteger() == 0;
    fold.Close();
    return whole;
}

void CheckDBIntegrity(Db::TConnection& connection, Db::TQuery& query) {
    if (!IsSQLiteConnected(connection)) return;
    query.SetConnection(&connection);
    query.SetAutoPrepare(false);
    query.SetSQL("PRAGMA integrity_check");
    query.Execute();
}

bool FormatDBError(const std::exception& error, std::string& text) {
    if (auto* ms = dynamic_cast<const Db::EMSError*>(&error)) {
        text = rtl::Format("Server: %s\nException: Error: %u, Severity: %u, State: %u\nUser Error Message: %s",
                           ms->ServerName(), ms->MSSQLErrorCode(), ms->SeverityClass(), ms->State(),
                           ms->LastMessage());
        if (ms->OLEDBErrorCode() == Db::EMSError::DB_E_NOTABLE)
            text += "\nВероятная причина: база данных не создана на сервере";
        return true;
    }
    if (auto* lite = dynamic_cast<const Db::ESQLiteError*>(&error)) {
        text = rtl::Format("Error: %u\nError Message: %s", static_cast<unsigned>(lite->ErrorCode()),
                           lite->ProviderMessage());
        return true;
    }
    return false;
}

bool ClassifyValue(int& state, double value) {
    if (std::isnan(value))
        state = 3;
    else if (std::isinf(value))
        state = value < 0 ? 2 : 1;
    else if (value == MaxDoubleValue)
        state = 3;
    else if (value == -MaxDoubleValue)
        state = 4;
    else if (value >= MaxSingleValue)
        state = 1;
    else if (value <= -MaxSingleValue)
        state = 2;
    else
        state = 0;
    return true;
}

void FormatValueState(int digits, std::string& text, double value) {
    int state = 0;
    ClassifyValue(state, value);
    switch (state) {
        case 0: {
            double single = static_cast<double>(static_cast<float>(value));
            text = digits < 0 ? rtl::FloatToStrF(single, rtl::ffGeneral, 7, 0)
                              : rtl::FloatToStrF(single, rtl::ffNumber, 7, digits);
            break;
        }
        case 1:
            text = "перегруз+";
            break;
        case 2:
            text = "перегруз-";
            break;
        case 3:
            text = "обрыв";
            break;
        default:
            text = "н/д";
    }
}

void SetValueParam(Db::TParam& param, std::uint32_t valueBits) {
    switch (ieee_float_class(valueBits)) {
        case 1:
            param.SetFloat(MaxSingleValue);
            break;
        case 2:
            param.SetFloat(-MaxSingleValue);
            break;
        case 3:
            param.SetFloat(MaxDoubleValue);
            break;
        case 4:
            param.SetFloat(-MaxDoubleValue);
            break;
        default:
            param.SetFloat(static_cast<double>(std::bit_cast<float>(valueBits)));
    }
}
