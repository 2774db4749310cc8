// A user table's point file as the table editor imports it, up to the
// number of points the first byte allows. A refused file leaves the points
// as they were; the points an accepted one gives export and import again
// to the same text.

#include <cmath>
#include <limits>

#include "fuzz/FuzzInput.h"
#include "model/Regconfig.h"
#include "platform/StringList.h"

using fuzz::Require;

namespace {

std::string Exported(const TRegUserTable& table) {
    rtl::TStringList lines;
    table.ExportToText(lines);
    std::string text;
    for (int i = 0; i < lines.Count(); ++i) text += lines[i] + "\n";
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::TCursor in(data, size);
    const unsigned maxPoints = in.Byte() * 8u + 1;
    const std::string text = in.Text(in.Size());
    TRegUserTable table;
    table.Points = {{1.5f, -2.5f}};
    try {
        table.ImportFromText(text, maxPoints);
    } catch (const rtl::Exception& e) {
        Require(table.Points.size() == 1 && table.Points[0].X == 1.5f, "a refused file changed the points");
        fuzz::TouchText(e.Message());
        return 0;
    }
    Require(table.Points.size() <= maxPoints, "more points than were allowed");
    Require(table.PointCount() == table.Points.size(), "the header does not count the points");
    for (const TRegTablePoint32& p : table.Points)
        Require(std::isfinite(p.X) && std::isfinite(p.Y), "a point no device holds");
    const std::string first = Exported(table);
    TRegUserTable again;
    again.ImportFromText(first, maxPoints);
    Require(Exported(again) == first, "the exported points do not import to the same text");
    return 0;
}
