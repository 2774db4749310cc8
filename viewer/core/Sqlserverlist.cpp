#include "viewer/core/Sqlserverlist.h"

#include <algorithm>
#include <cstdlib>

#include "archive/Database.h"
#include "platform/Format.h"
#include "platform/IniFile.h"
#include "platform/StringList.h"
#include "platform/Text.h"

namespace Viewer {

namespace {

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

void AddOnce(std::vector<std::string>& list, const std::string& name) {
    if (name.empty()) return;
    const std::string key = Lower(name);
    if (std::none_of(list.begin(), list.end(), [&](const std::string& s) { return Lower(s) == key; }))
        list.push_back(name);
}

template <class Each>
void ForEachSection(const std::string& file, Each each) {
    rtl::TIniDocument ini;
    try {
        ini.Load(file);
    } catch (const std::exception&) {
        return;
    }
    rtl::TStringList sections;
    ini.ReadSections(sections);
    for (int i = 0; i < sections.Count(); ++i) each(ini, sections[i]);
}

}  // namespace

TServerConfigFiles DefaultServerConfigFiles() {
    TServerConfigFiles f;
    const std::string home = Env("HOME");
    if (!Env("FREETDSCONF").empty()) f.FreeTDS.push_back(Env("FREETDSCONF"));
    if (!home.empty()) f.FreeTDS.push_back(home + "/.freetds.conf");
    f.FreeTDS.push_back("/etc/freetds/freetds.conf");
    if (!Env("ODBCINI").empty()) f.ODBC.push_back(Env("ODBCINI"));
    if (!home.empty()) f.ODBC.push_back(home + "/.odbc.ini");
    f.ODBC.push_back(Env("ODBCSYSINI").empty() ? "/etc/odbc.ini" : Env("ODBCSYSINI") + "/odbc.ini");
    return f;
}

std::vector<std::string> ConfiguredServers(const TServerConfigFiles& files) {
    std::vector<std::string> servers;
    for (const auto& file : files.FreeTDS)
        ForEachSection(file, [&](const rtl::TIniDocument&, const std::string& section) {
            if (Lower(section) != "global") AddOnce(servers, section);
        });
    for (const auto& file : files.ODBC)
        ForEachSection(file, [&](const rtl::TIniDocument& ini, const std::string& section) {
            const std::string driver = Lower(ini.ReadString(section, "Driver", ""));
            if (driver.find("tds") == std::string::npos) return;
            std::string server = rtl::Trim(ini.ReadString(section, "Servername", ""));
            if (server.empty()) server = rtl::Trim(ini.ReadString(section, "Server", ""));
            AddOnce(servers, server);
        });
    return servers;
}

std::vector<std::string> ListServerDatabases(const Db::TConnection& like, const std::string& user,
                                             const std::string& password, const std::string& server) {
    Db::TConnection c;
    c.SetProviderName(std::string(Db::SQLServerProviderName));
    c.SpecificOptions() = like.SpecificOptions();
    c.SpecificOptions().SetValue("Authentication", "auServer");
    c.SetServer(server);
    c.SetUsername(user);
    c.SetPassword(password);
    c.Connect();
    Db::TQuery q(&c);
    q.SetSQL("SELECT name FROM sys.databases ORDER BY name");
    q.Open();
    std::vector<std::string> names;
    for (; !q.Eof(); q.Next()) names.push_back(q.Fields(0).AsString());
    return names;
}

bool IsMissingODBCDriver(const std::exception& e) {
    auto* ms = dynamic_cast<const Db::EMSError*>(&e);
    if (!ms) return false;
    return ms->SqlState() == "IM002" || ms->SqlState() == "IM003" ||
           (ms->SqlState() == "01000" && ms->LastMessage().find("Can't open lib") != std::string::npos);
}

std::string ODBCDriverName(const Db::TConnection& connection) {
    std::string driver = connection.SpecificOptions().Values("ODBCDriver");
    return driver.empty() ? "FreeTDS" : driver;
}

std::string MissingDriverText(const std::string& error, const std::string& driver) {
    return rtl::Format(
        "Ошибка \"%s\".\nДля подключения к Microsoft SQL Server требуется установить\n"
        "драйвер ODBC \"%s\" (пакеты unixodbc и tdsodbc).\n"
        "Подробнее об установке программы можно прочитать в руководстве Tallo,\n"
        "раздел \"Введение\" -> \"Установка программы\" -> \"Многопользовательский режим работы\",\n"
        "пункт \"Клиентские компьютеры\".\n\nОткрыть руководство пользователя Tallo?",
        error, driver);
}

}  // namespace Viewer
