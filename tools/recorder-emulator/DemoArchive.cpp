// demo-archive: makes the empty archive database the demo loads into, and
// tells what one holds. The loader only ever adds to an existing archive.
//   demo-archive create FILE
//   demo-archive summary FILE

#include <cstdio>
#include <string>

#include "archive/Archiveschema.h"
#include "archive/Database.h"
#include "platform/Exception.h"
#include "platform/FileSystem.h"

namespace {

int Usage() {
    std::fputs("usage: demo-archive create FILE | summary FILE\n", stderr);
    return 2;
}

std::int64_t Rows(Db::TConnection& conn, const char* table) {
    Db::TQuery q(&conn);
    q.SetSQL(std::string("SELECT COUNT(*) FROM ") + table);
    q.Open();
    return q.Fields(0).AsLargeInt();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return Usage();
    const std::string verb = argv[1], file = argv[2];
    try {
        Db::TConnection conn;
        conn.SetProviderName("SQLite");
        conn.SetDatabase(file);
        if (verb == "create") {
            if (rtl::FileExists(file)) {
                std::fprintf(stderr, "demo-archive: %s already exists\n", file.c_str());
                return 1;
            }
            RegArchive::CreateDatabase(conn);
        } else if (verb == "summary") {
            if (!rtl::FileExists(file)) {
                std::fprintf(stderr, "demo-archive: no file %s\n", file.c_str());
                return 1;
            }
            conn.Connect();
            struct {
                const char* Table;
                const char* What;
            } const tables[] = {{"device", "recorders"}, {"tape", "tapes"},     {"data", "channel blocks"},
                                {"eventlog", "events"},  {"report", "report rows"}, {"labels", "tags"}};
            for (const auto& t : tables)
                std::printf("  %-15s %lld (table %s)\n", t.What, static_cast<long long>(Rows(conn, t.Table)), t.Table);
        } else {
            return Usage();
        }
        conn.Disconnect();
    } catch (const rtl::Exception& e) {
        std::fprintf(stderr, "demo-archive: %s\n", e.Message().c_str());
        return 1;
    }
    return 0;
}
