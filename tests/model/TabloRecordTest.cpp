/*
 * Takes the tablo page, a grid of 32 cells with a background and a label, through its two binary
 * layouts of 36 and 200 bytes. ReadRecord finds the version in the Info it is given and the layout
 * in the record's size, while WriteRecord picks the layout from its version argument. The tests
 * therefore change Info.FirmwareVersion to steer reading and pass a version to steer writing. The
 * later tests leave the bytes aside and check channel remapping and the moving of cells, rows and
 * columns in memory.
 */
#include <gtest/gtest.h>

#include "base/Regexceptions.h"
#include "model/Regconfig.h"
#include "support/ConfigBuilder.h"
#include "support/RecordBytes.h"
#include "support/RecordChecks.h"

using namespace testsupport;

namespace {

std::unique_ptr<TRegConfig> MakeConfig(std::uint32_t version) {
    return ConfigBuilder(version).AI(12).DI(2).DO(2).Totalisers(2).Regulators(2).Tablo().Make();
}

// Takes the expected text from the exception itself, so a test depends on the error code and not
// on the wording.
std::string InvalidText(std::uint32_t code) { return EMervaneInvalid(code).Message(); }

TEST(TabloRecord, BothLayoutsReadAndWriteBack) {
    struct Case {
        std::uint32_t version;
        std::size_t size;
    };
    for (const Case& k : {Case{RegVersion(2, 1, 0), 36}, Case{RegVersion(2, 1, 116, 255), 36},
                          Case{RegVersion(2, 2, 2), 36}, Case{RegVersion(2, 1, 117), 200},
                          Case{RegVersion(2, 1, 160, 255), 200}}) {
        SCOPED_TRACE(k.version);
        auto c = MakeConfig(k.version);
        Bytes r(k.size, 0);
        r[0] = 1;
        if (k.size == 36) {
            // A short cell is one byte, kind in the low three bits and index in the upper five:
            // 0x19 is 25, or 1 + 3 * 8.
            r[4] = 0x19;             // AI 3
            // Cell 5 is column 1 of row 1, since a row has four cells; GetCell(1, 1) reads it back
            // below.
            r[4 + 5] = 3 | 1 << 3;   // DI 1
            r[4 + 31] = 5 | 1 << 3;  // TTL 1
        } else {
            PutText(r, 4, "Operator hall, panel 2");
            r[36] = ckAI, r[37] = 3;
            // A long cell takes two bytes, kind then index, starting at 36 after the label. Cell 5
            // is thus at 46 and 47, and cell 31 at 98 and 99.
            r[36 + 10] = ckDI, r[37 + 10] = 1;
            r[36 + 62] = ckCtl, r[37 + 62] = 1;
        }
        TRegDisplayPageTabloConfig& t = c->Tablo;
        t.ReadRecord(c->Info, r.data(), r.size());
        EXPECT_EQ(t.Background, 1);
        ASSERT_EQ(t.Cells.size(), 32u);
        EXPECT_EQ(t.GetCellAt(0).Kind, ckAI);
        EXPECT_EQ(t.GetCellAt(0).Index, 3u);
        EXPECT_EQ(t.GetCell(1, 1).Kind, ckDI);
        EXPECT_EQ(t.GetCell(1, 1).Index, 1u);
        EXPECT_EQ(t.GetCellAt(31).Kind, k.size == 36 ? ckTTL : ckCtl);
        EXPECT_EQ(t.Label, k.size == 36 ? "" : "Operator hall, panel 2");
        EXPECT_TRUE(t.IsUsed());
        EXPECT_EQ(TRegDisplayPageTabloConfig::RecordSize(k.version), k.size);
        Bytes out;
        EXPECT_EQ(t.WriteRecord(k.version, out), k.size);
        // Comparing the whole buffer also proves that the unused bytes are written as zeros.
        EXPECT_EQ(out, r);
    }
}

TEST(TabloRecord, CellPacking) {
    TRegDisplayPageTabloChannelConfig cell;
    cell.Kind = ckAI;
    cell.Index = 3;
    EXPECT_EQ(cell.PackByte(), 0x19);
    EXPECT_EQ(cell.PackWord(), (std::array<std::uint8_t, 2>{1, 3}));

    // The short layout keeps only 5 index bits.
    const std::uint32_t v = RegVersion(2, 1, 100);
    auto c = MakeConfig(v);
    c->Tablo.Cells[2].Kind = ckAI;
    // 40 is 101000 in binary; its low five bits are 01000, which is why 8 comes back.
    c->Tablo.Cells[2].Index = 40;
    Bytes out;
    c->Tablo.WriteRecord(v, out);
    TRegDisplayPageTabloConfig back;
    back.ReadRecord(c->Info, out.data(), out.size());
    EXPECT_EQ(back.Cells[2].Kind, ckAI);
    EXPECT_EQ(back.Cells[2].Index, 8u);
}

TEST(TabloRecord, BackgroundOutsideTheListReadsAsBlack) {
    auto c = MakeConfig(RegVersion(2, 1, 140));
    Bytes r(200, 0);
    // The low two bits of 5 are 01, so a result of 0 shows that the long layout judges the whole
    // byte.
    r[0] = 5;
    c->Tablo.ReadRecord(c->Info, r.data(), r.size());
    EXPECT_EQ(c->Tablo.Background, 0);
    Bytes s(36, 0);
    s[0] = 0xFD;  // bits 0-1: 1
    // The version is still 2.1.140, whose own records have 200 bytes: the 36-byte size alone
    // selects the short layout here.
    c->Tablo.ReadRecord(c->Info, s.data(), s.size());
    EXPECT_EQ(c->Tablo.Background, 1);
}

TEST(TabloRecord, RefusalsAndVersions) {
    auto c = MakeConfig(RegVersion(2, 1, 140));
    for (const std::size_t size : {35u, 37u, 199u, 201u}) {
        const Bytes r(size, 0);
        EXPECT_EQ(ThrownText<EMervaneInvalid>([&] { c->Tablo.ReadRecord(c->Info, r.data(), r.size()); }),
                  InvalidText(9976))
            << size;
    }
    const Bytes r(36, 0);
    // The record now has a valid size, so the version is the sole reason left for a refusal.
    c->Info.FirmwareVersion = RegVersion(2, 0, 255);
    EXPECT_THROW(c->Tablo.ReadRecord(c->Info, r.data(), r.size()), EMervaneUnsupportedOldVer);
    c->Info.FirmwareVersion = RegVersion(2, 1, 161);
    EXPECT_THROW(c->Tablo.ReadRecord(c->Info, r.data(), r.size()), EMervaneUnsupportedNewVer);
    Bytes out;
    // Unlike the reader, the writer does not throw for this version; it returns 0 and adds no
    // bytes.
    EXPECT_EQ(c->Tablo.WriteRecord(RegVersion(2, 0, 255), out), 0u);
    EXPECT_TRUE(out.empty());
    c->Tablo.Cells.resize(33);
    EXPECT_EQ(ThrownText<EMervaneInvalid>([&] { c->Tablo.WriteRecord(RegVersion(2, 1, 140), out); }),
              InvalidText(9977));
}

TEST(TabloRecord, ATabloNeverReadSavesAndLoadsBackEqual) {
    const std::uint32_t v = RegVersion(2, 1, 140);
    auto c = MakeConfig(v);
    EXPECT_EQ(c->Tablo.Cells.size(), 32u);
    Bytes out;
    c->Tablo.WriteRecord(v, out);
    TRegDisplayPageTabloConfig back;
    back.ReadRecord(c->Info, out.data(), out.size());
    EXPECT_EQ(back, c->Tablo);

    // Without any cells the record still holds 32 empty ones.
    TRegDisplayPageTabloConfig bare;
    out.clear();
    EXPECT_EQ(bare.WriteRecord(v, out), 200u);
    back.ReadRecord(c->Info, out.data(), out.size());
    EXPECT_EQ(back.Cells.size(), 32u);
    EXPECT_FALSE(back.IsUsed());
}

TEST(TabloRecord, RemapChannels) {
    // Four analog and two discrete inputs: index 9 falls outside the four and becomes 0, DI 1
    // exists and stays, and the output cell is emptied because the device has no outputs.
    auto c = ConfigBuilder(RegVersion(2, 1, 140)).AI(4).DI(2).Make();
    TRegDisplayPageTabloConfig& t = c->Tablo;
    t.Cells[0].Kind = ckAI, t.Cells[0].Index = 9;
    t.Cells[1].Kind = ckDI, t.Cells[1].Index = 1;
    t.Cells[2].Kind = ckDO, t.Cells[2].Index = 0;
    t.RemapChannels(c->Info);
    EXPECT_EQ(t.Cells[0].Kind, ckAI);
    EXPECT_EQ(t.Cells[0].Index, 0u);
    EXPECT_EQ(t.Cells[1].Kind, ckDI);
    EXPECT_EQ(t.Cells[1].Index, 1u);
    EXPECT_EQ(t.Cells[2].Kind, ckNone);
}

TEST(TabloPage, SwapsMoveWholeRowsAndColumns) {
    TRegDisplayPageTabloConfig t;
    t.Cells.resize(32);
    // Each cell carries its own position as index, so after a swap the value tells where the cell
    // came from.
    for (std::uint32_t i = 0; i < 32; ++i) t.Cells[i].Index = i;
    t.SwapColumns(0, 3);
    for (std::uint32_t row = 0; row < 8; ++row) {
        EXPECT_EQ(t.GetCell(0, row).Index, 4 * row + 3);
        EXPECT_EQ(t.GetCell(3, row).Index, 4 * row);
        EXPECT_EQ(t.GetCell(1, row).Index, 4 * row + 1);
    }
    t.SwapRows(1, 7);
    // Row 7, column 1 held 4 * 7 + 1 = 29, and row 1, column 1 held 5; column 1 was not touched by
    // the column swap.
    EXPECT_EQ(t.GetCell(1, 1).Index, 29u);
    EXPECT_EQ(t.GetCell(1, 7).Index, 5u);
    // Swapping a cell with itself must change nothing. Cell 4 holds 31 because the column swap
    // brought 31 to the start of row 7 and the row swap then moved it to row 1.
    t.SwapCells(4, 4);
    EXPECT_EQ(t.GetCellAt(4).Index, 31u);
}

}  // namespace
