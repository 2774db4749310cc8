#pragma once
// What the SQL Server connection dialog asks of the system: the servers
// named in the FreeTDS and ODBC configuration (the network is not
// searched), the databases on a server, and the message for a missing
// ODBC driver.

#include <exception>
#include <string>
#include <vector>

namespace Db {
class TConnection;
}

namespace Viewer {

struct TServerConfigFiles {
    std::vector<std::string> FreeTDS;  // freetds.conf files
    std::vector<std::string> ODBC;     // odbc.ini files
};
// The user's files before the machine's, as the libraries look for them
// ($FREETDSCONF, ~/.freetds.conf, /etc/freetds/freetds.conf; $ODBCINI,
// ~/.odbc.ini, $ODBCSYSINI/odbc.ini or /etc/odbc.ini).
TServerConfigFiles DefaultServerConfigFiles();

// The FreeTDS server entries (all but [global]) and the server of each
// ODBC data source with a TDS driver, in file order, each once (compared
// without regard to case). Missing or unreadable files are skipped.
std::vector<std::string> ConfiguredServers(const TServerConfigFiles& files);

// Why a Windows login cannot be used here: no domain login reaches the
// server from this system.
inline constexpr const char* WindowsLoginRefusal =
    "Проверка подлинности Windows здесь недоступна.\n"
    "Выберите проверку подлинности SQL Server и укажите имя пользователя и пароль.";

// The database names on `server`, asked over a connection of its own with
// the options of `like` and the given server login, so `like`
// keeps its connected state and database. Database errors are raised.
std::vector<std::string> ListServerDatabases(const Db::TConnection& like, const std::string& user,
                                             const std::string& password, const std::string& server);

// The driver manager's answers for a driver that is not registered or
// whose library is not installed.
bool IsMissingODBCDriver(const std::exception& e);
// The box offering the manual when the SQL Server driver is missing.
std::string MissingDriverText(const std::string& error, const std::string& driver);
// The driver a connection asks for ("FreeTDS" unless its options name one).
std::string ODBCDriverName(const Db::TConnection& connection);

}  // namespace Viewer
