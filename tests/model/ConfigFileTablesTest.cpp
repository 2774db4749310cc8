// Which tables a file holds: each capability bit that gates a table puts
// it into the file and leaves it out without the bit, in the fixed part
// (G2 firmware) and in the optional part (before G1).

#include <gtest/gtest.h>

#include <algorithm>

#include "model/Regconfig.h"
#include "support/ConfigBuilder.h"
#include "support/ConfigFileBytes.h"

namespace {

using testsupport::SaveConfigBytes;


using Bytes = testsupport::FileBytes;

// The ids of the tables after the magic, in file order, walked by the
// frames alone: u8 id, u8 count, u16 size (u32 for the blobs 129 and 130),
// the records and a CRC when there are any.
std::vector<int> TableIds(const Bytes& file) {
    std::vector<int> ids;
    std::size_t at = 4;
    while (at < file.size()) {
        const std::uint8_t id = file.at(at);
        const bool blob = id == 129 || id == 130;
        const std::size_t count = file.at(at + 1);
        std::size_t size = file.at(at + 2) | file.at(at + 3) << 8;
        if (blob) size |= std::size_t(file.at(at + 4)) << 16 | std::size_t(file.at(at + 5)) << 24;
        const std::size_t body = count * size;
        at += (blob ? 6 : 4) + body + (body ? (blob ? 4 : 2) : 0);
        ids.push_back(id);
    }
    EXPECT_EQ(at, file.size()) << "the frames do not end with the file";
    return ids;
}

bool Holds(const std::vector<int>& ids, int id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

struct Gate {
    const char* Name;
    unsigned Bit;  // of the option word: byte 112 holds bits 0 to 7
    int Table;
};

const Gate Gates[] = {
    {"schedule", 0, 42},        {"timers", 3, 41},           {"tablo", 8, 43},
    {"totalisers", 9, 44},      {"text panels", 10, 46},     {"tag fields", 13, 45},
    {"schemes", 14, 129},       {"program", 15, 130},        {"user tables", 19, 47},
    {"indicators 1", 24, 80},   {"regulators", 25, 64},      {"indicators 2", 27, 80},
};

std::unique_ptr<TRegConfig> Device(std::uint32_t v, std::uint32_t options) {
    testsupport::ConfigBuilder b(v);
    b.AI(2).DO(2).PowerSupplies(1).Pages(1, 16).Timers(2).Totalisers(2).Regulators(2).TagFields(4);
    if (options & 1u) b.Schedule();
    if (options & 1u << 19) b.UserTables(2);
    b.Device().Options(options);
    auto c = b.Make();
    c->Info.FactoryNumber = 31;
    // The builder sets the bits of the blocks it sizes; the case decides.
    c->Info.Options = options;
    return c;
}

TEST(ConfigFileTables, EachCapabilityBitGatesItsTable) {
    for (std::uint32_t v : {RegVersion(2, 1, 100), RegVersion(2, 1, 160)}) {
        for (const Gate& g : Gates) {
            SCOPED_TRACE(std::string(g.Name) + " " + VersionToText(v));
            // Regulator records exist from 2.1.150 only.
            const bool possible = g.Table != 64 || v >= RegVersion(2, 1, 150);
            for (bool with : {false, true}) {
                auto c = Device(v, with ? 1u << g.Bit : 0u);
                Bytes file;
                ASSERT_NO_THROW(file = SaveConfigBytes(*c));
                const auto ids = TableIds(file);
                EXPECT_EQ(Holds(ids, g.Table), with && possible) << (with ? "with the bit" : "without");
                TRegConfig back;
                rtl::TMemoryStream s;
                s.WriteBuffer(file.data(), static_cast<std::int64_t>(file.size()));
                s.SetPosition(0);
                // The reader expects the table under the same gate.
                EXPECT_NO_THROW(back.LoadFromStream(s));
            }
        }
    }
}

// The fixed part ends with the G2 tables; summators and counters follow
// before G2 only, in the optional part after the fixed one.
TEST(ConfigFileTables, OrderOfTheFixedAndTheOptionalPart) {
    struct Case {
        std::uint32_t Version;
        std::vector<int> Tail;  // the ids after the display pages
    } const cases[] = {
        {RegVersion(2, 1, 100), {36, 64, 39, 40, 41, 42, 44, 45, 46}},
        {RegVersion(2, 1, 140), {36, 64, 44, 41, 39, 40, 42, 45, 46}},
        {RegVersion(2, 1, 156), {36, 64, 44, 41, 39, 40, 42, 45, 46}},
        {RegVersion(2, 1, 157), {36, 64, 44, 41, 42, 45, 46}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(VersionToText(k.Version));
        auto c = Device(k.Version, 1u << 0 | 1u << 3 | 1u << 9 | 1u << 10 | 1u << 13 | 1u << 25);
        const auto ids = TableIds(SaveConfigBytes(*c));
        const auto pages = std::find(ids.begin(), ids.end(), 38);
        ASSERT_NE(pages, ids.end());
        std::vector<int> tail(pages + 1, ids.end());
        // The regulators stand where the firmware has their records.
        std::vector<int> expected = k.Tail;
        if (k.Version < RegVersion(2, 1, 150)) expected.erase(std::find(expected.begin(), expected.end(), 64));
        EXPECT_EQ(tail, expected);
    }
}

}  // namespace
