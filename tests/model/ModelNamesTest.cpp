/*
 * Pins the names a device description gives to models, modules, operands, schedules, timers and
 * tapes, and the verdict reached when a source configuration is compared with a target device.
 * Devices come from DeviceBuilder, and most tests then overwrite public fields on the finished
 * object and ask again, so names and verdicts are worked out from the current field values.
 * Assignments pile up within a test: a later check relies on the brand, model or slots left by the
 * earlier ones. Comparison results carry a numeric code and a text, and the text is filled when a
 * particular size or feature rules the target out.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "base/Regexceptions.h"
#include "model/Registratorinfo.h"
#include "support/DeviceBuilder.h"

using testsupport::DeviceBuilder;

namespace {


// The "returned " prefix keeps a normal result from ever equalling a bare code such as "{6179}",
// so a call that should refuse but succeeds shows its name in the failure. Exceptions of unrelated
// types pass through and fail the test.
std::string Refusal(const std::function<std::string()>& call) {
    try {
        return "returned " + call();
    } catch (const EMervaneInvalid& e) {
        return e.Message();
    }
}

// Firmware of a model: the 2.x models need a 2.x device.
std::uint32_t FirmwareOf(std::uint32_t model) { return model >= 21 ? RegVersion(2, 1, 150) : RegVersion(1, 10, 0); }

}  // namespace

TEST(ModelNames, SecondGenerationNames) {
    auto info = DeviceBuilder(RegVersion(2, 1, 150)).Model(50, 1).Make();
    info->ModuleSlots = {1, 8, 0, 0, 0, 0};
    const std::string name = info->GetModelName();
    // rfind with position 0 is a starts-with test. The prefix already holds three hyphens, so the
    // total of four below leaves one for the second module; the zero slots add none.
    EXPECT_EQ(name.rfind("Дорвел-540-Р9Т-", 0), 0u) << name;
    // Two suffixes, each starting with "-".
    EXPECT_EQ(std::count(name.begin(), name.end(), '-'), 4) << name;
    EXPECT_EQ(info->GetBrandedModelName(), "Дорвел-540-Р9Т");

    // One slot holding 22, just past the highest code walked in the next test, removes every
    // suffix, including those that slots 0 and 1 produced above. The name falls back to the
    // branded form.
    info->ModuleSlots[3] = 22;
    EXPECT_EQ(info->GetModelName(), "Дорвел-540-Р9Т");

    // Empty slots leave no trailing hyphen. Brand 2 puts its prefix before the model part, while
    // brand 7 yields no prefix and no separator, so the full and branded names coincide.
    info->ModuleSlots = {0, 0, 0, 0, 0, 0};
    info->Brand = 2;
    info->ModelCode = 21;
    EXPECT_EQ(info->GetModelName(), "Варноко-ТиЭЛ-208D");
    info->Brand = 7;
    info->ModelCode = 51;
    EXPECT_EQ(info->GetModelName(), "Р9");
    EXPECT_EQ(info->GetBrandedModelName(), "Р9");

    // Model 3 has a name on firmware 1.10.0, as FirstGenerationNames shows, but this device was
    // built for 2.1.150. The two methods refuse with different codes, which tells a maintainer
    // which one threw.
    info->ModelCode = 3;
    EXPECT_EQ(Refusal([&] { return info->GetModelName(); }), "{6179}");
    EXPECT_EQ(Refusal([&] { return info->GetBrandedModelName(); }), "{6110}");
}

// Brand 5 gives no prefix here, so whatever follows "208D" comes from the single filled slot. Code
// 0 means no suffix; codes 1 to 21 must each give a distinct one.
TEST(ModelNames, EveryModuleCodeHasItsOwnSuffix) {
    auto info = DeviceBuilder(RegVersion(2, 1, 150)).Model(21, 5).Make();
    std::vector<std::string> names;
    for (std::uint8_t code = 0; code <= 21; ++code) {
        info->ModuleSlots = {code, 0, 0, 0, 0, 0};
        names.push_back(info->GetModelName());
    }
    EXPECT_EQ(names[0], "208D");
    // Names were pushed from code 0 upwards, so the index is the module code. Comparing each name
    // with all earlier ones covers every pair once, including the bare name at index 0.
    for (std::size_t i = 1; i < names.size(); ++i) {
        EXPECT_EQ(names[i].rfind("208D-", 0), 0u) << names[i];
        for (std::size_t k = 0; k < i; ++k) EXPECT_NE(names[i], names[k]);
    }
}

// These models are named by their input and output counts: AI(8) and DO(16) become "8-16". With a
// brand that has no prefix the joining hyphen goes too, and the branded name is empty rather than
// an error.
TEST(ModelNames, FirstGenerationNames) {
    auto info = DeviceBuilder(RegVersion(1, 10, 0)).Model(3, 0).AI(8).DO(16).Make();
    EXPECT_EQ(info->GetModelName(), "Варноко-ТиЭЛ-8-16");
    EXPECT_EQ(info->GetBrandedModelName(), "Варноко-ТиЭЛ");
    info->Brand = 5;
    EXPECT_EQ(info->GetModelName(), "8-16");
    EXPECT_EQ(info->GetBrandedModelName(), "");
    info->Brand = 1;
    EXPECT_EQ(info->GetModelName(), "Дорвел-540-8-16");
}

TEST(OperandNames, ReferencesInAndOutOfRange) {
    auto info = DeviceBuilder(RegVersion(2, 1, 150)).AI(2).AO(2, 2).DI(2).DO(2, 1).Blocks(0, 0, 2, 0, 1).Make();
    struct Row {
        std::uint8_t Kind;
        std::uint32_t Index;
        std::string Name;
    };
    // Indexes count from 0 and names from 1. An index past the end falls back to a Latin tag with
    // the raw index: AO(2, 2) makes four outputs, so index 3 is "ВЕ4" and index 4 is "AO[4]". Kind
    // 0 ignores its index, and an unlisted kind prints its own number. The 0xFFFFFFFF row catches
    // a range check written as index + 1 <= count, which would wrap to 0 and pass.
    const Row rows[] = {
        {0, 7, " нет"},        {1, 1, "АВ2"},   {1, 2, "AI[2]"}, {2, 3, "ВЕ4"},       {2, 4, "AO[4]"},
        {3, 0, "ДВ1"},         {3, 5, "DI[5]"}, {4, 2, "Р3"},    {4, 3, "DO[3]"},     {5, 1, "СМ2"},
        {5, 2, "TTL[2]"},      {6, 0, "Рег1"},  {6, 1, "CTL[1]"}, {9, 1, "<9>[1]"},
        {4, 0xFFFFFFFF, "DO[4294967295]"},
    };
    // The cast to int makes a failure print the kind as a number; a std::uint8_t would be streamed
    // as a character.
    for (const Row& r : rows)
        EXPECT_EQ(info->GetOperandName(TRegChannelRef{r.Kind, r.Index}), r.Name) << int(r.Kind) << " " << r.Index;
}

TEST(ModelNames, SmallNames) {
    EXPECT_EQ(TRegInfo::GetScheduleName(0), "Расписание №1");
    EXPECT_EQ(TRegInfo::GetScheduleVarName(11), "sch12");
    EXPECT_EQ(TRegInfo::GetTimerVarName(7), "tmr8");
    // An untouched reference has a number of FFFFFFFF. File names pad the number to eight
    // upper-case hex digits, so 0x2A becomes 0000002A.
    TRegTapeRef tape;
    EXPECT_EQ(tape.Kind, 1);
    EXPECT_EQ(tape.FileName(), "FFFFFFFF.540");
    tape.Number = 0x2A;
    EXPECT_EQ(tape.FileName(), "0000002A.540");

    auto info = DeviceBuilder(RegVersion(2, 1, 150)).Make();
    // ASSERT rather than EXPECT, since the lookups below mean nothing if the list is too short.
    ASSERT_GT(info->CycleCountNames.Count(), 2);
    EXPECT_EQ(info->GetCycleCountCode(1), 5u);
    EXPECT_EQ(info->GetCycleCountCode(8), 0u);
    EXPECT_EQ(info->GetCycleCountCode(200), 0u);
    EXPECT_EQ(info->GetCycleCountCodeB(2), 10u);
    // The first index past the end is taken from the list's own length, so this check follows the
    // list if it grows.
    EXPECT_EQ(info->GetCycleCountCodeB(unsigned(info->CycleCountNamesB.Count())), 0u);
}

TEST(CompareDevice, ModelMatrix) {
    // Rows are sources and columns are targets, both in this order. The relation has a direction:
    // 1 to 2 gives 1, but 2 to 1 gives 2. Models 21, 50 and 51 accept one another both ways, and
    // no pair crosses between them and the lower models.
    const std::uint32_t models[11] = {1, 2, 3, 4, 5, 6, 7, 8, 21, 50, 51};
    const std::uint32_t matrix[11][11] = {
        {0, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2}, {2, 0, 1, 1, 1, 2, 2, 2, 2, 2, 2},
        {2, 2, 0, 2, 1, 2, 2, 2, 2, 2, 2}, {2, 2, 2, 0, 1, 2, 2, 2, 2, 2, 2},
        {2, 2, 2, 2, 0, 2, 2, 2, 2, 2, 2}, {2, 2, 2, 2, 2, 0, 1, 2, 2, 2, 2},
        {2, 2, 2, 2, 2, 2, 0, 2, 2, 2, 2}, {2, 2, 2, 2, 2, 2, 2, 0, 2, 2, 2},
        {2, 2, 2, 2, 2, 2, 2, 2, 0, 1, 1}, {2, 2, 2, 2, 2, 2, 2, 2, 1, 0, 1},
        {2, 2, 2, 2, 2, 2, 2, 2, 1, 1, 0}};
    for (int s = 0; s < 11; ++s) {
        auto source = DeviceBuilder(FirmwareOf(models[s])).Model(models[s]).AI(4).Make();
        for (int t = 0; t < 11; ++t) {
            auto target = DeviceBuilder(FirmwareOf(models[t])).Model(models[t]).AI(4).Make();
            // Every device has the same AI count, and the text stays empty even for code 2. That
            // separates a refusal by model from a refusal by size, which names the quantity.
            const TRegModelCheckResult r = source->CompareDevice(*target);
            EXPECT_EQ(r.Code, matrix[s][t]) << models[s] << " -> " << models[t];
            EXPECT_EQ(r.Text, "");
        }
    }
}

// Code 3 means the source model is unknown and code 4 the target model. A default-constructed
// description gives 5 on either side, and it does so even with unknown model 22 set, so emptiness
// is decided before the model is looked up.
TEST(CompareDevice, UnknownAndEmpty) {
    auto known = DeviceBuilder(RegVersion(2, 1, 150)).Model(21).Make();
    auto unknown = DeviceBuilder(RegVersion(2, 1, 150)).Model(22).Make();
    EXPECT_EQ(unknown->CompareDevice(*known).Code, 3u);
    EXPECT_EQ(known->CompareDevice(*unknown).Code, 4u);
    TRegInfo empty;
    empty.ModelCode = 22;
    EXPECT_EQ(empty.CompareDevice(*known).Code, 5u);
    EXPECT_EQ(known->CompareDevice(empty).Code, 5u);
}

// The source has 12 inputs against 4 and 16 outputs against 8, yet the result is 1, the same as
// the matrix gives for models 1 and 3.
TEST(CompareDevice, FirstGenerationIsNotComparedBySize) {
    auto source = DeviceBuilder(RegVersion(1, 10, 0)).Model(1).AI(12).DO(16).Blocks(4, 4, 4, 8, 0).Make();
    auto target = DeviceBuilder(RegVersion(1, 10, 0)).Model(3).AI(4).DO(8).Make();
    const TRegModelCheckResult r = source->CompareDevice(*target);
    EXPECT_EQ(r.Code, 1u);
    EXPECT_EQ(r.Text, "");
}

TEST(CompareDevice, SizesInOrder) {
    // Returns a builder by value instead of a finished device, so the target can still change its
    // model and each row starts from a fresh source.
    const auto base = [] {
        return DeviceBuilder(RegVersion(2, 1, 150)).Model(50).AI(8).AO(2, 2).DI(8).DO(8, 4).PowerSupplies(2)
            .Blocks(2, 2, 4, 4, 2).Display(4, 6);
    };
    struct Row {
        const char* What;
        std::function<void(TRegInfo&)> Grow;
        std::string Text;
    };
    // Each row raises a source above the target, and the text reports the first excess found. The
    // "ai" row also exceeds the summators but must name the inputs; the pages row must win over
    // the schedule. Analog and discrete outputs are compared as sums: 2 + 3 = 5 against 4, and 9 +
    // 4 = 13 against 12. Summators and totalisers share one wording and differ here by their
    // limits, 2 and 4.
    const Row rows[] = {
        {"ai", [](TRegInfo& d) { d.AIChannels.resize(12); d.SummatorCount = 4; },
         "Суммарное количество аналоговых входов в конфигурации-источнике (12) больше чем в целевом устройстве (8)"},
        {"ao", [](TRegInfo& d) { d.ExtraAOCount = 3; },
         "Суммарное количество аналоговых выходов в конфигурации-источнике (5) больше чем в целевом устройстве (4)"},
        {"di", [](TRegInfo& d) { d.DIChannels.resize(9); },
         "Суммарное количество дискретных входов в конфигурации-источнике (9) больше чем в целевом устройстве (8)"},
        {"do", [](TRegInfo& d) { d.DOCount = 9; },
         "Суммарное количество дискретных выходов в конфигурации-источнике (13) больше чем в целевом устройстве (12)"},
        {"ps", [](TRegInfo& d) { d.PowerSupplyCount = 3; },
         "Количество источников питания ИП в конфигурации-источнике (3) больше чем в целевом устройстве (2)"},
        {"summators", [](TRegInfo& d) { d.SummatorCount = 3; },
         "Количество сумматоров в конфигурации-источнике (3) больше чем в целевом устройстве (2)"},
        {"counters", [](TRegInfo& d) { d.CounterCount = 3; },
         "Количество счетчиков в конфигурации-источнике (3) больше чем в целевом устройстве (2)"},
        {"totalisers", [](TRegInfo& d) { d.TotaliserCount = 5; },
         "Количество сумматоров в конфигурации-источнике (5) больше чем в целевом устройстве (4)"},
        {"timers", [](TRegInfo& d) { d.TimerCount = 5; },
         "Количество таймеров в конфигурации-источнике (5) больше чем в целевом устройстве (4)"},
        {"pages then schedule", [](TRegInfo& d) { d.DisplayPageCount = 5; d.ScheduleItemCount = 13; },
         "Количество страниц отображения в конфигурации-источнике (5) больше чем в целевом устройстве (4)"},
        {"trends", [](TRegInfo& d) { d.TrendsPerPage = 7; },
         "Количество трендов на страницу экрана в конфигурации-источнике (7) больше чем в целевом устройстве (6)"},
        {"schedule", [](TRegInfo& d) { d.ScheduleItemCount = 13; },
         "Количество элементов расписания в конфигурации-источнике (13) больше чем в целевом устройстве (0)"},
    };
    auto target = base().Model(21).Make();
    for (const Row& r : rows) {
        auto source = base().Make();
        r.Grow(*source);
        const TRegModelCheckResult result = source->CompareDevice(*target);
        EXPECT_EQ(result.Code, 2u) << r.What;
        EXPECT_EQ(result.Text, r.Text) << r.What;
    }
    // Control for the loop: with nothing grown, model 50 against 21 gives 1, so each code 2 above
    // came from the changed field. Equal sizes pass.
    auto same = base().Make();
    EXPECT_EQ(same->CompareDevice(*target).Code, 1u);
    EXPECT_EQ(same->CompareDevice(*same).Code, 0u);
}

TEST(CompareDevice, UserTables) {
    // All devices get the same table limits, so the option bit 0x80000 is the one difference until
    // a test changes a field.
    const auto device = [](std::uint32_t options) {
        auto d = DeviceBuilder(RegVersion(2, 1, 150)).Model(51).Options(options).Make();
        d->UserTableCount = 4;
        d->UserTablePointTotal = 256;
        d->UserTablePointsPerTable = 64;
        return d;
    };
    auto plain = device(0);
    auto tables = device(0x80000);
    EXPECT_EQ(plain->CompareDevice(*plain).Code, 0u);
    // Without the option the table sizes are not looked at.
    auto bigPlain = device(0);
    bigPlain->UserTableCount = 9;
    EXPECT_EQ(bigPlain->CompareDevice(*plain).Code, 0u);

    // A source with the option is refused by a target without it although their table sizes match,
    // so the feature check does not depend on sizes.
    const TRegModelCheckResult missing = tables->CompareDevice(*plain);
    EXPECT_EQ(missing.Code, 2u);
    EXPECT_EQ(missing.Text,
              "Конфигурация-источнике содержит пользовательские таблицы, но ПО целевого устройства не поддерживает таблицы");

    struct Row {
        std::function<void(TRegInfo&)> Grow;
        std::string Text;
    };
    // The three limits are independent fields, and nothing is multiplied out. Five tables of 64
    // points would need 320, but the stored total stays at 256, so the first row reports the table
    // count.
    const Row rows[] = {
        {[](TRegInfo& d) { d.UserTableCount = 5; },
         "Количество таблиц в конфигурации-источнике (5) больше чем в целевом устройстве (4)"},
        {[](TRegInfo& d) { d.UserTablePointTotal = 300; },
         "Суммарное количество точек для таблиц в конфигурации-источнике (300) больше чем в целевом устройстве (256)"},
        {[](TRegInfo& d) { d.UserTablePointsPerTable = 65; },
         "Количество точек на таблицу в конфигурации-источнике (65) больше чем в целевом устройстве (64)"},
    };
    for (const Row& r : rows) {
        auto source = device(0x80000);
        r.Grow(*source);
        const TRegModelCheckResult result = source->CompareDevice(*tables);
        EXPECT_EQ(result.Code, 2u);
        EXPECT_EQ(result.Text, r.Text);
    }
    EXPECT_EQ(tables->CompareDevice(*tables).Code, 0u);
}
