#pragma once
// Archive rows as fuzz input: each row is a table byte, then a kind byte
// and its payload per column in the schema's order. The fuzz target reads
// rows with FillArchive; the seed writer turns a test archive into the
// same bytes with EncodeArchive, so the fuzzer starts from rows that refer
// to each other the way a real archive's do.

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "archive/Database.h"
#include "fuzz/FuzzInput.h"

namespace fuzz {

struct TArchiveColumn {
    std::string Name;
    std::string Type;
};

inline const std::vector<std::string>& ArchiveTables() {
    static const std::vector<std::string> tables = {"device", "chinfo",   "tape",   "tapeinfo",   "tapecfg",
                                                    "data",   "eventlog", "report", "labels",     "history",
                                                    "history_ch", "history_event"};
    return tables;
}

inline const std::vector<TArchiveColumn>& ArchiveColumns(Db::TConnection& c, const std::string& table) {
    static std::map<std::string, std::vector<TArchiveColumn>> columns;
    auto& list = columns[table];
    if (list.empty()) {
        Db::TQuery q(&c);
        q.SetSQL("PRAGMA table_info(" + table + ")");
        Db::ReadQuery(q, [&] {
            for (; !q.Eof(); q.Next())
                list.push_back({q.FieldByName("name").AsString(), q.FieldByName("type").AsString()});
        });
    }
    return list;
}

// The kinds of a column's value.
enum TValueKind : std::uint8_t { NullValue, BigInt, Real, Text, Blob, SmallInt };

// A label's time and a view's name are never NULL: the copy matches labels
// and views by them, and a row without one matches nothing, so every copy
// would add it again.
inline bool NeverNull(const TArchiveColumn& column) { return column.Name == "rtime" || column.Name == "name"; }

inline std::int64_t Int64(TCursor& in) {
    const std::uint64_t low = in.Word32();
    return std::int64_t(low | std::uint64_t(in.Word32()) << 32);
}

// One value: small ids mostly, so that rows refer to each other.
inline void FillValue(Db::TParam& p, const TArchiveColumn& column, TCursor& in) {
    const std::uint8_t kind = in.Byte() % 8;
    switch (kind == NullValue && NeverNull(column) ? SmallInt : kind) {
        case NullValue: p.SetNull(Db::TFieldType::String); break;
        case BigInt: p.SetLargeInt(Int64(in)); break;
        case Real: p.SetFloat(double(std::int32_t(in.Word32())) / 64.0); break;
        case Text: p.SetString(in.Text(in.Byte())); break;
        case Blob: {
            const std::string bytes = in.Text(in.Byte());
            p.SetBlob(bytes.data(), bytes.size());
            break;
        }
        default: p.SetLargeInt(in.Byte() & 7); break;
    }
}

// Up to `rows` rows into the archive; a row the schema refuses is left
// out, as another program's archive could not hold it either.
inline void FillArchive(Db::TConnection& c, TCursor& in, int rows) {
    for (int n = 0; n < rows && in.Size() > 0; ++n) {
        const std::string& table = ArchiveTables()[in.Byte() % ArchiveTables().size()];
        const auto& list = ArchiveColumns(c, table);
        std::string names, markers;
        for (const auto& column : list) {
            names += (names.empty() ? "" : ", ") + column.Name;
            markers += (markers.empty() ? ":" : ", :") + column.Name;
        }
        Db::TQuery q(&c);
        q.SetSQL("INSERT INTO " + table + " (" + names + ") VALUES (" + markers + ")");
        for (const auto& column : list) FillValue(q.ParamByName(column.Name), column, in);
        try {
            q.Execute();
        } catch (const rtl::Exception&) {
        }
    }
}

inline void PutWord32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out += char(v >> (8 * i));
}

// Every row of the archive as FillArchive reads it back; the row count.
inline int EncodeArchive(Db::TConnection& c, std::string& out) {
    int rows = 0;
    for (std::size_t t = 0; t < ArchiveTables().size(); ++t) {
        const auto& list = ArchiveColumns(c, ArchiveTables()[t]);
        Db::TQuery q(&c);
        q.SetSQL("SELECT * FROM " + ArchiveTables()[t] + " ORDER BY 1");
        Db::ReadQuery(q, [&] {
            for (; !q.Eof(); q.Next(), ++rows) {
                out += char(t);
                for (const auto& column : list) {
                    const Db::TField& f = q.FieldByName(column.Name);
                    std::string text = f.IsNull() ? std::string() : f.AsString();
                    if (f.IsNull()) {
                        out += char(NullValue);
                    } else if (f.DataType() == Db::TFieldType::Integer || f.DataType() == Db::TFieldType::LargeInt) {
                        const std::int64_t v = f.AsLargeInt();
                        if (v >= 0 && v < 8) {
                            out += char(SmallInt);
                            out += char(v);
                        } else {
                            out += char(BigInt);
                            PutWord32(out, std::uint32_t(std::uint64_t(v)));
                            PutWord32(out, std::uint32_t(std::uint64_t(v) >> 32));
                        }
                    } else if (f.DataType() == Db::TFieldType::Float) {
                        out += char(Real);
                        PutWord32(out, std::uint32_t(std::int32_t(f.AsFloat() * 64.0)));
                    } else {
                        if (f.DataType() == Db::TFieldType::Blob) {
                            const auto bytes = f.AsBytes();
                            text.assign(bytes.begin(), bytes.end());
                        }
                        out += char(f.DataType() == Db::TFieldType::Blob ? Blob : Text);
                        text.resize(std::min<std::size_t>(text.size(), 255));
                        out += char(text.size());
                        out += text;
                    }
                }
            }
        });
    }
    return rows;
}

}  // namespace fuzz
