/*
 * Pins down how event jobs, a type and an index in one TRegJob, are stored, packed, converted,
 * named and walked. The codec tests take jobs to and from the single byte of 1.x versions, whose
 * layout depends on the version. The text tests build a device, set labels and compare the
 * wording, fallbacks included. The visitor tests let callbacks log and edit what they are handed,
 * then check both the log and the records.
 */
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "base/Regexceptions.h"
#include "model/Regconfig.h"
#include "support/ConfigBuilder.h"

using testsupport::ConfigBuilder;

namespace {
constexpr std::uint32_t V1_4 = RegVersion(1, 4, 0);
constexpr std::uint32_t V1_5 = RegVersion(1, 5, 0);
constexpr std::uint32_t V1_6 = RegVersion(1, 6, 0);
constexpr std::uint32_t V1_8 = RegVersion(1, 8, 0);
constexpr std::uint32_t V1_9 = RegVersion(1, 9, 0);
constexpr std::uint32_t V1_10 = RegVersion(1, 10, 0);
constexpr std::uint32_t V2_1_140 = RegVersion(2, 1, 140);
}  // namespace

// ---- Stored job byte ----

TEST(EventJobsTest, DecodeStoredBytes) {
    struct Case {
        std::uint32_t version;
        std::uint8_t stored;
        std::uint8_t type, index;
    };
    // In 1.3 and 1.4 bytes from 3 up are DO jobs with index byte - 3, so 255 gives 252. In 1.5 the
    // nibbles are type and index, so 0x5A is 5 and 10. From 1.6 a set top bit means five bits of
    // type plus 8, then three of index: 0x89 >> 3 is 17, so type 9, index 1. A clear top bit keeps
    // the nibbles, which is why 0x3F still reads as 3 and 15.
    for (const Case& k : {
             Case{V1_4, 0, jtNone, 0}, Case{V1_4, 1, jtAlarm, 0}, Case{V1_4, 2, jtEvent, 0},
             Case{V1_4, 3, jtDOActivate, 0}, Case{V1_4, 7, jtDOActivate, 4},
             Case{RegVersion(1, 3, 0), 255, jtDOActivate, 252},
             Case{V1_5, 0x5A, 5, 10},
             Case{V1_6, 0x95, jtSMSet, 5}, Case{V1_9, 0x95, jtTTLOff, 5},
             Case{V1_8, 0x75, jtSMActivate, 5}, Case{V1_10, 0x75, jtTTLReset, 5},
             Case{V1_6, 0x89, jtSMOff, 1},
             Case{V1_6, 0x3F, 3, 15},
             Case{V1_9, 0xA3, jtTTLStepUp, 3},    // stored 12
             Case{V1_9, 0xAF, jtTTLStepDown, 7},  // stored 13
             Case{V1_9, 0x98, jtCTSet, 0},        // stored 11 stays a counter job
             Case{V1_6, 0xFF, 23, 7},
         }) {
        // The byte means nothing without its version: 0x95 holds type code 10, which is jtSMSet in
        // 1.6 but jtTTLOff in 1.9.
        const TRegJob job = DecodeEventJob(k.version, k.stored);
        EXPECT_EQ(JobType(job), k.type) << std::hex << k.version << " " << int(k.stored);
        EXPECT_EQ(JobIndex(job), k.index) << std::hex << k.version << " " << int(k.stored);
    }
}

