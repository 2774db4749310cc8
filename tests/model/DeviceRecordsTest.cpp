/*
 * Feeds byte records made by the forge helpers to TRegInfo's decoders for the general record, the
 * device record and the single signal and channel records, and checks the fields that come out or
 * the code a refusal carries. Refusals are kept as tables of a valid base record, byte edits or a
 * new length, and the expected code, which ExpectRefused runs one by one. The general decoder goes
 * by the firmware version already in the TRegInfo, the device decoder by the one in its record.
 * Where extra outputs are to be counted, the device record has to be decoded first.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "base/Regexceptions.h"
#include "model/Registratorinfo.h"
#include "support/InfoBlockForge.h"

using forge::Rec;
using forge::Ver;

namespace {

using Edits = std::vector<std::pair<std::size_t, unsigned>>;

std::size_t DecodeGeneral(TRegInfo& info, std::uint32_t fw, const Rec& r) {
    // The general record is read in the form belonging to the version already set, so this has to
    // come first. The result is the length of that form, not the number of bytes passed.
    info.FirmwareVersion = fw;
    return info.DecodeGeneralInfo(r.B.data(), r.B.size());
}

std::size_t DecodeDevice(TRegInfo& info, const Rec& r) { return info.DecodeDeviceInfo(r.B.data(), r.B.size()); }

// One refusal to provoke. Base must decode without error as it stands; Changes holds byte offsets
// with their new values, and Length cuts or lengthens the record. As 0 in Length means unchanged,
// an empty record cannot be asked for.
struct Case {
    const char* What;
    std::uint32_t Firmware;  // general-info: the version in place; device-info: the record's
    bool Device;
    Rec Base;
    Edits Changes;
    std::size_t Length;  // 0: the record's own
    std::uint32_t Code;
};

// Works on a copy, since ExpectRefused decodes the Base as well. The edits go in before the
// resize, so their offsets refer to the full record even where it is cut afterwards.
Rec Edited(const Case& c) {
    Rec r = c.Base;
    for (const auto& [at, value] : c.Changes) r.U8(at, value);
    if (c.Length) r.Resize(c.Length);
    return r;
}

Rec G188(std::uint32_t fw) { return forge::LongGeneral(188, fw, 4, 6, 8, 8); }
Rec G207(std::uint32_t fw) { return forge::LongGeneral(207, fw, 4, 6, 8, 8); }
Rec G18() { return forge::ShortGeneral(true, Ver(1, 8, 0), 6, 4, 4, 5, 8, 8); }
Rec G110() { return forge::ShortGeneral(false, Ver(1, 10, 0), 3, 4, 8, 8, 8, 16); }
Rec G2x(std::uint32_t fw) { return forge::General2x(fw, 21, 4, 4, 6, 2, 8, 8, 2, {0, 0, 0, 0, 0, 0}); }

std::vector<Case> GeneralCases() {
    const std::uint32_t v13 = Ver(1, 3, 0), v16 = Ver(1, 6, 0), v19 = Ver(1, 9, 0), v18 = Ver(1, 8, 0);
    const std::uint32_t v110 = Ver(1, 10, 0), v2 = Ver(2, 1, 100), v150 = Ver(2, 1, 150);
    // A zero word takes four edits, one for each byte. Seventeen descriptors are refused on
    // 2.1.149 and 2.2.1, while 2.1.150 takes 24 and refuses 25; the two rows with 17 can share the
    // 2.1.100 record because the version in place decides. Bytes 32 to 37 hold the module codes,
    // so 35 is the fourth slot; code 22 is refused where FormLengthsAndLongerRecords has 21
    // accepted.
    return {
        {"1.3 short", v13, false, G188(v13), {}, 187, 3551},
        {"1.3 zero word", v13, false, G188(v13), {{1, 0}, {2, 0}, {3, 0}, {4, 0}}, 0, 3560},
        {"1.3 pair", v13, false, G188(v13), {{182, 5}}, 0, 3577},
        {"1.3 descriptors", v13, false, G188(v13), {{11, 10}}, 0, 3592},
        {"1.3 no DI", v13, false, G188(v13), {{184, 0}}, 0, 3619},
        {"1.3 fewer entries than inputs", v13, false, G188(v13), {{181, 3}}, 0, 3619},
        {"1.3 AI record size", v13, false, G188(v13), {{183, 9}}, 0, 3621},
        {"1.6 short", v16, false, G207(v16), {}, 206, 3648},
        {"1.6 time step", v16, false, G207(v16), {{9, 0}, {10, 0}}, 0, 3657},
        {"1.6 pair", v16, false, G207(v16), {{201, 5}}, 0, 3679},
        {"1.6 descriptors", v16, false, G207(v16), {{11, 9}}, 0, 3694},
        {"1.6 no DI", v16, false, G207(v16), {{203, 0}}, 0, 3722},
        {"1.6 DO record size", v16, false, G207(v16), {{206, 0}}, 0, 3724},
        {"1.8 short", v18, false, G18(), {}, 27, 3752},
        {"1.8 long", v18, false, G18(), {}, 29, 3762},
        {"1.8 no descriptors", v18, false, G18(), {{11, 0}}, 0, 3762},
        {"1.8 model", v18, false, G18(), {{8, 5}}, 0, 3772},
        {"1.8 no inputs", v18, false, G18(), {{21, 0}}, 0, 3805},
        {"1.8 AI record size", v18, false, G18(), {{22, 9}}, 0, 3807},
        {"1.9 short", v19, false, G207(v19), {}, 200, 3832},
        {"1.9 zero measuring firmware", v19, false, G207(v19), {{5, 0}, {6, 0}, {7, 0}, {8, 0}}, 0, 3841},
        {"1.9 pair", v19, false, G207(v19), {{205, 12}}, 0, 3861},
        {"1.9 descriptors", v19, false, G207(v19), {{11, 9}}, 0, 3876},
        {"1.9 no physical inputs", v19, false, G207(v19), {{201, 0}}, 0, 3904},
        {"1.9 DI record size", v19, false, G207(v19), {{204, 0}}, 0, 3906},
        {"1.10 long", v110, false, G110(), {}, 29, 3934},
        {"1.10 zero word", v110, false, G110(), {{0, 0}, {1, 0}, {2, 0}, {3, 0}}, 0, 3943},
        {"1.10 model", v110, false, G110(), {{8, 8}}, 0, 3959},
        {"2.x short", v2, false, G2x(v2), {}, 47, 4016},
        {"2.x time step", v2, false, G2x(v2), {{10, 0}}, 0, 4028},
        {"2.1.149 17 descriptors", Ver(2, 1, 149), false, G2x(v2), {{12, 17}}, 0, 4051},
        {"2.2 17 descriptors", Ver(2, 2, 1), false, G2x(v2), {{12, 17}}, 0, 4051},
        {"2.1.150 25 descriptors", v150, false, G2x(v150), {{12, 25}}, 0, 4057},
        {"module code 22", v2, false, G2x(v2), {{35, 22}}, 0, 4079},
        {"module code 255", v2, false, G2x(v2), {{32, 255}}, 0, 4079},
    };
}

std::vector<Case> DeviceCases() {
    const std::uint32_t a = Ver(1, 4, 0), b = Ver(1, 5, 0), c16 = Ver(1, 6, 0), c17 = Ver(1, 7, 0);
    const std::uint32_t c18 = Ver(1, 8, 0), d = Ver(1, 10, 0), e = Ver(2, 0, 0), f = Ver(2, 1, 60);
    const std::uint32_t g = Ver(2, 1, 120), h = Ver(2, 1, 155);
    const Rec A = forge::DeviceA(a, 0), B = forge::DeviceB(b, 0);
    const Rec C16 = forge::DeviceC(c16, 0), C17 = forge::DeviceC(c17, 0), C18 = forge::DeviceC(c18, 0);
    const Rec D = forge::DeviceD(d, 0, 3), E = forge::Device2x(28, e, 0, 21);
    const Rec F = forge::Device2x(32, f, 0x2000, 21), G = forge::Device2x(44, g, 0x2000, 50);
    const Rec H = forge::Device2x(64, h, 0x2000 | 0x2000000, 51);
    // In form F the trend limit moves with the version: 13 are refused on 2.1.60, 17 on 2.1.95 and
    // 21 on 2.2.1. Form H is refused at 50 bytes although 44 and 64 are both taken. Form A has its
    // pages and trends at bytes 12 and 13, the later forms at 16 and 17.
    std::vector<Case> cases = {
        {"11 bytes", a, true, A, {}, 11, 4156},
        {"A length", a, true, A, {}, 35, 4178},
        {"A pages", a, true, A, {{12, 5}}, 0, 4202},
        {"A trends", a, true, A, {{13, 7}}, 0, 4206},
        {"A no pages", a, true, A, {{12, 0}}, 0, 4251},
        {"B length", b, true, B, {}, 39, 4259},
        {"B no trends", b, true, B, {{17, 0}}, 0, 4303},
        {"C 1.6 length", c16, true, C16, {}, 43, 4311},
        {"C 1.6 no pages", c16, true, C16, {{16, 0}}, 0, 4385},
        {"C 1.7 length", c17, true, C17, {}, 43, 4393},
        {"C 1.7 no trends", c17, true, C17, {{17, 0}}, 0, 4455},
        {"C 1.8 length", c18, true, C18, {}, 45, 4463},
        {"C 1.8 no pages", c18, true, C18, {{16, 0}}, 0, 4532},
        {"D length", d, true, D, {}, 43, 4540},
        {"D schedule", d, true, D, {{21, 13}}, 0, 4602},
        {"D model 0", d, true, D, {{22, 0}}, 0, 4615},
        {"D model 8", d, true, D, {{22, 8}}, 0, 4615},
        {"D totalisers", d, true, D, {{23, 5}}, 0, 4620},
        {"D no pages", d, true, D, {{16, 0}}, 0, 4627},
        {"E length", e, true, E, {}, 27, 4639},
        {"E no trends", e, true, E, {{17, 0}}, 0, 4659},
        {"E 13 trends", e, true, E, {{17, 13}}, 0, 4659},
        {"F length", f, true, F, {}, 31, 4709},
        {"F no trends", f, true, F, {{17, 0}}, 0, 4728},
        {"F 13 trends", f, true, F, {{17, 13}}, 0, 4732},
        {"F 2.1.95 17 trends", Ver(2, 1, 95), true, forge::Device2x(32, Ver(2, 1, 95), 0, 21), {{17, 17}}, 0, 4742},
        {"F 2.2 21 trends", Ver(2, 2, 1), true, forge::Device2x(32, Ver(2, 2, 1), 0, 21), {{17, 21}}, 0, 4737},
        {"F totalisers", f, true, F, {{28, 17}}, 0, 4767},
        {"F tags", f, true, F, {{29, 3}}, 0, 4779},
        {"G short", g, true, G, {}, 43, 4838},
        {"G long", g, true, G, {}, 45, 4838},
        {"G model", g, true, G, {{32, 22}}, 0, 4852},
        {"G no trends", g, true, G, {{17, 0}}, 0, 4869},
        {"G 21 trends", g, true, G, {{17, 21}}, 0, 4878},
        {"G totalisers", g, true, G, {{28, 17}}, 0, 4901},
        {"G tags", g, true, G, {{29, 5}}, 0, 4913},
        {"H 50 bytes", h, true, H, {}, 50, 5015},
        {"H model", h, true, H, {{32, 4}}, 0, 5034},
        {"H no trends", h, true, H, {{17, 0}}, 0, 5051},
        {"H 21 trends", h, true, H, {{17, 21}}, 0, 5060},
        {"H totalisers", h, true, H, {{28, 17}}, 0, 5083},
        {"H regulators", h, true, H, {{44, 17}}, 0, 5095},
        {"H tags", h, true, H, {{29, 0}}, 0, 5104},
    };
    // The count limits shared by several forms: pages, trends, summators,
    // counters, timers.
    struct Limits {
        std::uint32_t Fw;
        Rec Base;
        unsigned Pages;
        unsigned Trends;
        // Refusal codes for pages, trends, summators, counters and timers, in that order. A 0 in
        // the second or last place leaves that case out; where it is the second, Trends is not
        // used.
        std::uint32_t Codes[5];
    };
    const Limits limits[] = {
        {b, B, 5, 7, {4268, 4272, 4280, 4284, 0}},
        {c16, C16, 5, 7, {4320, 4324, 4332, 4336, 4343}},
        {c17, C17, 5, 7, {4402, 4406, 4414, 4418, 4425}},
        {c18, C18, 5, 7, {4472, 4476, 4484, 4488, 4495}},
        {d, D, 5, 7, {4549, 4553, 4561, 4565, 4570}},
        {e, E, 9, 0, {4654, 0, 4672, 4676, 4683}},
        {f, F, 9, 0, {4724, 0, 4759, 4763, 4772}},
        {g, G, 9, 0, {4865, 0, 4893, 4897, 4906}},
        {h, H, 9, 0, {5047, 0, 5075, 5079, 5088}},
    };
    // From form B to form H the five counts sit at the same bytes, 16 to 20, so one loop serves
    // them all. The 1.8 row gives five cases, the 2.0.0 row four, because the trend limits of its
    // form have rows of their own above.
    for (const Limits& l : limits) {
        cases.push_back({"pages", l.Fw, true, l.Base, {{16, l.Pages}}, 0, l.Codes[0]});
        if (l.Codes[1]) cases.push_back({"trends", l.Fw, true, l.Base, {{17, l.Trends}}, 0, l.Codes[1]});
        cases.push_back({"summators", l.Fw, true, l.Base, {{18, 5}}, 0, l.Codes[2]});
        cases.push_back({"counters", l.Fw, true, l.Base, {{19, 5}}, 0, l.Codes[3]});
        if (l.Codes[4]) cases.push_back({"timers", l.Fw, true, l.Base, {{20, 9}}, 0, l.Codes[4]});
    }
    return cases;
}

void ExpectRefused(const Case& c) {
    SCOPED_TRACE(std::string(c.What) + " " + std::to_string(c.Code));
    TRegInfo info;
    const Rec r = Edited(c);
    // The unchanged record is accepted: the edit alone is refused.
    if (c.Device) {
        TRegInfo fine;
        EXPECT_NO_THROW(DecodeDevice(fine, c.Base));
    } else {
        TRegInfo fine;
        EXPECT_NO_THROW(DecodeGeneral(fine, c.Firmware, c.Base));
    }
    // Only EMervaneInvalid counts as the wanted refusal, and its message has to be the code in
    // braces, so a record refused by a different check than the one meant still fails.
    try {
        if (c.Device)
            DecodeDevice(info, r);
        else
            DecodeGeneral(info, c.Firmware, r);
        ADD_FAILURE() << "accepted";
    } catch (const EMervaneInvalid& e) {
        EXPECT_EQ(e.Message(), "{" + std::to_string(c.Code) + "}");
    }
}

}  // namespace

TEST(GeneralInfoRecord, RefusalCodes) {
    for (const Case& c : GeneralCases()) ExpectRefused(c);
}

TEST(DeviceInfoRecord, RefusalCodes) {
    for (const Case& c : DeviceCases()) ExpectRefused(c);
}

TEST(DeviceInfoRecord, ARefusedRecordChangesNothing) {
    TRegInfo info;
    DecodeDevice(info, forge::DeviceD(Ver(1, 10, 0), 0, 3));
    Rec bad = forge::Device2x(28, Ver(2, 0, 0), 0, 21);
    // Byte 20 is the timer count and 9 is over its limit. The bad record carries version 2.0.0 and
    // model 21, so if those were taken over before all checks had passed, the comparisons below
    // would show it.
    bad.U8(20, 9);
    EXPECT_THROW(DecodeDevice(info, bad), EMervaneInvalid);
    EXPECT_EQ(info.FirmwareVersion, Ver(1, 10, 0));
    EXPECT_EQ(info.ModelCode, 3u);
    EXPECT_EQ(info.ScheduleItemCount, 12u);
}

TEST(GeneralInfoRecord, FormLengthsAndLongerRecords) {
    TRegInfo info;
    // Sixty bytes go in and 48 are reported: bytes past the form are accepted and not counted. The
    // 207-byte form does the same at 210, unlike the short form of 1.8, where a single byte too
    // many is refused with 3762.
    EXPECT_EQ(DecodeGeneral(info, Ver(2, 1, 100), G2x(Ver(2, 1, 100)).Resize(60)), 48u);
    EXPECT_EQ(DecodeGeneral(info, Ver(1, 6, 0), G207(Ver(1, 6, 0)).Resize(210)), 207u);
    EXPECT_EQ(DecodeGeneral(info, Ver(1, 3, 0), G188(Ver(1, 3, 0))), 188u);
    EXPECT_EQ(DecodeGeneral(info, Ver(1, 8, 0), G18()), 28u);
    EXPECT_EQ(DecodeGeneral(info, Ver(2, 1, 150), G2x(Ver(2, 1, 150)).U8(12, 24)), 48u);
    EXPECT_EQ(info.Signals.size(), 24u);
    EXPECT_EQ(DecodeGeneral(info, Ver(2, 1, 100), G2x(Ver(2, 1, 100)).U8(37, 21)), 48u);
    EXPECT_EQ(info.ModuleSlots[5], 21);
}

TEST(GeneralInfoRecord, ModelFromInputsAndOutputs) {
    struct Row {
        std::uint32_t Fw;
        unsigned Physical, DOs, Model;
    };
    // The model follows from the pair of physical inputs and outputs, yet 4 and 8 give model 8 on
    // 1.7.5 and model 1 on 1.6.0 and 1.9.0.
    const Row rows[] = {
        {Ver(1, 6, 0), 4, 8, 1},  {Ver(1, 7, 5), 4, 8, 8},   {Ver(1, 9, 0), 4, 8, 1},
        {Ver(1, 6, 0), 8, 8, 2},  {Ver(1, 6, 0), 8, 16, 3}, {Ver(1, 9, 0), 12, 8, 4},
        {Ver(1, 9, 0), 12, 16, 5},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.Fw);
        TRegInfo info;
        DecodeGeneral(info, r.Fw, forge::LongGeneral(207, r.Fw, r.Physical, 12, 8, r.DOs));
        EXPECT_EQ(info.ModelCode, r.Model);
        EXPECT_EQ(info.MeasuringModelCode, r.Model);
        EXPECT_EQ(info.GeneralByte42, 2);
    }
}

TEST(GeneralInfoRecord, DecimalsAndListSizes) {
    TRegInfo info;
    // Has to come before the general record, which sizes the output list with the extras it finds:
    // 8 of its own and 4 extra make 12. The analog outputs stay at 2 here, as their extras are
    // added by BuildDerivedTables.
    DecodeDevice(info, forge::Device2x(44, Ver(2, 1, 120), 0, 21));  // extra outputs 2 and 4
    DecodeGeneral(info, Ver(2, 1, 120), G2x(Ver(2, 1, 120)));
    EXPECT_EQ(info.MinDecimals, 0u);
    EXPECT_EQ(info.MaxDecimals, 6u);
    EXPECT_EQ(info.DOChannels.size(), 12u);
    EXPECT_EQ(info.DOChannels[11].Kind, 2);
    EXPECT_EQ(info.AOChannels.size(), 2u);
    TRegInfo old;
    DecodeGeneral(old, Ver(2, 1, 47), G2x(Ver(2, 1, 47)));
    EXPECT_EQ(old.MinDecimals, 1u);
    // Short form of 1.10: analog entries minus physical inputs, 8-bit.
    TRegInfo short110;
    // Six analog entries less eight physical inputs is -2, which an unsigned eight-bit value shows
    // as 254.
    DecodeGeneral(short110, Ver(1, 10, 0), forge::ShortGeneral(false, Ver(1, 10, 0), 3, 4, 8, 6, 8, 16));
    EXPECT_EQ(short110.GeneralByte42, 254);
}

TEST(DeviceInfoRecord, FixedValuesOfTheForms) {
    TRegInfo a;
    // The general record supplies the 12 inputs and 16 outputs from which model 5 follows. Setting
    // ModelCode to 9 in between proves that the device decoder works it out again; a pair it has
    // no model for, 6 and 8 below, leaves the 9 in place.
    DecodeGeneral(a, Ver(1, 3, 0), forge::LongGeneral(188, Ver(1, 3, 0), 12, 12, 8, 16));
    a.ModelCode = 9;
    EXPECT_EQ(DecodeDevice(a, forge::DeviceA(Ver(1, 4, 0), 0)), 34u);
    EXPECT_EQ(a.ModelCode, 5u);
    EXPECT_EQ(a.Brand, 1);
    EXPECT_EQ(a.MaxFilterSeconds, 0u);

    TRegInfo unknownPair;
    unknownPair.PhysicalAICount = 6;
    unknownPair.DOCount = 8;
    unknownPair.ModelCode = 9;
    DecodeDevice(unknownPair, forge::DeviceA(Ver(1, 4, 0), 0));
    EXPECT_EQ(unknownPair.ModelCode, 9u);

    struct SerialRow {
        std::uint32_t Options;
        unsigned Ports;
    };
    // Bits 0x10 and 0x20 each take away one of two ports: neither leaves 2, either one leaves 1,
    // both leave 0.
    for (const SerialRow& r : {SerialRow{0, 2}, SerialRow{0x10, 1}, SerialRow{0x20, 1}, SerialRow{0x30, 0}}) {
        TRegInfo d;
        DecodeDevice(d, forge::DeviceD(Ver(1, 10, 0), r.Options, 3));
        EXPECT_EQ(d.SerialPortCount, r.Ports) << r.Options;
    }

    struct BrandRow {
        std::uint32_t Fw, Options;
        unsigned Brand;
    };
    // Brand 2 begins at 1.6.3, and the row before it is the last version below that. On 1.6.0 bit
    // 0x1000 brings it in earlier, on 1.5.0 the bit has no effect, and with 0x0800 added on 1.9.0
    // the brand is 1 again.
    const BrandRow brands[] = {{Ver(1, 6, 2, 255), 0, 1}, {Ver(1, 6, 3), 0, 2}, {Ver(1, 6, 0), 0x1000, 2},
                               {Ver(1, 9, 0), 0x1800, 1}, {Ver(1, 5, 0), 0x1000, 1}};
    for (const BrandRow& r : brands) {
        TRegInfo d;
        const Rec rec = r.Fw < Ver(1, 6, 0) ? forge::DeviceB(r.Fw, r.Options)
                        : r.Fw < Ver(1, 9, 0) ? forge::DeviceC(r.Fw, r.Options)
                                              : forge::DeviceD(r.Fw, r.Options, 3);
        DecodeDevice(d, rec);
        EXPECT_EQ(d.Brand, r.Brand) << r.Fw;
    }

    struct LimitRow {
        std::uint32_t Fw;
        std::size_t Size;
        unsigned Limit;
    };
    const LimitRow limits[] = {{Ver(2, 1, 9, 255), 28, 0},
                               {Ver(2, 1, 10), 28, 15},
                               {Ver(2, 1, 89, 255), 32, 15},
                               {Ver(2, 1, 90), 32, 30},
                               {Ver(2, 2, 0), 32, 15}};
    for (const LimitRow& r : limits) {
        TRegInfo d;
        DecodeDevice(d, forge::Device2x(r.Size, r.Fw, 0, 21));
        EXPECT_EQ(d.FirmwareLimit, r.Limit) << r.Fw;
    }
}

TEST(DeviceInfoRecord, TrendLimitsOfFormF) {
    TRegInfo line22;
    // Twenty trends pass on 2.2.1, and 16 on 2.1.95 below, each one less than the count refused in
    // DeviceCases. Both records set option 0x4000, but the 2.2 line gets no scheme sizes from it.
    DecodeDevice(line22, forge::Device2x(32, Ver(2, 2, 1), 0x4000, 21).U8(17, 20));
    EXPECT_EQ(line22.TrendsPerPage, 20u);
    EXPECT_EQ(line22.SchemeWidth, 0u);
    EXPECT_EQ(line22.MaxSchemeElements, 0u);

    TRegInfo newer;
    DecodeDevice(newer, forge::Device2x(32, Ver(2, 1, 95), 0x4000, 21).U8(17, 16));
    EXPECT_EQ(newer.TrendsPerPage, 16u);
    EXPECT_EQ(newer.MaxSchemeElements, 64u);
    EXPECT_EQ(newer.SchemeWidth, 800u);
    EXPECT_EQ(newer.SchemeHeight, 568u);
}

TEST(DeviceInfoRecord, SchemesOfFormsGAndH) {
    struct Row {
        std::uint32_t Fw;
        std::size_t Size;
        std::uint32_t Options;
        unsigned Model, Elements, Width, Height;
    };
    // Model 51 gets 600 by 768 on 2.1.126 but 800 by 568 on 2.1.158, where the record's own
    // figures count. Without option 0x4000 the elements, width and height are all 0, even if the
    // record carries sizes, while SchemeWord is kept in every row.
    const Row rows[] = {
        {Ver(2, 1, 125), 44, 0x4000, 50, 64, 800, 568},
        {Ver(2, 1, 126), 44, 0x4000, 51, 128, 600, 768},
        {Ver(2, 1, 128), 44, 0x4000, 21, 100, 800, 568},
        {Ver(2, 1, 128), 44, 0, 21, 0, 0, 0},
        {Ver(2, 1, 157), 64, 0x4000, 21, 100, 800, 568},
        {Ver(2, 1, 158), 64, 0x4000, 51, 100, 800, 568},  // from the record
        {Ver(2, 1, 158), 64, 0, 51, 0, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.Fw);
        TRegInfo d;
        Rec rec = forge::Device2x(r.Size, r.Fw, r.Options, r.Model);
        if (r.Size == 64) rec.U16(46, 800).U16(48, 568);
        DecodeDevice(d, rec);
        EXPECT_EQ(d.MaxSchemeElements, r.Elements);
        EXPECT_EQ(d.SchemeWidth, r.Width);
        EXPECT_EQ(d.SchemeHeight, r.Height);
        EXPECT_EQ(d.SchemeWord, 0x0304u);
    }
}

TEST(DeviceInfoRecord, ShortFormHReadsItsMissingTailAsZero) {
    TRegInfo d;
    // Option 0x4000 is set and the width is still 0, because it is read at byte 46, past the end
    // of these 44 bytes; the regulator count at byte 44 is out of reach too. The full 64 bytes
    // also report 44, so the result does not tell how much was read.
    const Rec rec = forge::Device2x(44, Ver(2, 1, 158), 0x4000 | 0x2000000, 21);
    EXPECT_EQ(DecodeDevice(d, rec), 44u);
    EXPECT_EQ(d.RegulatorCount, 0u);
    EXPECT_EQ(d.InterfaceMask, 0);
    EXPECT_EQ(d.SchemeWidth, 0u);
    TRegInfo full;
    EXPECT_EQ(DecodeDevice(full, forge::Device2x(64, Ver(2, 1, 158), 0x2000000, 21)), 44u);
    EXPECT_EQ(full.RegulatorCount, 6u);
    EXPECT_EQ(full.InterfaceMask, 0x0E);
}

TEST(DeviceInfoRecord, FactoryOptionOfFormG) {
    struct Row {
        std::size_t Size;
        std::uint32_t Fw;
        unsigned Brand, Factory;
        bool Set;
    };
    const Row rows[] = {{44, Ver(2, 1, 120), 2, 7638, true},  {44, Ver(2, 1, 120), 0, 7636, true},
                        {44, Ver(2, 1, 120), 2, 7637, false}, {44, Ver(2, 1, 120), 1, 7638, false},
                        {64, Ver(2, 1, 150), 2, 7638, false}};
    for (const Row& r : rows) {
        TRegInfo d;
        // The record is made with options 0, so bit 0x100000 can come only from the decoder. It
        // looks at brand and factory value together: 7638 sets the bit with brand 2 but not with
        // brand 1, and not in the 64-byte form.
        DecodeDevice(d, forge::Device2x(r.Size, r.Fw, 0, 51).U8(23, r.Brand).U32(24, r.Factory));
        EXPECT_EQ((d.Options & 0x100000) != 0, r.Set) << r.Brand << " " << r.Factory;
    }
}

TEST(DeviceInfoRecord, VersionsAndTheFirmwareWord) {
    TRegInfo d;
    Rec rec = forge::DeviceA(Ver(1, 4, 0), 0);
    // The record keeps its form while the version word at byte 4 changes. With 2.1.161 it is
    // refused for its version and not for its length, so the version is checked first. None of the
    // three refusals touches FirmwareVersion, which is still 0 at the end.
    rec.U32(4, Ver(1, 2, 0));
    EXPECT_THROW(DecodeDevice(d, rec), EMervaneUnsupportedOldVer);
    rec.U32(4, Ver(1, 10, 21));
    EXPECT_THROW(DecodeDevice(d, rec), EMervaneUnsupportedNewVer);
    rec.U32(4, Ver(2, 1, 161));
    try {
        DecodeDevice(d, rec);
        ADD_FAILURE();
    } catch (const EMervaneUnsupportedNewVer& e) {
        EXPECT_EQ(e.Message(), EMervaneUnsupportedNewVer(Ver(2, 1, 161), MaxVersion2x).Message());
    }
    EXPECT_EQ(d.FirmwareVersion, 0u);
}

TEST(ItemRecords, IndexBeyondTheList) {
    TRegInfo d;
    DecodeDevice(d, forge::Device2x(44, Ver(2, 1, 120), 0, 21));
    DecodeGeneral(d, Ver(2, 1, 120), G2x(Ver(2, 1, 120)));
    const Rec signal = forge::Descriptor14(1, 1, 20, 0, 100);
    const Rec ai = forge::AIMask(4, 0, 0, 0x01);
    const std::uint8_t one[1] = {0};
    struct Row {
        const char* What;
        std::function<void()> Call;
        std::uint32_t Code;
    };
    // Each index is the first one past the end: there are 4 signals, 6 analog inputs, 8 discrete
    // inputs and 12 outputs, 8 of them listed and 4 extra. The lambdas hold d and the records by
    // reference, which is fine as all of them outlive the loop.
    const Row rows[] = {
        {"signal", [&] { d.DecodeSignalInfo(4, signal.B.data(), 14); }, 5192},
        {"ai", [&] { d.DecodeAIChannelInfo(6, ai.B.data(), 4); }, 5204},
        {"di", [&] { d.DecodeDIChannelInfo(8, one, 1); }, 5243},
        {"do", [&] { d.DecodeDOChannelInfo(12, one, 1); }, 5255},
    };
    for (const Row& r : rows) {
        try {
            r.Call();
            ADD_FAILURE() << r.What;
        } catch (const EMervaneInvalid& e) {
            EXPECT_EQ(e.Message(), "{" + std::to_string(r.Code) + "}") << r.What;
        }
    }
    // The extra outputs are reachable on the device path.
    const std::uint8_t kind[1] = {3};
    d.DecodeDOChannelInfo(11, kind, 1);
    EXPECT_EQ(d.DOChannels[11].Kind, 3);
}

TEST(ItemRecords, OldAnalogRecordsGetKindAndNumberFromTheirPlace) {
    TRegInfo d;
    DecodeGeneral(d, Ver(1, 6, 0), forge::LongGeneral(207, Ver(1, 6, 0), 4, 6, 8, 8));
    const Rec r = forge::AIList10({0, 1});
    d.DecodeAIChannelInfo(3, r.B.data(), 10);
    d.DecodeAIChannelInfo(5, r.B.data(), 10);
    // Four of the six entries are physical inputs. Index 3 is the last of them and keeps its own
    // number with kind 0; index 5 lies beyond them, so it gets kind 3 and number 5 - 4 = 1.
    EXPECT_EQ(d.AIChannels[3].Kind, 0);
    EXPECT_EQ(d.AIChannels[3].Number, 3);
    EXPECT_EQ(d.AIChannels[5].Kind, 3);
    EXPECT_EQ(d.AIChannels[5].Number, 1);
    // A refused record leaves its entry as it was.
    const Rec bad = Rec(11).U8(0, 10);  // ten positions: more than the form holds
    EXPECT_THROW(d.DecodeAIChannelInfo(5, bad.B.data(), 11), EMervaneInvalid);
    EXPECT_EQ(d.AIChannels[5].SignalCount, 2);
}
