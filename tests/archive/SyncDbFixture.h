#pragma once
// A fresh archive file per test with a writer bound to it, and small
// readers of what the writer left in the tables.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "archive/Archiveschema.h"
#include "archive/Database.h"
#include "archive/Regsyncdb.h"
#include "support/TempFolder.h"

namespace syncdbtest {

class SyncDbTest : public testsupport::TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        Conn.SetProviderName("SQLite");
        Conn.SetDatabase(Name("archive.vtq"));
        RegArchive::CreateDatabase(Conn);
        Db.SetConnection(&Conn);
    }
    void TearDown() override {
        Db.SetConnection(nullptr);
        Conn.Disconnect();
        TempFolderTest::TearDown();
    }

    std::int64_t Count(const std::string& sqlTail) {
        Db::TQuery q(&Conn);
        q.SetSQL("SELECT count(*) FROM " + sqlTail);
        q.Open();
        return q.Fields(0).AsLargeInt();
    }
    // One column of every row, NULL as nullopt.
    std::vector<std::optional<std::int64_t>> Ints(const std::string& sql) {
        Db::TQuery q(&Conn);
        q.SetSQL(sql);
        std::vector<std::optional<std::int64_t>> out;
        for (q.Open(); !q.Eof(); q.Next())
            out.push_back(q.Fields(0).IsNull() ? std::nullopt : std::optional(q.Fields(0).AsLargeInt()));
        return out;
    }
    std::vector<std::string> Texts(const std::string& sql) {
        Db::TQuery q(&Conn);
        q.SetSQL(sql);
        std::vector<std::string> out;
        for (q.Open(); !q.Eof(); q.Next()) out.push_back(q.Fields(0).AsString());
        return out;
    }

    Db::TConnection Conn;
    RegSync::TRegSyncDB Db;
};

}  // namespace syncdbtest