TEST(EventJobsTest, EncodeJobs) {
    struct Case {
        std::uint32_t version;
        std::uint8_t type, index;
        std::uint8_t stored;
    };
    // Encoding cuts what does not fit and reports nothing. In 1.5 type 0x13 shifts to 0x130, is
    // cut to 0x30 and with index 0x12 leaves 0x32. In 1.6 jtSMOn, type 8, becomes (8 + 8) << 3 =
    // 0x80, and index 9 makes it 0x89, which decodes as jtSMOff 1.
    for (const Case& k : {
             Case{V1_4, jtDOOn, 2, 5},  // index + 3, whatever the type
             Case{V1_4, jtAlarm, 7, 1}, Case{V1_4, jtEvent, 0, 2},
             Case{V1_5, 5, 10, 0x5A}, Case{V1_5, 0x13, 0x12, 0x32},
             Case{V1_9, jtTTLOff, 5, 0x95},
             Case{V1_6, jtSMOn, 9, 0x89},         // the index spills into the type bits
             Case{V1_6, jtTTLStepUp, 0, 0},       // 32 << 3 cut to a byte
             Case{V1_6, jtDOOff, 3, 0x63},
         }) {
        EXPECT_EQ(EncodeEventJob(k.version, MakeJob(k.type, k.index)), k.stored)
            << std::hex << k.version << " " << int(k.type) << "/" << int(k.index);
    }
}

TEST(EventJobsTest, EveryRepresentableJobSurvivesTheByte) {
    // 1.6: types up to 23 with indexes that fit their field.
    for (unsigned type = 0; type <= 23; ++type)
        for (unsigned index = 0; index < 8; ++index) {
            // Type 23 with index 7 is the top of the range: (23 + 8) << 3 | 7 fills the byte at
            // 0xFF.
            const TRegJob job = MakeJob(std::uint8_t(type), std::uint8_t(index));
            EXPECT_EQ(DecodeEventJob(V1_6, EncodeEventJob(V1_6, job)), job) << type << "/" << index;
        }
    // 1.9: the totaliser jobs take the places of summator jobs 7 to 10, 12, 13.
    for (unsigned type : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 11u, 14u, 15u, 16u, 17u, 18u, 19u, 20u, 21u, 22u,
                          23u, 24u, 25u})
        for (unsigned index = 0; index < 8; ++index) {
            // The six replaced types are left out because their codes come back as totaliser jobs.
            // Types 24 and 25, too large for 1.6, do fit here, since they are stored as 12 and 13.
            const TRegJob job = MakeJob(std::uint8_t(type), std::uint8_t(index));
            EXPECT_EQ(DecodeEventJob(V1_9, EncodeEventJob(V1_9, job)), job) << type << "/" << index;
        }
}

TEST(EventJobsTest, CodecRefusesVersionsOutsideTheOneByteForm) {
    // The one-byte form runs from 1.3 up to, but not including, 2.0, and both ends are probed from
    // either side.
    EXPECT_THROW(DecodeEventJob(RegVersion(2, 0, 0), 1), EMervaneUnsupportedNewVer);
    EXPECT_THROW(DecodeEventJob(RegVersion(2, 1, 140), 1), EMervaneUnsupportedNewVer);
    EXPECT_THROW(DecodeEventJob(RegVersion(1, 2, 255, 255), 1), EMervaneUnsupportedOldVer);
    EXPECT_THROW(EncodeEventJob(RegVersion(2, 0, 0), 1), EMervaneUnsupportedNewVer);
    EXPECT_THROW(EncodeEventJob(0, 1), EMervaneUnsupportedOldVer);
    EXPECT_NO_THROW(DecodeEventJob(RegVersion(1, 3, 0), 1));
    EXPECT_NO_THROW(DecodeEventJob(RegVersion(1, 255, 255, 255), 1));
    // EXPECT_THROW does not show the exception's fields, so a catch is needed to see that it
    // carries the refused version.
    try {
        DecodeEventJob(RegVersion(2, 0, 0), 1);
    } catch (const EMervaneUnsupportedNewVer& e) {
        EXPECT_EQ(e.Version, RegVersion(2, 0, 0));
    }
}

