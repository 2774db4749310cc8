// Rows and blobs of another archive as the archive copy takes them: a
// source archive whose every table is filled from the input (small ids so
// that keys meet and collide, NULLs, numbers, text and blobs in any
// column) is copied into a target that may hold rows of its own. Whatever
// the copy refuses, the target stays a sound database, and a second run
// over the same source after a clean first one changes nothing.

#include "fuzz/ArchiveRows.h"
#include "fuzz/FuzzInput.h"
#include "viewer/core/ImportFixture.h"

using fuzz::Require;

namespace {

std::string Check(Db::TConnection& c, const char* pragma) {
    Db::TQuery q(&c);
    q.SetSQL(pragma);
    return Db::ReadQuery(q, [&] { return q.Eof() ? std::string("ok") : q.Fields(0).AsString(); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::TCursor in(data, size);
    const std::uint8_t options = in.Byte();
    const int targetRows = in.Byte();

    Db::TConnection source, target;
    importtest::OpenSQLite(source, ":memory:");
    importtest::OpenSQLite(target, ":memory:");
    fuzz::FillArchive(target, in, targetRows);
    fuzz::FillArchive(source, in, 1 << 12);

    importtest::TTestImport copy;
    copy.SetConnections(&source, &target);
    Viewer::TImportSnapshot snapshot;
    try {
        snapshot = Viewer::ReadImportSnapshot(source);
    } catch (const rtl::Exception&) {
        return 0;  // the window lists nothing of such a source, so no run starts
    }
    const bool tapes = options & 1, events = options & 2, labels = options & 4, records = options & 8;
    Require(copy.RunCopy(snapshot, tapes, events, labels, records), "an idle copy would not start");
    Require(Check(target, "PRAGMA integrity_check") == "ok", "the copy left a damaged target");
    if (copy.LastError().empty() && copy.Summary().RecordFailures == 0 && copy.Summary().CommonLabelFailures == 0) {
        const auto before = importtest::Dump(target);
        Require(copy.RunCopy(snapshot, tapes, events, labels, records), "an idle copy would not start");
        Require(copy.LastError().empty(), "a clean copy failed when run again");
        Require(importtest::Dump(target) == before, "a second copy of the same source changed the target");
    }
    copy.TerminateAndWait();
    return 0;
}
