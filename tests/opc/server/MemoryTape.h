#pragma once
// A tape held in memory, handed out in blocks like the device's: for tests,
// fuzz targets and benchmarks that need no device. A limit below the block
// size makes every block come short, as from a device that answers with
// fewer bytes.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "opc/server/TapeStream.h"

namespace opctest {

class MemoryTapeReader : public opcserver::TGenStreamReader {
public:
    MemoryTapeReader(const std::uint8_t* data, std::size_t size, std::size_t limit = SIZE_MAX)
        : FData(data, data + size), FLimit(limit) {}
    std::uint32_t ReadBlock(std::uint32_t offset, std::uint32_t length, std::string& bytes) override {
        ++FCalls;
        const std::size_t n = offset >= FData.size() ? 0 : std::min({std::size_t {length}, FLimit, FData.size() - offset});
        bytes.append(reinterpret_cast<const char*>(FData.data()) + offset, n);
        return static_cast<std::uint32_t>(n);
    }
    unsigned Calls() const noexcept { return FCalls; }

private:
    std::vector<std::uint8_t> FData;
    std::size_t FLimit;
    unsigned FCalls = 0;
};

inline std::shared_ptr<opcserver::TTapeSectionStream> MemoryTapeStream(const std::uint8_t* data, std::size_t size,
                                                                       std::uint32_t blockSize = 250,
                                                                       std::size_t limit = SIZE_MAX) {
    return std::make_shared<opcserver::TTapeSectionStream>(static_cast<std::uint32_t>(size), blockSize,
                                                           std::make_unique<MemoryTapeReader>(data, size, limit));
}

// What a call raised: "none", "data", "exchange" or "section <type>".
inline std::string Raised(const std::function<void()>& f) {
    try {
        f();
    } catch (const opcserver::ETapeSectionStream& e) {
        return "section " + std::to_string(e.SectionType());
    } catch (const opcserver::EGenStreamReader& e) {
        return e.DataError() ? "data" : "exchange";
    }
    return "none";
}

}  // namespace opctest
