/*
 * Checks how a tag field is stored in its 248-byte record, compared and described in text. Record
 * builds raw bytes for the reading tests, while FieldOf fills the object directly and bypasses the
 * reader and its type check. Reading is all or nothing: a refused record leaves the field as it
 * was. Writing has three outcomes by version, which are a record, no bytes with a result of 0, or
 * an exception.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/Regexceptions.h"
#include "model/Regconfig.h"
#include "platform/StringList.h"
#include "support/ConfigBuilder.h"
#include "support/RecordChecks.h"
#include "support/StringListLines.h"

using testsupport::ConfigBuilder;
using testsupport::ThrownText;
using Bytes = std::vector<std::uint8_t>;

namespace {

using testsupport::Lines;

constexpr std::uint32_t V1_4 = RegVersion(1, 4, 0);
constexpr std::uint32_t V1_5 = RegVersion(1, 5, 0);
constexpr std::uint32_t V2_1_52_255 = RegVersion(2, 1, 52, 255);
constexpr std::uint32_t V2_1_53 = RegVersion(2, 1, 53, 0);
constexpr std::uint32_t V2_1_140 = RegVersion(2, 1, 140, 0);
constexpr std::uint32_t V2_1_160_255 = RegVersion(2, 1, 160, 255);
constexpr std::uint32_t V2_1_161 = RegVersion(2, 1, 161, 0);
constexpr std::uint32_t V2_2_2 = RegVersion(2, 2, 2, 0);

// Type at 0, name at 4 (24 bytes), parameters at 28 (220 bytes); texts are
// code page 1251 bytes.
Bytes Record(std::uint8_t type, const std::string& name, const std::string& params) {
    Bytes r(248, 0);
    r[0] = type;
    // The lengths are not checked here: a name over 24 bytes would run into the parameters at 28,
    // and a name that fills all 24 has no closing zero.
    for (std::size_t k = 0; k < name.size(); ++k) r[4 + k] = std::uint8_t(name[k]);
    for (std::size_t k = 0; k < params.size(); ++k) r[28 + k] = std::uint8_t(params[k]);
    return r;
}

TRegTagFieldConfig FieldOf(std::uint8_t type, const std::string& params) {
    TRegTagFieldConfig f;
    f.Type = type;
    for (std::size_t k = 0; k < params.size(); ++k) f.Params[k] = std::uint8_t(params[k]);
    return f;
}

}  // namespace

TEST(TagFieldRecordTest, RecordSizeByVersion) {
    const struct {
        std::uint32_t version;
        std::size_t size;
    } cases[] = {{V1_5, 0}, {V2_1_52_255, 0}, {V2_1_53, 248}, {V2_1_160_255, 248}, {V2_2_2, 248}};
    for (const auto& c : cases) EXPECT_EQ(TRegTagFieldConfig::RecordSize(c.version), c.size) << VersionToText(c.version);
    EXPECT_EQ(ThrownText<EMervaneUnsupportedOldVer>([] { TRegTagFieldConfig::RecordSize(V1_4); }),
              EMervaneUnsupportedOldVer(V1_4).Message());
}

TEST(TagFieldRecordTest, RecordReadsAndWritesBackByteIdentical) {
    // "Смена" and "А;Б;;В"; bytes after the parameters' zero travel too.
    Bytes record = Record(2, "\xD1\xEC\xE5\xED\xE0", "\xC0;\xC1;;\xC2");
    // The parameter text takes bytes 0 to 5 and its zero is byte 6, so byte 10 lies past the end
    // of the text.
    record[28 + 10] = 0x7A;
    for (const std::uint32_t version : {V2_1_53, V2_1_160_255, V2_2_2}) {
        SCOPED_TRACE(VersionToText(version));
        TRegTagFieldConfig f;
        f.ReadRecord(version, record.data(), record.size());
        EXPECT_EQ(f.Type, 2);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(f.Name.data())), "\xD1\xEC\xE5\xED\xE0");
        EXPECT_EQ(f.Params[0], 0xC0);
        EXPECT_EQ(f.Params[10], 0x7A);
        Bytes out;
        EXPECT_EQ(f.WriteRecord(version, out), 248u);
        EXPECT_EQ(out, record);
    }
}

TEST(TagFieldRecordTest, RefusedRecordsLeaveTheFieldUnchanged) {
    const TRegTagFieldConfig before = FieldOf(1, "abc");
    const Bytes good = Record(3, "n", "1;2;3");
    const Bytes type4 = Record(4, "n", "x");
    const struct {
        const char* name;
        std::uint32_t version;
        const Bytes* record;
        // The size is kept apart from the buffer, so the first case can announce 247 bytes of an
        // otherwise good record.
        std::size_t size;
        std::string message;
    } cases[] = {
        {"247 bytes", V2_1_140, &good, 247, EMervaneInvalid(12117u).Message()},
        {"type 4", V2_1_140, &type4, 248, EMervaneInvalid(12121u).Message()},
        {"before 2.1.53", V2_1_52_255, &good, 248, EMervaneUnsupportedOldVer(V2_1_52_255).Message()},
        {"after the window", V2_1_161, &good, 248, EMervaneUnsupportedNewVer(V2_1_161, MaxVersion2x).Message()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from a fresh copy, so a change made by one refusal cannot hide in the
        // next.
        TRegTagFieldConfig f = before;
        EXPECT_EQ(ThrownText<EMervaneException>([&] { f.ReadRecord(c.version, c.record->data(), c.size); }),
                  c.message);
        // The members are compared one by one because operator== does not look at parameter bytes
        // after the zero and would miss a change there.
        EXPECT_EQ(f.Type, before.Type);
        EXPECT_EQ(f.Name, before.Name);
        EXPECT_EQ(f.Params, before.Params);
    }
}

TEST(TagFieldRecordTest, WriterVersions) {
    const TRegTagFieldConfig f = FieldOf(1, "abc");
    Bytes out;
    // The same buffer serves all the calls, so the emptiness checks cover both the results of 0
    // and the exceptions.
    EXPECT_EQ(f.WriteRecord(V1_5, out), 0u);
    EXPECT_EQ(f.WriteRecord(V2_1_52_255, out), 0u);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(ThrownText<EMervaneUnsupportedOldVer>([&] { f.WriteRecord(V1_4, out); }),
              EMervaneUnsupportedOldVer(V1_4).Message());
    EXPECT_EQ(ThrownText<EMervaneUnsupportedNewVer>([&] { f.WriteRecord(V2_1_161, out); }),
              EMervaneUnsupportedNewVer(V2_1_161, MaxVersion2x).Message());
    EXPECT_TRUE(out.empty());
}

TEST(TagFieldRecordTest, ParamsEqualComparesAllBytesOfTypesWithParameters) {
    TRegTagFieldConfig a = FieldOf(3, "1;2;3");
    TRegTagFieldConfig b = a;
    // "1;2;3" ends at byte 5, so byte 200 is invisible to operator== but not to ParamsEqual.
    b.Params[200] = 'x';  // after the zero
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a.ParamsEqual(b));
    // Type 0 has no parameters, so the difference still present at byte 200 no longer counts.
    a.Type = b.Type = 0;
    EXPECT_TRUE(a.ParamsEqual(b));
    b.Type = 1;
    EXPECT_FALSE(a.ParamsEqual(b));
}

TEST(TagFieldRecordTest, Descriptions) {
    // Type 3 labels up to three parts, shows "?" for one that is not a number, drops a fourth and
    // gives no line for a missing one. Type 2 gives a line for each part, empty ones included, and
    // type 1 shows its text whole. Type 0 gives no lines even if parameter bytes are present.
    const struct {
        std::uint8_t type;
        std::string params;  // code page 1251
        std::vector<std::string> lines;
    } cases[] = {
        {3, "5;0;100", {"значнеие: 5", "минимальное: 0", "максимальное: 100"}},
        {3, "5;a", {"значнеие: 5", "минимальное: ?"}},
        {3, "x;-3;7;99", {"значнеие: ?", "минимальное: -3", "максимальное: 7"}},
        {2, "\xC0;\xC1;;\xC2", {"А", "Б", "", "В"}},
        {1, "\xF2\xE5\xEA\xF1\xF2", {"текст"}},
        {0, "ignored", {}},
    };
    auto config = ConfigBuilder(V2_1_140).TagFields(1).Make();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.params);
        config->TagFields[0] = FieldOf(c.type, c.params);
        rtl::TStringList lines;
        // The result is true for type 0 as well, so it does not tell whether lines were added.
        EXPECT_TRUE(DescribeTagField(*config, 0, lines));
        EXPECT_EQ(Lines(lines), c.lines);
    }
}
