#include "loader/Dbtarget.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "archive/Archiveschema.h"
#include "archive/Dbprovider.h"
#include "archive/Regsyncdb.h"
#include "loader/Consoleoutput.h"
#include "loader/Loaderjob.h"
#include "platform/Numbers.h"

int ReportArchiveDbQueryError(const Db::EDatabaseError& error) {
    std::string text;
    if (error.Message() == RequiredProviderNotInstalled) {
        ConFWPrintf(stderr, "\nERROR {%u} %s\nPossible reason: Microsoft SQL Server Native Client not installed", 331u,
                    error.Message().c_str());
    } else if (dynamic_cast<const Db::EMSError*>(&error) && FormatDBError(error, text)) {
        // Only a server error has the details worth the longer text; an
        // SQLite error is told by its message.
        ConFWPrintf(stderr, "\nERROR {%u} %s\n", 335u, text.c_str());
    } else {
        ConFWPrintf(stderr, "\nERROR {%u} %s\n", 339u, error.Message().c_str());
    }
    return ExitDbUnreadable;
}

int CheckArchiveDbVersion(TRegSync& job) {
    Db::TQuery query(job.connection.get());
    query.SetAutoPrepare(false);
    query.SetSQL("select value from params where name='version'");
    try {
        query.Execute();
    } catch (const Db::EDatabaseError& e) {
        return ReportArchiveDbQueryError(e);
    }

    if (!query.Active() || query.Eof()) {
        ConFWPrintf(stderr, "ERROR: Incorrect DB\n");
        return ExitDbNoVersion;
    }
    const Db::TField* field = query.FindField("value");
    if (!field || field->IsNull() || field->DataType() != Db::TFieldType::String) {
        ConFWPrintf(stderr, "ERROR: Incorrect DB\n");
        return ExitDbUnreadable;
    }
    const std::string text = field->AsString();
    std::int32_t version = 0;
    if (!rtl::TryStrToInt(text, version) || version < 1) {
        ConFWPrintf(stderr, "ERROR: Incorrect DB version\n");
        return ExitDbUnreadable;
    }
    if (version < LoaderArchiveDbVersion) {
        ConFWPrintf(stderr, "ERROR: Unsupported DB version (%s). Open it in the latest tallo to upgrade it\n",
                    text.c_str());
        return ExitDbWrongVersion;
    }
    if (version > LoaderArchiveDbVersion) {
        ConFWPrintf(stderr, "ERROR: Unsupported new DB version (%s). Upgrade porlynet to the latest version\n",
                    text.c_str());
        return ExitDbWrongVersion;
    }
    query.Close();
    try {
        RegArchive::PrepareForWriting(*job.connection);
    } catch (const Db::EDatabaseError& e) {
        return ReportArchiveDbQueryError(e);
    }
    auto db = std::make_unique<RegSync::TRegSyncDB>();
    db->SetConnection(job.connection.get());
    job.db = std::move(db);
    return 0;
}

// ---- The database password ----

namespace {

std::optional<std::string> SystemGetEnv(const char* name) {
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string(value);
}

// Reads one line from the controlling terminal with echo off; the terminal
// is put back as it was on every path.
std::optional<std::string> TerminalPrompt(std::string_view prompt) {
    const int fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    struct termios saved {};
    const bool haveTermios = ::tcgetattr(fd, &saved) == 0;
    if (!haveTermios) {
        ::close(fd);
        return std::nullopt;
    }
    struct termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    quiet.c_lflag |= ECHONL;
    if (::write(fd, prompt.data(), prompt.size()) < 0) {
        ::close(fd);
        return std::nullopt;
    }
    ::tcsetattr(fd, TCSAFLUSH, &quiet);
    std::string line;
    bool ended = false;
    char c = 0;
    for (;;) {
        const ssize_t n = ::read(fd, &c, 1);
        if (n <= 0) break;
        if (c == '\n' || c == '\r') {
            ended = true;
            break;
        }
        line += c;
    }
    ::tcsetattr(fd, TCSAFLUSH, &saved);
    ::close(fd);
    if (!ended && line.empty()) return std::nullopt;
    return line;
}

}  // namespace

TPasswordSources SystemPasswordSources() { return {SystemGetEnv, TerminalPrompt}; }

std::string GetDatabasePassword(const std::optional<std::string>& switchValue, bool askUser,
                                const TPasswordSources& sources) {
    if (switchValue) return *switchValue;
    if (sources.GetEnv) {
        if (auto value = sources.GetEnv(DbPasswordEnvVar)) return *value;
    }
    if (askUser && sources.Prompt) {
        if (auto value = sources.Prompt(DbPasswordPrompt)) return *value;
    }
    return {};
}
