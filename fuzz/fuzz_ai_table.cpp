// The analog input's table file as the table editor imports it: the
// lines decoded by their byte-order mark, then the points. A refused file
// leaves the table as it was; an accepted one writes back and reads again
// to the same points.

#include <cmath>
#include <limits>

#include "configurator/core/Tablefunction.h"
#include "fuzz/FuzzInput.h"
#include "platform/StringList.h"

using fuzz::Require;

namespace {

bool SamePoints(const TAITable& a, const TAITable& b) {
    if (a.Count != b.Count) return false;
    for (unsigned i = 0; i < a.Count; ++i)
        if (a.Points[i].X != b.Points[i].X || a.Points[i].Y != b.Points[i].Y) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::TInputStream stream(data, size);
    rtl::TStringList lines;
    lines.LoadFromStream(stream);
    TAITable table;
    table.Count = 1;
    table.Points[0] = {1.5f, -2.5f};
    const TAITable before = table;
    if (const auto error = ParseTableLines(lines, table)) {
        Require(error->Line >= 1 && static_cast<int>(error->Line) <= lines.Count(), "the refused line is no line");
        Require(SamePoints(table, before), "a refused file changed the table");
        fuzz::TouchText(error->Message());
        return 0;
    }
    Require(table.Count <= TAITable::Limit, "more points than a table holds");
    for (unsigned i = 0; i < table.Count; ++i)
        Require(std::isfinite(table.Points[i].X) && std::isfinite(table.Points[i].Y), "a point no device holds");
    rtl::TMemoryStream out;
    WriteTableText(out, table);
    out.SetPosition(0);
    rtl::TStringList written;
    written.LoadFromStream(out);
    TAITable again;
    Require(!ParseTableLines(written, again), "the written table does not read back");
    Require(SamePoints(again, table), "the written table reads back other points");
    return 0;
}
