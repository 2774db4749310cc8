// "data.csv.index" as the loader reads it before it appends to data.csv.
// A refused index leaves the one in hand as it was. On an accepted one,
// the rows a window still needs lie in the window, in time order, apart
// and outside every span of their tape; once the window is added, nothing
// of it is missing.

#include <cmath>
#include <sstream>

#include "fuzz/FuzzInput.h"
#include "loader/Csvtapeindex.h"

using fuzz::Require;

namespace {

double Time(fuzz::TCursor& in) {
    const double t = static_cast<double>(static_cast<std::int32_t>(in.Word32())) / 64.0;
    return t;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::TCursor in(data, size);
    const std::uint8_t selector = in.Byte();
    const double a = Time(in), b = Time(in);
    std::istringstream text(in.Text(in.Size()));
    TCsvTapeIndex index;
    index.Settings = "kept";
    try {
        index.Read(text, "data.csv.index");
    } catch (const rtl::Exception& e) {
        Require(index.Settings == "kept" && index.Spans.empty(), "a refused index changed the one in hand");
        fuzz::TouchText(e.Message());
        return 0;
    }
    Require(index.Size >= 0, "a negative size");
    for (const TCsvTapeSpan& s : index.Spans) Require(s.Window.First <= s.Window.Last, "a span that ends before it starts");

    // The tape of a span of the file, or another.
    std::uint32_t serial = 7, tape = 9;
    if (!index.Spans.empty()) {
        const TCsvTapeSpan& s = index.Spans[selector % index.Spans.size()];
        serial = s.Serial;
        tape = s.Tape;
    }
    const TCsvWindow wanted{std::min(a, b), std::max(a, b)};
    double last = -HUGE_VAL;
    for (const TCsvWindow& gap : index.Missing(serial, tape, wanted)) {
        Require(wanted.First <= gap.First && gap.First <= gap.Last && gap.Last <= wanted.Last, "a gap outside the window");
        Require(gap.First > last, "gaps out of order or overlapping");
        last = gap.Last;
        for (const TCsvTapeSpan& s : index.Spans)
            if (s.Serial == serial && s.Tape == tape)
                Require(gap.Last < s.Window.First || s.Window.Last < gap.First, "a gap over rows the file holds");
    }
    index.Add(serial, tape, wanted);
    Require(index.Missing(serial, tape, wanted).empty(), "an added window is still missing");
    return 0;
}