TEST(EventJobsTest, ActionCodesCarryTheTypeAsASignedByte) {
    EXPECT_EQ(PackJobCode(MakeJob(jtDOOn, 3)), 5 * 65536 + 3);
    EXPECT_EQ(MakeJobCode(jtDOOn, 3), PackJobCode(MakeJob(jtDOOn, 3)));
    // Type 200 read as a signed byte is -56, which makes the whole code negative.
    EXPECT_LT(MakeJobCode(200, 1), 0);
    // Index 255 must not run into the type, and negative codes must give back the unsigned types
    // 200 and 255.
    for (TRegJob job : {MakeJob(0, 0), MakeJob(jtTTLZero, 255), MakeJob(200, 7), MakeJob(255, 255)})
        EXPECT_EQ(UnpackJobCode(PackJobCode(job)), job);
}

TEST(EventJobsTest, ExportConversion) {
    struct Case {
        TRegJob job;
        TRegJob converted;
        std::uint8_t flagA, flagB;
    };
    // Alarm and event leave the job empty and move into flag A, as 2 and 1. The DO, timer and
    // totaliser Activate jobs become On with the index kept and flag B set to 1. jtLCDOn and its
    // like lose a stray index, so 9 ends as 0.
    for (const Case& k : {
             Case{MakeJob(jtNone, 4), 0, 0, 0},
             Case{MakeJob(jtAlarm, 3), 0, 2, 0},
             Case{MakeJob(jtEvent, 1), 0, 1, 0},
             Case{MakeJob(jtLCDOn, 9), MakeJob(jtLCDOn, 0), 0, 0},
             Case{MakeJob(jtAckAll, 9), MakeJob(jtAckAll, 0), 0, 0},
             Case{MakeJob(jtSetpointsOff, 2), MakeJob(jtSetpointsOff, 0), 0, 0},
             Case{MakeJob(jtSetpointsOn, 2), MakeJob(jtSetpointsOn, 0), 0, 0},
             Case{MakeJob(jtDOActivate, 6), MakeJob(jtDOOn, 6), 0, 1},
             Case{MakeJob(jtSMOn, 2), MakeJob(jtSMOff, 2), 0, 1},
             Case{MakeJob(jtTMRActivate, 1), MakeJob(jtTMROn, 1), 0, 1},
             Case{MakeJob(jtTTLActivate, 3), MakeJob(jtTTLOn, 3), 0, 1},
             Case{MakeJob(jtDOOn, 6), MakeJob(jtDOOn, 6), 0, 0},
             Case{MakeJob(jtPage, 2), MakeJob(jtPage, 2), 0, 0},
         }) {
        TRegJob job = k.job;
        // Starting from zero, these cases cannot tell a flag left alone from one cleared; the
        // block after the loop starts from 2 to do so.
        std::uint8_t a = 0, b = 0;
        ConvertSourceForExport(job, a, b);
        EXPECT_EQ(job, k.converted) << std::hex << k.job;
        EXPECT_EQ(a, k.flagA) << std::hex << k.job;
        EXPECT_EQ(b, k.flagB) << std::hex << k.job;
    }
    // Flags of jobs that do not set them are left as they were.
    TRegJob job = MakeJob(jtDOOn, 0);
    std::uint8_t a = 2, b = 2;
    ConvertSourceForExport(job, a, b);
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 2);
}

// ---- Texts ----

