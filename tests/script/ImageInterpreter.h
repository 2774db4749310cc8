#pragma once
// A small interpreter of compiled program images, written for the tests
// apart from the compiler (its own header reader and opcode meanings), so
// that a misreading cannot hide in both.

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace imagerun {

using Native = std::function<std::int64_t(std::span<const std::int64_t> args)>;
// Reads one cell of the running program's data (an argument passed by
// reference arrives as its address).
using CellReader = std::function<std::int64_t(std::int64_t address)>;
using ReadingNative = std::function<std::int64_t(std::span<const std::int64_t> args, const CellReader& read)>;

// A piece of code as the overlay table lists it (offset within the code).
struct CodePiece {
    std::uint32_t Start = 0, Size = 0;
};

struct Outcome {
    // The halt code (0 normal end, 1 exit, 2 assertion, 12 sleep, 13 wrong
    // state),
    // or one of the faults below.
    int Halt = -1;
    std::string Fault;                 // empty unless the run failed
    std::int64_t Result = 0;           // PRI at the end
    std::vector<std::uint8_t> Data;    // the data section after the run
    std::int64_t Steps = 0;
};

class Interpreter {
public:
    // False (with Error()) when the header is not a readable image.
    bool Load(const std::vector<std::uint8_t>& image);
    void Bind(const std::string& name, Native native) {
        FNatives[name] = [n = std::move(native)](std::span<const std::int64_t> args, const CellReader&) { return n(args); };
    }
    void Bind(const std::string& name, ReadingNative native) { FNatives[name] = std::move(native); }
    // Runs from the entry point, or from the named public function.
    Outcome Run(const std::string& publicName = {}, std::int64_t stepLimit = 1'000'000);
    const std::string& Error() const noexcept { return FError; }

private:
    std::vector<std::uint8_t> FImage;
    std::map<std::string, ReadingNative> FNatives;
    std::vector<CodePiece> FOverlays;  // empty unless the image runs in overlays
    std::vector<std::string> FNativeNames;
    std::map<std::string, std::uint32_t> FPublics;
    std::string FError;
    int FCell = 4;
    std::uint32_t FCod = 0, FDat = 0, FHea = 0, FStp = 0, FCip = 0;
};

}  // namespace imagerun
