#pragma once
// What "data.csv" holds, kept beside it in "data.csv.index": the length of
// the file as last committed, the CSV settings its rows were written with,
// and per tape (recorder serial, tape id) the spans of sample time whose
// rows are in it. A run appends only rows outside those spans and commits
// the file and the index together, so any sequence of runs, windows,
// growing tapes and interruptions leaves every row in the file once.

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

#include "platform/DateTime.h"

inline constexpr const char* TapeCsvIndexSuffix = ".index";

// Sample times, both ends included.
struct TCsvWindow {
    rtl::TDateTime First = 0;
    rtl::TDateTime Last = 0;
};

struct TCsvTapeSpan {
    std::uint32_t Serial = 0;
    std::uint32_t Tape = 0;
    TCsvWindow Window;
};

class TCsvTapeIndex {
public:
    std::string Settings;      // as made by the caller; compared byte by byte
    std::int64_t Size = 0;     // bytes of the data file covered by the index
    std::vector<TCsvTapeSpan> Spans;

    // False when there is no index file; a file that is not an index raises
    // rtl::Exception naming it.
    bool Load(const std::string& fileName);
    // The index's text; what is not an index raises as Load does.
    void Read(std::istream& in, const std::string& fileName);
    // Written whole under a temporary name, flushed to the disk and renamed
    // over the old index. Failures raise rtl::EWriteError; the old index
    // then stays.
    void Save(const std::string& fileName) const;

    // The parts of `wanted` that no span of the tape covers, in time order.
    std::vector<TCsvWindow> Missing(std::uint32_t serial, std::uint32_t tape, const TCsvWindow& wanted) const;
    // Records `window` as written for the tape, merged with its spans.
    void Add(std::uint32_t serial, std::uint32_t tape, const TCsvWindow& window);
};

// Called between the steps of an append, for tests that stop the process
// there: 0 the data file repaired, 1 its new rows written and flushed, 2
// the new index written but not yet renamed, 3 the index committed.
extern void (*CsvAppendStepHook)(int step);
inline void CsvAppendStep(int step) {
    if (CsvAppendStepHook) CsvAppendStepHook(step);
}