TEST(EventJobsTest, JobTexts) {
    auto c = ConfigBuilder(V2_1_140).DO(8).Timers(2).Totalisers(2).Pages(4, 16).Make();
    c->DO[1].Label = "насос";
    c->TTL[0].Label = "газ";
    c->DisplayPages[2].Label = "котёл";
    const std::string do1 = c->Info.DOChannels[1].Name;
    const std::string ttl0 = c->Info.TotaliserNames.Strings(0);
    const std::string tmr1 = c->Info.TimerNames.Strings(1);

    // A DO, totaliser, timer or counter the device lacks falls back to letters and the raw index,
    // so 40 gives Р40, while pages count from one, so index 2 is № 3. The label follows in
    // parentheses only when asked for and set. Unknown types print as a signed byte: 200 gives
    // -56, 31 stays 31.
    const std::vector<std::tuple<std::uint8_t, std::uint8_t, bool, std::string>> cases = {
        {jtNone, 0, true, "нет"},
        {jtEvent, 9, true, "событие"},
        {jtLCDOn, 0, false, "вкл ЖКИ"},
        {jtAlarm, 0, true, "авария ПТД"},
        {jtAlarm, 1, true, "авария"},
        {jtAlarm, 12, true, "авария 12"},
        {jtDOOn, 1, true, "вкл. " + do1 + " (насос)"},
        {jtDOOn, 1, false, "вкл. " + do1},
        {jtDOOn, 40, true, "вкл. Р40"},
        {jtTTLReset, 0, true, "сброс " + ttl0 + " (газ)"},
        {jtTTLOn, 5, true, "вкл. СМ5"},
        {jtTMROn, 1, true, "вкл. " + tmr1},
        {jtTMROff, 7, true, "выкл. Т7"},
        {jtCTPlus, 0, true, "+ СЧ0"},
        {jtSMSet, 2, true, "уст. СМ2"},
        {jtPage, 2, true, "Стр. № 3 (котёл)"},
        {jtPage, 0, true, "Стр. № 1"},
        {200, 0, true, "-56"},
        {31, 0, true, "31"},
    };
    for (const auto& [type, index, withLabel, text] : cases)
        EXPECT_EQ(c->GetEventJobText(type, index, withLabel), text) << int(type) << "/" << int(index);
    EXPECT_EQ(c->GetEventJobTextPacked(MakeJob(jtDOOn, 40), true), "вкл. Р40");
}

TEST(EventJobsTest, PageJobsPastTheLastPage) {
    // Page indexes run on past the real pages: with 4 pages, 4 is the tablo, 5 previous, 6 next,
    // and 7 names nothing.
    auto withTablo = ConfigBuilder(V2_1_140).Pages(4, 16).Tablo().Make();
    EXPECT_EQ(withTablo->GetEventJobText(jtPage, 4, true), "Стр. Табло  (показать страницу Табло)");
    EXPECT_EQ(withTablo->GetEventJobText(jtPage, 4, false), "Стр. Табло ");
    EXPECT_EQ(withTablo->GetEventJobText(jtPage, 5, true), "Стр. -  (показать предыдущую страницу)");
    EXPECT_EQ(withTablo->GetEventJobText(jtPage, 6, true), "Стр. +  (показать следующую страницу)");
    EXPECT_EQ(withTablo->GetEventJobText(jtPage, 7, true), "?");

    // Without a tablo the two step jobs move down by one, so index 5 means next here and previous
    // above.
    auto plain = ConfigBuilder(V2_1_140).Pages(4, 16).Make();
    EXPECT_EQ(plain->GetEventJobText(jtPage, 4, false), "Стр. - ");
    EXPECT_EQ(plain->GetEventJobText(jtPage, 5, false), "Стр. + ");
    EXPECT_EQ(plain->GetEventJobText(jtPage, 6, false), "?");
}

TEST(EventJobsTest, RelayTargetTexts) {
    auto c = ConfigBuilder(V2_1_140).DO(8).Totalisers(2).Pages(4, 16).Tablo().Make();
    c->DO[0].Label = "насос";
    const std::string do0 = c->Info.DOChannels[0].Name;
    // These texts leave out the verb, and their fallback counts from one: DO index 40 is DO41 here
    // but Р40 in the job text. An empty string means a known job with no target to name, a
    // question mark one that is not recognised, such as alarm 2.
    const std::vector<std::tuple<TRegJob, bool, std::string>> cases = {
        {MakeJob(jtDOOn, 40), true, "DO41"},
        {MakeJob(jtDOOn, 0), true, do0 + " (насос)"},
        {MakeJob(jtDOOn, 0), false, do0},
        {MakeJob(jtSMOn, 0), true, "SM1"},  // no summators on this device
        {MakeJob(jtCTMinus, 3), true, "CT4"},
        {MakeJob(jtTMROn, 0), true, "TMR1"},
        {MakeJob(jtTTLZero, 2), true, "TTL3"},
        {MakeJob(jtPage, 6), true, ""},  // 4 pages, tablo, previous, next
        {MakeJob(jtPage, 7), true, "DP8"},
        {MakeJob(jtAlarm, 1), true, ""},
        {MakeJob(jtAlarm, 2), true, "?"},
        {MakeJob(jtEvent, 0), true, ""},
        {MakeJob(31, 0), true, "?"},
    };
    for (const auto& [job, withLabel, text] : cases)
        EXPECT_EQ(c->GetRelayTargetText(job, withLabel), text) << std::hex << job;
}

