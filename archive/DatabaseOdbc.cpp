// The "SQL Server" provider over ODBC.

#include <sql.h>
#include <sqlext.h>

#include <cstring>
#include <string>
#include <string_view>

#include "archive/Database.h"
#include "platform/Text.h"

namespace Db::detail {

namespace {

// Driver-specific diagnostic fields of the SQL Server drivers.
constexpr SQLSMALLINT DiagMsgState = -1150;
constexpr SQLSMALLINT DiagSeverity = -1151;
constexpr SQLSMALLINT DiagServerName = -1152;

bool Ok(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

[[noreturn]] void Raise(SQLSMALLINT type, SQLHANDLE handle, std::string_view what, const std::string& server) {
    SQLCHAR state[6] = {0};
    SQLINTEGER native = 0;
    SQLCHAR text[1024] = {0};
    SQLSMALLINT len = 0;
    std::string message;
    std::string sqlState = "HY000";
    if (handle && Ok(SQLGetDiagRecA(type, handle, 1, state, &native, text, sizeof text, &len))) {
        sqlState = reinterpret_cast<char*>(state);
        message = reinterpret_cast<char*>(text);
    } else {
        message = rtl::Format("%s failed without diagnostics", what);
    }
    SQLINTEGER severity = 0, msgState = 0;
    SQLCHAR serverName[256] = {0};
    std::string srv = server;
    if (handle) {
        if (!Ok(SQLGetDiagFieldA(type, handle, 1, DiagSeverity, &severity, SQL_IS_INTEGER, nullptr))) severity = 0;
        if (!Ok(SQLGetDiagFieldA(type, handle, 1, DiagMsgState, &msgState, SQL_IS_INTEGER, nullptr))) msgState = 0;
        SQLSMALLINT n = 0;
        if (Ok(SQLGetDiagFieldA(type, handle, 1, DiagServerName, serverName, sizeof serverName, &n)) && serverName[0])
            srv = reinterpret_cast<char*>(serverName);
    }
    throw EMSError(sqlState, native, message, srv, static_cast<unsigned>(severity), static_cast<unsigned>(msgState));
}

void Check(SQLRETURN rc, SQLSMALLINT type, SQLHANDLE handle, std::string_view what, const std::string& server) {
    if (!Ok(rc) && rc != SQL_NO_DATA) Raise(type, handle, what, server);
}

std::u16string Utf16(std::string_view s) { return rtl::Utf8ToUtf16(s); }

// One bound parameter's storage; it must stay put while the statement runs.
struct TBindBuffer {
    std::int64_t Int = 0;
    double Float = 0;
    unsigned char Bit = 0;
    std::u16string Wide;
    std::string Bytes;
    SQLLEN Indicator = 0;
};

class TODBCStatement final : public TStatementBackend {
public:
    TODBCStatement(SQLHDBC dbc, const std::string& sql, const std::string& server) : FServer(server) {
        Check(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &FStmt), SQL_HANDLE_DBC, dbc, "SQLAllocHandle", FServer);
        SQLRETURN rc = SQLPrepareA(FStmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS);
        if (!Ok(rc)) {
            try {
                Raise(SQL_HANDLE_STMT, FStmt, "SQLPrepare", FServer);
            } catch (...) {
                SQLFreeHandle(SQL_HANDLE_STMT, FStmt);
                throw;
            }
        }
    }
    ~TODBCStatement() override { SQLFreeHandle(SQL_HANDLE_STMT, FStmt); }

    bool Execute(const std::vector<TParam*>& binds) override {
        SQLFreeStmt(FStmt, SQL_CLOSE);
        SQLFreeStmt(FStmt, SQL_RESET_PARAMS);
        FBuffers.assign(binds.size(), TBindBuffer{});
        for (std::size_t i = 0; i < binds.size(); ++i) Bind(static_cast<SQLUSMALLINT>(i + 1), *binds[i], FBuffers[i]);
        SQLRETURN rc = SQLExecute(FStmt);
        Check(rc, SQL_HANDLE_STMT, FStmt, "SQLExecute", FServer);
        FRows = 0;
        SQLLEN count = 0;
        if (rc != SQL_NO_DATA && Ok(SQLRowCount(FStmt, &count)) && count > 0) FRows = count;
        // A batch may return row counts before its result set; output
        // parameters arrive only after the last result.
        for (;;) {
            SQLSMALLINT cols = 0;
            SQLNumResultCols(FStmt, &cols);
            if (cols > 0) {
                Describe(cols);
                return true;
            }
            rc = SQLMoreResults(FStmt);
            if (rc == SQL_NO_DATA) break;
            Check(rc, SQL_HANDLE_STMT, FStmt, "SQLMoreResults", FServer);
        }
        ReadOutputs(binds);
        return false;
    }

    std::vector<std::string> ColumnNames() override { return FNames; }

    bool Fetch(std::vector<TField>& row) override {
        SQLRETURN rc = SQLFetch(FStmt);
        if (rc == SQL_NO_DATA) return false;
        Check(rc, SQL_HANDLE_STMT, FStmt, "SQLFetch", FServer);
        for (std::size_t i = 0; i < row.size(); ++i) ReadColumn(static_cast<SQLUSMALLINT>(i + 1), FTypes[i], row[i]);
        return true;
    }

    void CloseCursor() override { SQLFreeStmt(FStmt, SQL_CLOSE); }
    std::int64_t RowsAffected() override { return FRows; }
    std::int64_t LastInsertId() override { return 0; }

private:
    void Bind(SQLUSMALLINT n, const TParam& p, TBindBuffer& b) {
        SQLSMALLINT io = p.Direction() == TParamDirection::Output        ? SQL_PARAM_OUTPUT
                         : p.Direction() == TParamDirection::InputOutput ? SQL_PARAM_INPUT_OUTPUT
                                                                         : SQL_PARAM_INPUT;
        b.Indicator = p.IsNull() && io != SQL_PARAM_OUTPUT ? SQL_NULL_DATA : 0;
        SQLSMALLINT ctype, sqltype;
        SQLULEN size = 0;
        SQLPOINTER ptr;
        SQLLEN bufLen = 0;
        switch (p.DataType()) {
            case TFieldType::Integer:
            case TFieldType::LargeInt:
                b.Int = p.RawInt();
                ctype = SQL_C_SBIGINT;
                sqltype = p.DataType() == TFieldType::Integer ? SQL_INTEGER : SQL_BIGINT;
                ptr = &b.Int;
                break;
            case TFieldType::Boolean:
                b.Bit = p.RawInt() ? 1 : 0;
                ctype = SQL_C_BIT;
                sqltype = SQL_BIT;
                ptr = &b.Bit;
                break;
            case TFieldType::Float:
                b.Float = p.RawFloat();
                ctype = SQL_C_DOUBLE;
                sqltype = SQL_DOUBLE;
                ptr = &b.Float;
                break;
            case TFieldType::Blob:
                b.Bytes = p.RawText();
                ctype = SQL_C_BINARY;
                sqltype = SQL_LONGVARBINARY;
                size = b.Bytes.size() ? b.Bytes.size() : 1;
                bufLen = static_cast<SQLLEN>(b.Bytes.size());
                ptr = b.Bytes.data();
                if (!p.IsNull()) b.Indicator = bufLen;
                break;
            case TFieldType::String:
                b.Wide = Utf16(p.RawText());
                ctype = SQL_C_WCHAR;
                sqltype = SQL_WVARCHAR;
                size = b.Wide.size() ? b.Wide.size() : 1;
                bufLen = static_cast<SQLLEN>(b.Wide.size() * sizeof(char16_t));
                ptr = b.Wide.data();
                if (!p.IsNull()) b.Indicator = bufLen;
                break;
            default:
                // A parameter never given a value is a NULL of no particular kind.
                b.Int = 0;
                ctype = SQL_C_SBIGINT;
                sqltype = SQL_INTEGER;
                ptr = &b.Int;
                b.Indicator = SQL_NULL_DATA;
        }
        Check(SQLBindParameter(FStmt, n, io, ctype, sqltype, size, 0, ptr, bufLen, &b.Indicator), SQL_HANDLE_STMT,
              FStmt, "SQLBindParameter", FServer);
    }

    void ReadOutputs(const std::vector<TParam*>& binds) {
        for (std::size_t i = 0; i < binds.size(); ++i) {
            TParam& p = *binds[i];
            if (p.Direction() == TParamDirection::Input) continue;
            const TBindBuffer& b = FBuffers[i];
            bool isNull = b.Indicator == SQL_NULL_DATA;
            switch (p.DataType()) {
                case TFieldType::Boolean:
                    p.AssignOutput(p.DataType(), isNull, b.Bit, 0, {});
                    break;
                case TFieldType::Float:
                    p.AssignOutput(p.DataType(), isNull, 0, b.Float, {});
                    break;
                case TFieldType::String:
                case TFieldType::Blob:
                    break;  // output texts are not used
                default:
                    p.AssignOutput(p.DataType() == TFieldType::Unknown ? TFieldType::LargeInt : p.DataType(), isNull,
                                   b.Int, 0, {});
            }
        }
    }

    void Describe(SQLSMALLINT cols) {
        FNames.clear();
        FTypes.clear();
        for (SQLUSMALLINT c = 1; c <= static_cast<SQLUSMALLINT>(cols); ++c) {
            SQLCHAR name[256] = {0};
            SQLSMALLINT nameLen = 0, type = 0, digits = 0, nullable = 0;
            SQLULEN size = 0;
            Check(SQLDescribeColA(FStmt, c, name, sizeof name, &nameLen, &type, &size, &digits, &nullable),
                  SQL_HANDLE_STMT, FStmt, "SQLDescribeCol", FServer);
            FNames.emplace_back(reinterpret_cast<char*>(name));
            FTypes.push_back(type);
        }
    }

    void ReadColumn(SQLUSMALLINT c, SQLSMALLINT type, TField& f) {
        SQLLEN ind = 0;
        switch (type) {
            case SQL_TINYINT:
            case SQL_SMALLINT:
            case SQL_INTEGER:
            case SQL_BIGINT: {
                std::int64_t v = 0;
                Check(SQLGetData(FStmt, c, SQL_C_SBIGINT, &v, 0, &ind), SQL_HANDLE_STMT, FStmt, "SQLGetData", FServer);
                ind == SQL_NULL_DATA ? f.SetNullValue() : f.SetIntValue(v);
                return;
            }
            case SQL_BIT: {
                unsigned char v = 0;
                Check(SQLGetData(FStmt, c, SQL_C_BIT, &v, 0, &ind), SQL_HANDLE_STMT, FStmt, "SQLGetData", FServer);
                ind == SQL_NULL_DATA ? f.SetNullValue() : f.SetBoolValue(v != 0);
                return;
            }
            case SQL_REAL:
            case SQL_FLOAT:
            case SQL_DOUBLE:
            case SQL_NUMERIC:
            case SQL_DECIMAL: {
                double v = 0;
                Check(SQLGetData(FStmt, c, SQL_C_DOUBLE, &v, 0, &ind), SQL_HANDLE_STMT, FStmt, "SQLGetData", FServer);
                ind == SQL_NULL_DATA ? f.SetNullValue() : f.SetFloatValue(v);
                return;
            }
            case SQL_BINARY:
            case SQL_VARBINARY:
            case SQL_LONGVARBINARY: {
                std::string bytes;
                if (!ReadLong(c, SQL_C_BINARY, 0, bytes)) return f.SetNullValue();
                return f.SetBlobValue(std::move(bytes));
            }
            default: {
                std::string raw;
                if (!ReadLong(c, SQL_C_WCHAR, sizeof(char16_t), raw)) return f.SetNullValue();
                std::u16string wide(raw.size() / 2, u'\0');
                std::memcpy(wide.data(), raw.data(), wide.size() * 2);
                return f.SetTextValue(rtl::Utf16ToUtf8(wide));
            }
        }
    }

    // Reads a column of any length in chunks; false for NULL. `terminator`
    // is the size of the zero the driver puts after each text chunk.
    bool ReadLong(SQLUSMALLINT c, SQLSMALLINT ctype, std::size_t terminator, std::string& out) {
        char buf[8192];
        for (;;) {
            SQLLEN ind = 0;
            SQLRETURN rc = SQLGetData(FStmt, c, ctype, buf, sizeof buf, &ind);
            if (rc == SQL_NO_DATA) return true;
            Check(rc, SQL_HANDLE_STMT, FStmt, "SQLGetData", FServer);
            if (ind == SQL_NULL_DATA) return false;
            std::size_t room = sizeof buf - terminator;
            std::size_t got = (ind == SQL_NO_TOTAL || static_cast<std::size_t>(ind) > room) ? room
                                                                                            : static_cast<std::size_t>(ind);
            if (terminator) got -= got % terminator;
            out.append(buf, got);
            if (rc == SQL_SUCCESS) return true;
        }
    }

    SQLHSTMT FStmt = SQL_NULL_HSTMT;
    std::string FServer;
    std::vector<TBindBuffer> FBuffers;
    std::vector<std::string> FNames;
    std::vector<SQLSMALLINT> FTypes;
    std::int64_t FRows = 0;
};

class TODBCConnection final : public TConnectionBackend {
public:
    explicit TODBCConnection(const TConnectParams& p) : FServer(p.Server) {
        if (!Ok(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &FEnv)))
            throw EDatabaseError("The ODBC environment cannot be created");
        SQLSetEnvAttr(FEnv, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        if (!Ok(SQLAllocHandle(SQL_HANDLE_DBC, FEnv, &FDbc))) {
            SQLFreeHandle(SQL_HANDLE_ENV, FEnv);
            throw EDatabaseError("The ODBC connection cannot be created");
        }
        std::string cs = BuildODBCConnectionString(p);
        SQLRETURN rc = SQLDriverConnectA(FDbc, nullptr, reinterpret_cast<SQLCHAR*>(cs.data()),
                                         static_cast<SQLSMALLINT>(cs.size()), nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
        std::memset(cs.data(), 0, cs.size());  // the text holds the password
        if (!Ok(rc)) {
            try {
                Raise(SQL_HANDLE_DBC, FDbc, "SQLDriverConnect", FServer);
            } catch (...) {
                SQLFreeHandle(SQL_HANDLE_DBC, FDbc);
                SQLFreeHandle(SQL_HANDLE_ENV, FEnv);
                throw;
            }
        }
        // The writers' lock below is the server's own procedure; other
        // drivers (the tests' stand-in among them) have their own locking.
        SQLCHAR dbms[128] = {};
        SQLSMALLINT length = 0;
        if (Ok(SQLGetInfo(FDbc, SQL_DBMS_NAME, dbms, sizeof dbms, &length)))
            FServerLocks = std::string_view(reinterpret_cast<const char*>(dbms)).find("SQL Server") != std::string_view::npos;
    }

    ~TODBCConnection() override {
        SQLDisconnect(FDbc);
        SQLFreeHandle(SQL_HANDLE_DBC, FDbc);
        SQLFreeHandle(SQL_HANDLE_ENV, FEnv);
    }

    std::unique_ptr<TStatementBackend> Prepare(const std::string& sql) override {
        return std::make_unique<TODBCStatement>(FDbc, sql, FServer);
    }

    void ExecSQL(const std::string& sql) override {
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        Check(SQLAllocHandle(SQL_HANDLE_STMT, FDbc, &stmt), SQL_HANDLE_DBC, FDbc, "SQLAllocHandle", FServer);
        try {
            SQLRETURN rc = SQLExecDirectA(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS);
            Check(rc, SQL_HANDLE_STMT, stmt, "SQLExecDirect", FServer);
            // Errors of later statements of a batch surface here.
            while (rc != SQL_NO_DATA) {
                rc = SQLMoreResults(stmt);
                Check(rc, SQL_HANDLE_STMT, stmt, "SQLMoreResults", FServer);
            }
        } catch (...) {
            SQLFreeHandle(SQL_HANDLE_STMT, stmt);
            throw;
        }
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    }

    void StartTransaction() override {
        Check(SQLSetConnectAttr(FDbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0),
              SQL_HANDLE_DBC, FDbc, "SQLSetConnectAttr", FServer);
        FInTransaction = true;
        // Writers of every program take turns on the database, as SQLite's
        // write lock makes them: a find-or-insert must not meet another
        // program's between its look and its insert.
        if (!FServerLocks) return;
        try {
            ExecSQL("DECLARE @r int; EXEC @r = sp_getapplock @Resource = N'archive writer', @LockMode = 'Exclusive', "
                    "@LockOwner = 'Transaction', @LockTimeout = 10000; "
                    "IF @r < 0 RAISERROR('database is locked', 16, 1)");
        } catch (...) {
            End(SQL_ROLLBACK);
            throw;
        }
    }
    void Commit() override { End(SQL_COMMIT); }
    void Rollback() override { End(SQL_ROLLBACK); }
    bool InTransaction() override { return FInTransaction; }
    std::int64_t LastInsertId() override {
        throw EDatabaseError("SQL Server returns new row ids through an output parameter");
    }

private:
    void End(SQLSMALLINT how) {
        SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, FDbc, how);
        // A failed commit leaves the transaction running for a rollback.
        Check(rc, SQL_HANDLE_DBC, FDbc, "SQLEndTran", FServer);
        FInTransaction = false;
        SQLSetConnectAttr(FDbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
    }

    SQLHENV FEnv = SQL_NULL_HENV;
    SQLHDBC FDbc = SQL_NULL_HDBC;
    std::string FServer;
    bool FInTransaction = false;
    bool FServerLocks = false;
};

// Braces an attribute value that holds a character with a meaning in the
// connection string, doubling any closing brace.
std::string Attribute(std::string_view key, std::string_view value) {
    bool plain = value.find_first_of(";{}=") == std::string_view::npos && (value.empty() || (value.front() != ' ' && value.back() != ' '));
    std::string r(key);
    r += '=';
    if (plain) {
        r += value;
    } else {
        r += '{';
        for (char ch : value) {
            r += ch;
            if (ch == '}') r += '}';
        }
        r += '}';
    }
    r += ';';
    return r;
}

}  // namespace

std::string BuildODBCConnectionString(const TConnectParams& p) {
    std::string driver = p.Options->Values("ODBCDriver");
    if (driver.empty()) driver = "FreeTDS";
    std::string cs = Attribute("DRIVER", driver);
    if (!p.Server.empty()) cs += Attribute("SERVER", p.Server);
    if (!p.Database.empty()) cs += Attribute("DATABASE", p.Database);
    if (p.Options->Values("Authentication") == "auWindows") {
        cs += "Trusted_Connection=Yes;";
    } else {
        if (!p.Username.empty()) cs += Attribute("UID", p.Username);
        if (!p.Password.empty()) cs += Attribute("PWD", p.Password);
    }
    return cs;
}

std::unique_ptr<TConnectionBackend> OpenODBC(const TConnectParams& params) {
    return std::make_unique<TODBCConnection>(params);
}

}  // namespace Db::detail
