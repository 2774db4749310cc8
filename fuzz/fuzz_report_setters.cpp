// The totaliser report setters: firmware and totaliser count from the
// front, then the information block, configuration records of sizes the
// input picks, and the report data block from the rest. Built lists must
// be sorted, within their record counts, with monthly records on day 1.

#include <algorithm>

#include "fuzz/FuzzInput.h"
#include "opc/server/TotaliserReports.h"

using namespace opcserver;

namespace {

constexpr std::size_t ConfigSizes[] = {80, 200, 248, 79};
constexpr std::size_t DataSizes[] = {4428, 8508, 16668};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::TCursor in(data, size);
    TTotaliserReports r;
    try {
        const std::uint32_t firmware = in.Word32();
        const std::string info = in.Text(20 + in.Byte() % 2);
        r.SetHeader(firmware, reinterpret_cast<const std::uint8_t*>(info.data()), info.size());
        const unsigned configs = in.Byte() % 18;
        for (unsigned i = 0; i < configs; ++i) {
            const std::size_t n = ConfigSizes[in.Byte() % 4];
            const std::string record = in.Text(n);
            r.SetTotaliserSettings(in.Byte() % 18, reinterpret_cast<const std::uint8_t*>(record.data()), record.size());
        }
        // The data block takes the rest, repeated up to the size picked.
        std::string block = in.Text(in.Size());
        if (block.empty()) block.push_back('\0');
        const std::size_t want = DataSizes[static_cast<unsigned char>(block[0]) % 3];
        std::string full;
        while (full.size() < want) full += block;
        full.resize(want);
        r.SetReportData(reinterpret_cast<const std::uint8_t*>(full.data()), full.size());
        r.BuildReports();
    } catch (const Registrator::ERegReportException&) {
        return 0;
    }
    fuzz::Require(r.ReportsBuilt(), "lists built without the flag");
    for (std::size_t k = 0; k < ReportListCount; ++k) {
        const auto& list = r.List(k);
        fuzz::Require(list.size() <= ReportListRecords[k], "more records than the block holds");
        fuzz::Require(std::is_sorted(list.begin(), list.end(),
                                     [](const TReportRecord& a, const TReportRecord& b) { return a.timeWord < b.timeWord; }),
                      "a list out of time order");
        for (const auto& rec : list) {
            fuzz::Require(rec.timeWord != 0, "an empty record listed");
            if (k == 3) fuzz::Require(TimeWordDay(rec.timeWord) == 1, "a monthly record not on the 1st");
            fuzz::TouchValue(rec.values);
            fuzz::TouchValue(rec.utcTime);
        }
    }
    return 0;
}