TEST(EventJobsTest, ObjectNames) {
    auto c = ConfigBuilder(V2_1_140).AI(2).DI(1).Totalisers(1).Timers(1).PowerSupplies(1).Schedule(2).Make();
    c->AI[0].Label = "t";
    c->TMR[0].Label = "пуск";
    EXPECT_EQ(TRegConfig::GetObjectKindName(9, 3), "<9>[3]");
    EXPECT_EQ(TRegConfig::GetObjectKindName(okTMR, 1), "TMR[1]");
    EXPECT_EQ(c->GetObjectShortName(okSchedule, 0), "Расписание №1");
    EXPECT_EQ(c->GetObjectShortName(okSchedule, 2), "SCH[2]");
    EXPECT_EQ(c->GetObjectShortName(okSystem, 0), "Регистратор");
    EXPECT_EQ(c->GetObjectShortName(okAI, 0), c->Info.AIChannels[0].Name);
    EXPECT_EQ(c->GetObjectShortName(okAI, 5), "AI[5]");
    // On this device okSM resolves to the totalisers, so both the name and the fallback are
    // theirs.
    EXPECT_EQ(c->GetObjectShortName(okSM, 0), c->Info.TotaliserNames.Strings(0));
    EXPECT_EQ(c->GetObjectShortName(okSM, 4), "TTL[4]");  // the totaliser's fallback
    EXPECT_EQ(c->GetObjectShortName(okCT, 0), "CT[0]");
    EXPECT_EQ(c->GetObjectShortName(okIP, 0), c->Info.PowerSupplyChannels[0].Name);
    EXPECT_EQ(c->GetObjectShortName(12, 1), "<12>[1]");
    // The full name is the short one plus the label; a timer past the end has no label to add, so
    // its fallback stands alone.
    EXPECT_EQ(c->GetObjectName(okAI, 0), c->Info.AIChannels[0].Name + " (t)");
    EXPECT_EQ(c->GetObjectName(okTMR, 0), c->Info.TimerNames.Strings(0) + " (пуск)");
    EXPECT_EQ(c->GetObjectName(okTMR, 3), "TMR[3]");
}

TEST(EventJobsTest, EventTexts) {
    auto c = ConfigBuilder(V2_1_140).AI(2).AO(1).PowerSupplies(1).Totalisers(1).Schedule(1).Make();
    c->AI[1].Events[2].Type = aietRms;
    // The low half of Flags is the type and the high half the logging mode, so only the 1 may
    // choose the text.
    c->AO[0].Event.Flags = 0x21;  // type 1, logged as alarm
    c->TTL[0].Events[1].TypeByte = 0x11;
    EXPECT_EQ(c->GetEventText(okAI, 0, 0), "ВВ");  // default types 2, 0, 1, 3
    EXPECT_EQ(c->GetEventText(okAI, 0, 3), "НН");
    EXPECT_EQ(c->GetEventText(okAI, 1, 2), "ско");
    // A bad event on a real channel gives just {4}, while a missing channel puts its own name in
    // front.
    EXPECT_EQ(c->GetEventText(okAI, 1, 4), "{4}");
    EXPECT_EQ(c->GetEventText(okAI, 2, 0), "AI[2]: {0}");
    EXPECT_EQ(c->GetEventText(okAO, 0, 0), "Обрыв цепи");
    EXPECT_EQ(c->GetEventText(okIP, 0, 0), "замыкание");
    EXPECT_EQ(c->GetEventText(okSM, 0, 0), "В");
    EXPECT_EQ(c->GetEventText(okSM, 0, 1), "Н");
    EXPECT_EQ(c->GetEventText(okSchedule, 0, 0), "№1");
    EXPECT_EQ(c->GetEventText(okSchedule, 0, 1), "{1}");
    EXPECT_EQ(c->GetEventText(okSystem, 0, 0), "№1");
    EXPECT_EQ(c->GetEventText(okCT, 0, 0), "CT[0]: {0}");
}

