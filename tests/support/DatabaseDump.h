#pragma once
// A whole SQLite database as rows of text, for tests that compare a
// database with what it was before or with another one: the schema and the
// engine's own tables count as well, so nothing can differ unseen.

#include <string>
#include <vector>

#include "archive/Database.h"

namespace testsupport {

// One entry a row: sqlite_master first, then every table by name, each in
// rowid order; the entry is the table's name, then each value with its
// type, a blob byte for byte.
inline std::vector<std::string> DumpDatabase(Db::TConnection& conn) {
    std::vector<std::string> tables{"sqlite_master"};
    {
        Db::TQuery q(&conn);
        q.SetSQL("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name");
        for (q.Open(); !q.Eof(); q.Next()) tables.push_back(q.Fields(0).AsString());
    }
    std::vector<std::string> rows;
    for (const std::string& table : tables) {
        Db::TQuery q(&conn);
        q.SetSQL("SELECT * FROM " + table + " ORDER BY rowid");
        for (q.Open(); !q.Eof(); q.Next()) {
            std::string row = table;
            for (std::size_t i = 0; i < q.FieldCount(); ++i) {
                const Db::TField& f = q.Fields(i);
                row += "|" + std::to_string(static_cast<int>(f.DataType())) + ":";
                row += f.IsNull() ? "NULL" : f.DataType() == Db::TFieldType::Blob ? f.RawText() : f.AsString();
            }
            rows.push_back(row);
        }
    }
    return rows;
}

}  // namespace testsupport