// ---- Visitors ----

namespace {
struct Visit {
    unsigned kind, slot, event, index;
    TRegJob job;
    bool operator==(const Visit&) const = default;
};
// A mode belongs to the whole event record and not to one of its job slots, so no slot is kept.
struct ModeVisit {
    std::int32_t mode;
    unsigned kind, event, index;
    bool operator==(const ModeVisit&) const = default;
};
struct Log {
    std::vector<Visit> jobs;
    std::vector<ModeVisit> modes;
};
// The log comes in through the user pointer. The job is copied into it before being changed, so
// the log keeps the values as they stood.
void OnJob(TRegJob& job, unsigned kind, void* user, unsigned slot, unsigned event, unsigned index) {
    static_cast<Log*>(user)->jobs.push_back({kind, slot, event, index, job});
    job = MakeJob(JobType(job), JobIndex(job) + 1);  // renumbering lands in the record
}
void OnMode(std::int32_t& mode, unsigned kind, void* user, unsigned event, unsigned index) {
    static_cast<Log*>(user)->modes.push_back({mode, kind, event, index});
    mode = 2;
}

std::unique_ptr<TRegConfig> JobDevice(std::uint32_t firmware) {
    auto c = ConfigBuilder(firmware).AI(2).AO(1).DI(1).PowerSupplies(1).Totalisers(1).Timers(1).Schedule().Make();
    c->AI[1].Events[3].Jobs[1] = MakeJob(jtDOOn, 1);
    c->AI[1].Events[3].LogMode = 1;
    c->AO[0].Event.Jobs[0] = MakeJob(jtAckAll, 0);
    // AO and IP pack the mode into the high half of Flags, while AI and the timer have a field for
    // it; the visitor has to deal with both.
    c->AO[0].Event.Flags = 0x10;
    c->DI[0].Events[1].Jobs[0] = MakeJob(jtPage, 0);
    c->IP[0].Event.Flags = 0x25;  // logging 2, type 5
    c->TTL[0].Events[2].Jobs[1] = MakeJob(jtTTLReset, 0);
    c->TMR[0].Jobs[3] = MakeJob(jtTMROn, 0);
    c->TMR[0].LogMode = 1;
    c->Schedule[11].Jobs[0] = MakeJob(jtEvent, 0);
    c->Schedule[5].Jobs[1] = MakeJob(0, 4);  // an index without a type is no job
    return c;
}
}  // namespace

TEST(EventJobsTest, ForEachEventJobVisitsUsedSlotsInOrder) {
    auto c = JobDevice(V2_1_140);
    Log log;
    c->ForEachEventJob(&log, OnJob, OnMode);
    // Fields run kind, slot, event, index, so the first entry is AI 1, event 3, slot 1. The
    // typeless job in schedule entry 5 is absent.
    const std::vector<Visit> jobs = {
        {ejkAI, 1, 3, 1, MakeJob(jtDOOn, 1)},        {ejkAO, 0, 0, 0, MakeJob(jtAckAll, 0)},
        {ejkDI, 0, 1, 0, MakeJob(jtPage, 0)},        {ejkTTL, 1, 2, 0, MakeJob(jtTTLReset, 0)},
        {ejkTMR, 3, 0, 0, MakeJob(jtTMROn, 0)},      {ejkSchedule, 0, 0, 11, MakeJob(jtEvent, 0)},
    };
    EXPECT_EQ(log.jobs, jobs);
    // One visit for each record given a mode; IP appears with no job set on it, as 0x25 >> 4 = 2.
    const std::vector<ModeVisit> modes = {
        {1, ejkAI, 3, 1}, {1, ejkAO, 0, 0}, {2, ejkIP, 0, 0}, {1, ejkTMR, 0, 0}};
    EXPECT_EQ(log.modes, modes);
    // Callbacks may edit: jobs and the record's own mode fields change.
    EXPECT_EQ(c->AI[1].Events[3].Jobs[1], MakeJob(jtDOOn, 2));
    EXPECT_EQ(c->Schedule[11].Jobs[0], MakeJob(jtEvent, 1));
    EXPECT_EQ(c->AI[1].Events[3].LogMode, 2);
    EXPECT_EQ(c->TMR[0].LogMode, 2u);
    EXPECT_EQ(c->AO[0].Event.Flags, 0x10);  // a packed mode arrives as a copy
}

TEST(EventJobsTest, NoModeCallbackBeforeEventLogOptions) {
    for (std::uint32_t firmware : {RegVersion(2, 1, 79, 255), RegVersion(2, 2, 1)}) {
        auto c = JobDevice(firmware);
        Log log;
        c->ForEachEventJob(&log, OnJob, OnMode);
        EXPECT_TRUE(log.modes.empty()) << std::hex << firmware;
        EXPECT_EQ(log.jobs.size(), 6u);
    }
    auto c = JobDevice(V2_1_140);
    Log log;
    // A null mode callback is allowed even where modes exist, and the job visits stay complete.
    c->ForEachEventJob(&log, OnJob, nullptr);
    EXPECT_EQ(log.jobs.size(), 6u);
}

TEST(EventJobsTest, ForEachDisplayChannelVisitsUsedSlotsAndTabloCells) {
    // The walk is bounded by the device's page and slot counts, not by the vector sizes, so the
    // channels set in slot 5 and on the third page must stay unseen.
    auto c = ConfigBuilder(V2_1_140).AI(4).Pages(2, 4).Tablo().Make();
    c->DisplayPages[0].Channels.resize(6);  // two slots beyond the device's four
    c->DisplayPages[0].Channels[1].Channel = {ckAI, 1};
    c->DisplayPages[0].Channels[5].Channel = {ckAI, 3};
    c->DisplayPages[1].Channels.resize(4);
    c->DisplayPages[1].Channels[0].Channel = {ckDO, 0};
    c->DisplayPages.resize(3);  // a page beyond the device
    c->DisplayPages[2].Channels.resize(1);
    c->DisplayPages[2].Channels[0].Channel = {ckAI, 0};
    c->Tablo.Cells.resize(32);
    c->Tablo.Cells[31].Kind = ckTTL;

    std::vector<TRegChannelRef> seen;
    c->ForEachDisplayChannel(&seen, [](TRegChannelRef& ref, void* user) {
        static_cast<std::vector<TRegChannelRef>*>(user)->push_back(ref);
        // The edit lands in the record, so index 1 becomes 11 there, while seen keeps the copy
        // made before.
        ref.Index += 10;
    });
    const std::vector<TRegChannelRef> expected = {{ckAI, 1}, {ckDO, 0}, {ckTTL, 0}};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(c->DisplayPages[0].Channels[1].Channel.Index, 11u);
    EXPECT_EQ(c->Tablo.Cells[31].Index, 10u);

    auto noTablo = ConfigBuilder(V2_1_140).Pages(1, 4).Make();
    // A filled cell is not enough: without a tablo on the device the cells are skipped.
    noTablo->Tablo.Cells.resize(32);
    noTablo->Tablo.Cells[0].Kind = ckAI;
    seen.clear();
    noTablo->ForEachDisplayChannel(&seen, [](TRegChannelRef& ref, void* user) {
        static_cast<std::vector<TRegChannelRef>*>(user)->push_back(ref);
    });
    EXPECT_TRUE(seen.empty());
}
