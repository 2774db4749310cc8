/*
 * Checks two generations of indicator configuration as stored bytes, as objects and as
 * user-visible text. The first generation keeps indicators, their displays and polymorphic
 * elements in a 250-byte record; the second keeps one text per display in a stream block of
 * varying length. Devices are keyed by address and interface in both. Reading goes by counts and
 * length bytes, so records cut short are tested for what survives, while writing is tested for
 * leaving the output untouched on refusal. Stored texts are in code page 1251, so literals with
 * Cyrillic letters are converted first.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/Regexceptions.h"
#include "base/cp1251.h"
#include "model/Regconfig.h"
#include "platform/Exception.h"
#include "platform/Stream.h"
#include "support/DeviceBuilder.h"
#include "support/RecordChecks.h"

using testsupport::ThrownText;
using Bytes = std::vector<std::uint8_t>;
using V1 = TRegKVD2v1Config;
using V2 = TRegKVD2v2Config;
using TextElement = V1::TRegKVD2ConfigElementText;
using AnalogElement = V1::TRegKVD2ConfigElementAnalog;
using DiscreteElement = V1::TRegKVD2ConfigElementDiscrete;

namespace {

// A version that both generations can read and write.
constexpr std::uint32_t V2_1_150 = RegVersion(2, 1, 150);

// Takes the whole content from the start, whatever the current position.
Bytes StreamBytes(rtl::TMemoryStream& s) {
    const auto* p = static_cast<const std::uint8_t*>(s.Memory());
    return Bytes(p, p + s.Size());
}

// Rewinds after writing; otherwise the following read would start at the end of the data.
void Fill(rtl::TMemoryStream& s, const Bytes& b) {
    s.Clear();
    if (!b.empty()) s.WriteBuffer(b.data(), static_cast<std::int64_t>(b.size()));
    s.SetPosition(0);
}

// Test-side writer of the stored forms: one length byte and the bytes.
void PutText(Bytes& b, const std::string& cp1251) {
    // The length must fit one byte, so callers keep texts to 255 bytes or fewer.
    b.push_back(static_cast<std::uint8_t>(cp1251.size()));
    b.insert(b.end(), cp1251.begin(), cp1251.end());
}

Bytes ElementBytes(const V1::TRegKVD2ConfigElementBase& e) {
    rtl::TMemoryStream s;
    e.Write(s);
    return StreamBytes(s);
}

// Follows the reading order of the format: the type byte is consumed first and picks the class,
// then ReadBody takes the rest. The default branch serves type 3.
std::unique_ptr<V1::TRegKVD2ConfigElementBase> ReadElement(const Bytes& bytes) {
    rtl::TMemoryStream s;
    Fill(s, bytes);
    std::unique_ptr<V1::TRegKVD2ConfigElementBase> e;
    switch (ReadKVD2ElementType(s)) {
        case 1: e = std::make_unique<TextElement>(); break;
        case 2: e = std::make_unique<AnalogElement>(); break;
        default: e = std::make_unique<DiscreteElement>(); break;
    }
    e->ReadBody(s);
    // The body must use up its bytes exactly, or the next element in a record would start at the
    // wrong place.
    EXPECT_EQ(s.Position(), s.Size());
    return e;
}

// Returns the message of the exception, which for this class is a code in braces.
std::string InvalidCode(const std::function<void()>& action) { return ThrownText<EMervaneInvalid>(action); }
// Catches the general exception class, whose messages are full sentences; the tables below expect
// "no exception" when nothing is thrown.
std::string Refusal(const std::function<void()>& action) { return ThrownText<EMervaneException>(action); }

// Returns one screen with the given time and no elements.
V1::TRegKVD2v1DisplayItem EmptyDisplays(std::uint32_t time) {
    V1::TRegKVD2v1DisplayItem d;
    d.DisplayTime = time;
    return d;
}

}  // namespace

// ---- Elements ----

TEST(IndicatorElementTest, StoredFormsReadAndWriteBack) {
    TextElement emptyText;
    TextElement text;
    text.Text = utf8_to_cp1251("Т=");
    AnalogElement analog;
    AnalogElement analogSet;
    analogSet.Channel = {ckTTL, 2};
    analogSet.Digits = 6;
    analogSet.Decimals = 2;
    analogSet.OverloadText = "OL";
    analogSet.BreakText = utf8_to_cp1251("обр");
    DiscreteElement discrete;
    discrete.Channel = {ckDO, 1};
    discrete.OpenText = "a";
    discrete.ClosedText = "b";
    discrete.BreakText = "c";
    discrete.ShortText = "d";

    // The expected bytes are assembled by hand, not by the code under test, so a matching mistake
    // in reader and writer would still show.
    Bytes textBytes{1};
    PutText(textBytes, text.Text);
    Bytes analogSetBytes{2, ckTTL, 2, 6, 2};
    PutText(analogSetBytes, "OL");
    PutText(analogSetBytes, analogSet.BreakText);

    const struct {
        const V1::TRegKVD2ConfigElementBase* element;
        Bytes bytes;
    } cases[] = {
        {&emptyText, {1, 0}},
        {&text, textBytes},
        {&analog, {2, 1, 0, 3, 1, 0, 0}},
        {&analogSet, analogSetBytes},
        {&discrete, {3, ckDO, 1, 1, 'a', 1, 'b', 1, 'c', 1, 'd'}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.element->GetTypeName());
        EXPECT_EQ(ElementBytes(*c.element), c.bytes);
        // BodySize leaves out the type byte, hence the added one.
        EXPECT_EQ(c.element->BodySize() + 1, c.bytes.size());
        const auto read = ReadElement(c.bytes);
        EXPECT_TRUE(read->IsEqual(*c.element));
        EXPECT_EQ(ElementBytes(*read), c.bytes);
    }
    // Two bytes of channel plus four texts of one length byte and one character each.
    EXPECT_EQ(discrete.BodySize(), 10u);
}

TEST(IndicatorElementTest, TypeByteIsChecked) {
    const struct {
        std::uint8_t byte;
        std::string outcome;
    } cases[] = {{0, "{12516}"}, {5, "{12516}"}, {255, "{12516}"}, {1, "1"}, {3, "3"}, {4, "4"}};
    // Type 4 passes this check, although the first generation's Import later refuses it with a
    // code of its own.
    for (const auto& c : cases) {
        rtl::TMemoryStream s;
        Fill(s, {c.byte});
        std::string outcome;
        try {
            outcome = std::to_string(ReadKVD2ElementType(s));
        } catch (const EMervaneInvalid& e) {
            outcome = e.Message();
        }
        EXPECT_EQ(outcome, c.outcome) << int(c.byte);
    }
}

TEST(IndicatorElementTest, TruncatedBodyFailsWithReadError) {
    // The bodies end before the channel, inside it, before the digits, and inside the overload
    // text, which promises two bytes and has one.
    for (const Bytes& b : {Bytes{}, Bytes{2}, Bytes{5, 'a'}, Bytes{ckAI, 0, 3, 1, 2, 'x'}}) {
        rtl::TMemoryStream s;
        Fill(s, b);
        AnalogElement e;
        EXPECT_THROW(e.ReadBody(s), rtl::EReadError);
    }
}

TEST(IndicatorElementTest, OverlongTextIsRefusedBeforeWriting) {
    AnalogElement analog;
    // 256 is the first length that one byte cannot hold.
    analog.BreakText.assign(256, 'x');
    rtl::TMemoryStream s;
    EXPECT_EQ(InvalidCode([&] { analog.Write(s); }), "{12519}");
    // The type byte is the only thing out; the body itself wrote nothing.
    EXPECT_EQ(StreamBytes(s), Bytes{2});
    TextElement text;
    text.Text.assign(255, 'y');
    rtl::TMemoryStream ok;
    text.Write(ok);
    // The longest text: one type byte, one length byte and 255 characters.
    EXPECT_EQ(ok.Size(), 257);
}

TEST(IndicatorElementTest, EqualityAndCloning) {
    AnalogElement a, b;
    b.BreakText = "x";
    EXPECT_FALSE(a.IsEqual(b));
    b.BreakText.clear();
    EXPECT_TRUE(a.IsEqual(b));
    TextElement t;
    // Elements of different classes compare unequal in both directions.
    EXPECT_FALSE(t.IsEqual(a));
    EXPECT_FALSE(a.IsEqual(t));

    DiscreteElement d;
    d.ShortText = "s";
    auto clone = d.Clone();
    EXPECT_TRUE(clone->IsEqual(d));
    // Editing the clone must not reach the original, so both texts are checked afterwards.
    static_cast<DiscreteElement&>(*clone).ShortText = "t";
    EXPECT_EQ(d.ShortText, "s");
    EXPECT_FALSE(clone->IsEqual(d));
}

TEST(IndicatorElementTest, NamesAndTexts) {
    const auto info = testsupport::DeviceBuilder(V2_1_150).AI(2).DI(1).Make();
    TextElement t;
    t.Text = utf8_to_cp1251("Давл.");
    AnalogElement a;
    a.OverloadText = utf8_to_cp1251("перег");
    DiscreteElement d;
    // The device is built with a single DI, so this index does not exist there.
    d.Channel = {ckDI, 7};
    d.OpenText = "0";
    d.ClosedText = "1";

    EXPECT_EQ(t.GetTypeName(), "текст");
    EXPECT_EQ(a.GetTypeName(), "значение АВ/АЕ/СМ");
    EXPECT_EQ(d.GetTypeName(), "значение ДВ/Р");
    EXPECT_EQ(t.ValueText(*info), "Давл.");
    EXPECT_EQ(t.Describe(*info), "\"Давл.\"");
    const std::string aiName = info->AIChannels[0].Name;
    // An empty name would make the expected texts below meaningless, so the test stops here.
    ASSERT_FALSE(aiName.empty());
    EXPECT_EQ(a.ValueText(*info), "{" + aiName + "}");
    EXPECT_EQ(a.Describe(*info), "канал: " + aiName + "; формат: 3.1; перегруз: \"перег\"; обрыв: \"\"");
    EXPECT_EQ(a.GetOverloadText(), "перег");
    // DI 7 lies beyond the device: the short name with the index.
    EXPECT_EQ(d.ValueText(*info), "{DI[7]}");
    EXPECT_EQ(d.Describe(*info),
              "канал: DI[7]; разомкнуто: \"0\"; замкнуто: \"1\"; обрыв: \"\"; замыкание: \"\"");

    V1::TRegKVD2v1DisplayItem display;
    display.Elements.push_back(t.Clone());
    display.Elements.push_back(a.Clone());
    // The texts of the elements are joined in order with nothing between them.
    EXPECT_EQ(display.GetText(*info), "Давл.{" + aiName + "}");
}

TEST(IndicatorElementTest, PrintableTexts) {
    const struct {
        const char* text;
        bool printable;
    } cases[] = {{"", true},  {"abc", true},      {"Жж", true}, {"中", true},
                 {"\t", false}, {"a\nb", false}, {"°±№", true}};
    // Control characters make a text unprintable, while an empty text passes.
    for (const auto& c : cases) EXPECT_EQ(IsPrintableText(c.text), c.printable) << c.text;
    EXPECT_TRUE(IsPrintableAnsi("\xC0\xFF"));
    EXPECT_FALSE(IsPrintableAnsi(std::string("a\x1F", 2)));
}

// ---- First generation ----

TEST(IndicatorV1Test, EmptyRecord) {
    V1 c;
    Bytes out{0xAA};
    // Export appends: the byte already in the buffer stays in front of the 250 new ones.
    EXPECT_EQ(c.Export(V2_1_150, out), 250u);
    Bytes expected(251, 0);
    expected[0] = 0xAA;
    expected[1] = 1;
    EXPECT_EQ(out, expected);

    V1 read;
    // Puts in an indicator beforehand to show that Import replaces the old content.
    read.Devices[{9, 9}];
    read.Import(V2_1_150, out.data() + 1, 250);
    EXPECT_TRUE(read.Devices.empty());
    EXPECT_EQ(read.Format, 1);
    EXPECT_EQ(read, V1());
}

TEST(IndicatorV1Test, RecordReadsToFieldsAndWritesBack) {
    // Test-side assembly: two indicators in address order, the second with
    // an analog and a discrete element.
    Bytes record(250, 0);
    // Byte 0 is the format and byte 2 the number of indicators; their data starts at byte 4, and
    // the unused rest stays zero.
    record[0] = 1;
    record[2] = 2;
    Bytes area{1, 0, 1, /*time*/ 5, 1, /*text*/ 1, 0};
    const Bytes second{3, 1, 2,                                   // address 3, interface 1, 2 displays
                       10, 2,                                     // time 10, 2 elements
                       2, ckAI, 1, 4, 2, 2, 'o', 'l', 1, 'b',     // analog AI 1, 4.2
                       3, ckDO, 0, 1, '0', 1, '1', 0, 0,          // discrete DO 0
                       255, 0};                                   // time 255, no elements
    area.insert(area.end(), second.begin(), second.end());
    std::copy(area.begin(), area.end(), record.begin() + 4);

    V1 c;
    c.Import(V2_1_150, record.data(), record.size());
    ASSERT_EQ(c.Devices.size(), 2u);
    const auto& first = c.Devices.at({1, 0});
    ASSERT_EQ(first.Displays.size(), 1u);
    EXPECT_EQ(first.Displays[0].DisplayTime, 5u);
    ASSERT_EQ(first.Displays[0].Elements.size(), 1u);
    EXPECT_EQ(first.Displays[0].Elements[0]->Type, 1);

    const auto& dev = c.Devices.at({3, 1});
    ASSERT_EQ(dev.Displays.size(), 2u);
    EXPECT_EQ(dev.Displays[0].DisplayTime, 10u);
    EXPECT_EQ(dev.Displays[1].DisplayTime, 255u);
    ASSERT_EQ(dev.Displays[0].Elements.size(), 2u);
    // A cast to a reference throws if the element has another class, which fails the test.
    const auto& a = dynamic_cast<const AnalogElement&>(*dev.Displays[0].Elements[0]);
    EXPECT_EQ(a.Channel, (TRegChannelRef{ckAI, 1}));
    EXPECT_EQ(a.Digits, 4u);
    EXPECT_EQ(a.Decimals, 2u);
    EXPECT_EQ(a.OverloadText, "ol");
    EXPECT_EQ(a.BreakText, "b");
    const auto& d = dynamic_cast<const DiscreteElement&>(*dev.Displays[0].Elements[1]);
    EXPECT_EQ(d.Channel, (TRegChannelRef{ckDO, 0}));
    EXPECT_EQ(d.OpenText, "0");
    EXPECT_EQ(d.ClosedText, "1");
    EXPECT_TRUE(d.BreakText.empty());

    Bytes out;
    ASSERT_EQ(c.Export(V2_1_150, out), 250u);
    // Comparing the whole record also covers the header and the zero filling after the last
    // indicator.
    EXPECT_EQ(out, record);
    EXPECT_TRUE(c.Check());
}

TEST(IndicatorV1Test, OneIndicatorExample) {
    V1 c;
    auto* dev = c.AddDevice({1, 0});
    ASSERT_NE(dev, nullptr);
    dev->Displays.push_back(EmptyDisplays(5));
    dev->Displays[0].Elements.push_back(std::make_unique<TextElement>());
    Bytes out;
    // 1.6.0 is the lowest version in these tests for which a record is written.
    c.Export(RegVersion(1, 6, 0), out);
    EXPECT_EQ(out[2], 1);
    EXPECT_EQ(Bytes(out.begin() + 4, out.begin() + 11), (Bytes{1, 0, 1, 5, 1, 1, 0}));
    EXPECT_TRUE(std::all_of(out.begin() + 11, out.end(), [](std::uint8_t b) { return b == 0; }));
}

TEST(IndicatorV1Test, VersionGates) {
    const V1 c;
    const struct {
        std::uint32_t version;
        std::size_t written;
        const char* kind;
    } cases[] = {
        {RegVersion(1, 4, 255, 255), 0, "old"}, {RegVersion(1, 5, 0), 0, ""},
        {RegVersion(1, 5, 9), 0, ""},           {RegVersion(1, 6, 0), 250, ""},
        {RegVersion(2, 2, 3, 0), 250, ""},      {RegVersion(2, 1, 160, 255), 250, ""},
        {RegVersion(2, 1, 161, 0), 0, "new"},   {RegVersion(2, 3, 0, 0), 0, "new"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(VersionToText(k.version));
        Bytes out;
        std::string kind;
        std::size_t written = 0;
        try {
            written = c.Export(k.version, out);
        } catch (const EMervaneUnsupportedOldVer&) {
            kind = "old";
        } catch (const EMervaneUnsupportedNewVer&) {
            kind = "new";
        }
        EXPECT_EQ(kind, k.kind);
        EXPECT_EQ(written, k.written);
        // Nothing may be appended when the version is refused or has no such record.
        EXPECT_EQ(out.size(), k.written);
    }

    Bytes record(250, 0);
    record[0] = 1;
    record[2] = 1;  // one indicator whose bytes are all zero
    V1 below;
    // The length of 2 is shorter than the header, so this would fail if the record were looked at.
    below.Import(RegVersion(1, 5, 255, 255), record.data(), 2);  // neither read nor refused
    EXPECT_TRUE(below.Devices.empty());
    V1 line22;
    line22.Import(RegVersion(2, 2, 1, 0), record.data(), record.size());
    // The zero bytes read as address 0, interface 0 and no displays, which still makes one
    // indicator.
    EXPECT_EQ(line22.Devices.size(), 1u);
    V1 newer;
    EXPECT_THROW(newer.Import(RegVersion(2, 1, 161), record.data(), record.size()), EMervaneUnsupportedNewVer);
}

TEST(IndicatorV1Test, BadRecords) {
    V1 c;
    const Bytes shortRecord{1, 0, 0};
    EXPECT_EQ(InvalidCode([&] { c.Import(V2_1_150, shortRecord.data(), shortRecord.size()); }), "{12970}");

    Bytes otherFormat(250, 0);
    otherFormat[2] = 3;
    otherFormat[4] = 7;
    c.Devices[{1, 1}];
    // A format byte other than 1 is no error: the old indicators are dropped, the content is
    // ignored and the format becomes 1.
    c.Import(V2_1_150, otherFormat.data(), otherFormat.size());
    EXPECT_TRUE(c.Devices.empty());
    EXPECT_EQ(c.Format, 1);

    const auto withElement = [](std::uint8_t type) {
        Bytes r(250, 0);
        r[0] = 1;
        r[2] = 1;
        const Bytes area{1, 0, 1, 0, 1, type, 0};
        std::copy(area.begin(), area.end(), r.begin() + 4);
        return r;
    };
    // Type 4 is a known type that a first generation display cannot hold, so its code differs from
    // that of 0 and 9, which are no types at all.
    for (const auto& [type, code] : {std::pair{4, "{12872}"}, {0, "{12516}"}, {9, "{12516}"}}) {
        const Bytes r = withElement(static_cast<std::uint8_t>(type));
        EXPECT_EQ(InvalidCode([&] { c.Import(V2_1_150, r.data(), r.size()); }), code) << type;
    }

    // Counts that run past the record: the indicators read so far stay.
    const Bytes cut{1, 0, 3, 0, /*first*/ 2, 0, 0, /*second*/ 4, 0, 2, 1};
    // The header promises three indicators. The first is complete with no displays; the second
    // promises two displays but ends after the time of the first, so it is not kept.
    EXPECT_THROW(c.Import(V2_1_150, cut.data(), cut.size()), rtl::EReadError);
    ASSERT_EQ(c.Devices.size(), 1u);
    EXPECT_TRUE(c.Devices.count({2, 0}));
}

TEST(IndicatorV1Test, RepeatedAddressKeepsLastOccurrence) {
    Bytes r(250, 0);
    r[0] = 1;
    r[2] = 2;
    // Two entries share address 7 and interface 1, with display times 3 and 9.
    const Bytes area{7, 1, 1, 3, 0, 7, 1, 1, 9, 0};
    std::copy(area.begin(), area.end(), r.begin() + 4);
    V1 c;
    c.Import(V2_1_150, r.data(), r.size());
    ASSERT_EQ(c.Devices.size(), 1u);
    EXPECT_EQ(c.Devices.at({7, 1}).Displays.at(0).DisplayTime, 9u);
}

TEST(IndicatorV1Test, OverfullAreaIsNotExported) {
    V1 c;
    auto* dev = c.AddDevice({1, 0});
    // Each display takes 104 bytes: time, element count, type, length and 100 characters. Three of
    // them with the 3-byte device head make 315, more than the record holds.
    for (int i = 0; i < 3; ++i) {
        dev->Displays.push_back(EmptyDisplays(1));
        auto t = std::make_unique<TextElement>();
        t->Text.assign(100, 'x');
        dev->Displays.back().Elements.push_back(std::move(t));
    }
    Bytes out{5};
    EXPECT_THROW(c.Export(V2_1_150, out), rtl::EWriteError);
    // The failed export must leave the caller's buffer as it was.
    EXPECT_EQ(out, Bytes{5});
}

TEST(IndicatorV1Test, CheckLimits) {
    // Addresses run from 1 upward so that AddDevice, which returns null for a taken address,
    // succeeds for each indicator.
    const auto build = [](unsigned devices, unsigned displays, unsigned elements, std::uint32_t time) {
        V1 c;
        for (unsigned i = 0; i < devices; ++i) {
            auto* dev = c.AddDevice({i + 1, 0});
            for (unsigned j = 0; j < displays; ++j) {
                dev->Displays.push_back(EmptyDisplays(time));
                for (unsigned k = 0; k < elements; ++k)
                    dev->Displays.back().Elements.push_back(std::make_unique<TextElement>());
            }
        }
        return c;
    };
    const struct {
        V1 config;
        std::string outcome;
    } cases[] = {
        {build(16, 1, 0, 0), "no exception"},
        {build(16, 16, 0, 0), "Превышен максимальный размер конфигурации табло (564 из 246)"},
        {build(17, 0, 0, 0), "Количество табло в конфигурации ограничено 16 шт."},
        {build(1, 17, 0, 0), "Количество экранов в одном табло ограничено 16 шт."},
        {build(1, 1, 9, 0), "Количество элементов в одном экране табло ограничено 8 шт."},
        {build(1, 1, 8, 255), "no exception"},
        {build(1, 1, 0, 256),
         "Некорректное значение времени отображения экрана. Введите значение от 0 до 255."},
    };
    // Sixteen indicators with sixteen empty displays respect both counts but fail on size: 16 x (3
    // + 16 x 2) is 560, and with four more the message reports 564.
    for (const auto& c : cases) EXPECT_EQ(Refusal([&] { c.config.Check(); }), c.outcome);
}

TEST(IndicatorV1Test, DeviceOperations) {
    V1 c;
    c.AddDevice({1, 0})->Displays.push_back(EmptyDisplays(4));
    c.AddDevice({2, 0});
    // A taken address gives null instead of the existing indicator.
    EXPECT_EQ(c.AddDevice({1, 0}), nullptr);
    EXPECT_TRUE(c.HasDevice({2, 0}));
    EXPECT_FALSE(c.HasDevice({2, 1}));

    const V1 before = c;
    // Moving to a taken address must change nothing, or one of the two indicators would be lost.
    c.ChangeDeviceAddress({1, 0}, {2, 0});
    EXPECT_EQ(c, before);
    // An absent source address is ignored as well.
    c.ChangeDeviceAddress({5, 0}, {6, 0});
    EXPECT_EQ(c, before);
    c.ChangeDeviceAddress({1, 0}, {1, 2});
    EXPECT_FALSE(c.HasDevice({1, 0}));
    ASSERT_TRUE(c.HasDevice({1, 2}));
    // The displays travel with the indicator to its new address.
    EXPECT_EQ(c.Devices.at({1, 2}).Displays.at(0).DisplayTime, 4u);
    c.RemoveDevice({2, 0});
    EXPECT_EQ(c.Devices.size(), 1u);
}

TEST(IndicatorV1Test, DisplayOrderCopiesAndMoves) {
    V1 a;
    auto* dev = a.AddDevice({1, 0});
    dev->Displays.push_back(EmptyDisplays(1));
    dev->Displays.push_back(EmptyDisplays(2));
    dev->Displays[0].Elements.push_back(std::make_unique<AnalogElement>());
    V1 b = a;
    EXPECT_EQ(a, b);
    // Display order is part of equality, and swapping back restores it whichever index comes
    // first.
    b.Devices.at({1, 0}).SwapDisplays(0, 1);
    EXPECT_NE(a, b);
    b.Devices.at({1, 0}).SwapDisplays(1, 0);
    EXPECT_EQ(a, b);

    // Copies hold clones: editing one leaves the other alone.
    static_cast<AnalogElement&>(*b.Devices.at({1, 0}).Displays[0].Elements[0]).Digits = 7;
    EXPECT_EQ(static_cast<AnalogElement&>(*dev->Displays[0].Elements[0]).Digits, 3u);
    EXPECT_NE(a, b);

    V1::TRegKVD2v1DisplayItem edited;
    // MoveFrom takes over the elements, leaving the source display in place but empty.
    edited.MoveFrom(dev->Displays[0]);
    EXPECT_EQ(edited.DisplayTime, 1u);
    EXPECT_EQ(edited.Elements.size(), 1u);
    EXPECT_TRUE(dev->Displays[0].Elements.empty());

    // Removing index 0 moves the second display, with time 2, to the front.
    dev->DeleteDisplay(0);
    ASSERT_EQ(dev->Displays.size(), 1u);
    EXPECT_EQ(dev->Displays[0].DisplayTime, 2u);
}

// ---- Second generation ----

namespace {

Bytes SaveV2(const V2& c, std::uint32_t version = V2_1_150) {
    rtl::TMemoryStream s;
    c.Save(version, s);
    return StreamBytes(s);
}

// Starts from an empty configuration, so input that Load skips comes back equal to V2().
V2 LoadV2(const Bytes& b, std::uint32_t version = V2_1_150) {
    rtl::TMemoryStream s;
    Fill(s, b);
    V2 c;
    c.Load(version, s);
    return c;
}

// Builds indicators at addresses 1 and up on interface 0, with the same text on each display and a
// time of 0.
V2 BuildV2(unsigned devices, unsigned displays, const std::string& text) {
    V2 c;
    for (unsigned i = 0; i < devices; ++i) {
        auto* dev = c.AddDevice({i + 1, 0});
        for (unsigned j = 0; j < displays; ++j) dev->Displays.push_back({0, text});
    }
    return c;
}

}  // namespace

TEST(IndicatorV2Test, BlocksReadAndWriteBack) {
    // The head alone takes four bytes: format 2, indicator count, and a 16-bit size, low byte
    // first.
    EXPECT_EQ(SaveV2(V2()), (Bytes{2, 0, 0, 0}));
    EXPECT_EQ(LoadV2({2, 0, 0, 0}), V2());

    V2 one;
    one.AddDevice({1, 1})->Displays.push_back({10, "ab"});
    // The size word is 7: address, interface, display count, time, text length and the two
    // characters.
    const Bytes example{2, 1, 7, 0, 1, 1, 1, 10, 2, 97, 98};
    EXPECT_EQ(SaveV2(one), example);
    EXPECT_EQ(LoadV2(example, RegVersion(2, 1, 160, 0)), one);

    // Two indicators, the second with an empty and a Cyrillic text; the
    // u16 size word counts the bytes after the head.
    const std::string cyr = utf8_to_cp1251("AI1*2+п");
    Bytes two{2, 2, 0, 0, 1, 0, 1, 0, 0, 9, 3, 2, 255, 0, 1};
    PutText(two, cyr);
    // Filled in last because it depends on the text; the total stays below 256, so the high byte
    // remains zero.
    two[2] = static_cast<std::uint8_t>(two.size() - 4);
    const V2 read = LoadV2(two, RegVersion(2, 2, 0, 0));
    ASSERT_EQ(read.Devices.size(), 2u);
    const auto& dev = read.Devices.at({9, 3});
    ASSERT_EQ(dev.Displays.size(), 2u);
    EXPECT_EQ(dev.Displays[0].DisplayTime, 255u);
    EXPECT_TRUE(dev.Displays[0].Text.empty());
    // The stored bytes are code page 1251, and GetText returns them as UTF-8.
    EXPECT_EQ(dev.Displays[1].GetText(), "AI1*2+п");
    EXPECT_EQ(SaveV2(read, RegVersion(2, 2, 3, 0)), two);
}

TEST(IndicatorV2Test, VersionsAndBadBlocks) {
    const Bytes example{2, 1, 7, 0, 1, 1, 1, 10, 2, 97, 98};
    // Loading under an older version leaves the configuration empty without an error, while saving
    // under the same version is refused.
    EXPECT_EQ(LoadV2(example, RegVersion(1, 10, 20)), V2());
    EXPECT_THROW(LoadV2(example, RegVersion(2, 1, 161)), EMervaneUnsupportedNewVer);
    EXPECT_THROW(SaveV2(V2(), RegVersion(1, 10, 20)), EMervaneUnsupportedOldVer);
    EXPECT_THROW(SaveV2(V2(), RegVersion(2, 1, 161)), EMervaneUnsupportedNewVer);
    EXPECT_THROW(SaveV2(V2(), RegVersion(2, 2, 4)), EMervaneUnsupportedNewVer);

    // A format byte other than 2 is skipped quietly; a head shorter than four bytes is an error.
    EXPECT_EQ(LoadV2({1, 1, 7, 0, 1, 1, 1, 10, 2, 97, 98}), V2());
    EXPECT_EQ(InvalidCode([] { LoadV2({2, 0, 0}); }), "{13366}");

    // Cut inside the second indicator: the first stays.
    rtl::TMemoryStream s;
    // The size word is 0 here and the first indicator is still read, so reading goes by the
    // counts. The second promises a text of four bytes and has one.
    Fill(s, {2, 2, 0, 0, 1, 0, 0, 2, 0, 1, 5, 4, 'a'});
    V2 c;
    EXPECT_THROW(c.Load(V2_1_150, s), rtl::EReadError);
    EXPECT_EQ(c.Devices.size(), 1u);
}

TEST(IndicatorV2Test, CheckLimits) {
    V2 address0 = BuildV2(1, 1, "");
    // The valid indicator at address 1 stays beside it, so one wrong address is enough for a
    // refusal.
    address0.Devices.emplace(V2::TDeviceAddress{0, 1}, V2::TRegKVD2v2DeviceItem{});
    V2 address248 = BuildV2(1, 1, "");
    address248.AddDevice({248, 0});
    V2 address247 = BuildV2(0, 0, "");
    address247.AddDevice({247, 3});
    V2 badTime = BuildV2(1, 1, "");
    badTime.Devices.begin()->second.Displays[0].DisplayTime = 256;
    const std::string badAddress =
        "Некорректное значение адреса табло в сети Modbus. Введите значение от 1 до 247.";
    // The table points at the configurations above, which must outlive the loop.
    const struct {
        const V2* config;
        std::string outcome;
    } cases[] = {
        {&address0, badAddress},
        {&address248, badAddress},
        {&address247, "no exception"},
        {&badTime, "Некорректное значение времени отображения экрана. Введите значение от 0 до 255."},
    };
    for (const auto& c : cases) EXPECT_EQ(Refusal([&] { c.config->Check(); }), c.outcome);

    EXPECT_EQ(Refusal([] { BuildV2(17, 0, "").Check(); }), "Количество табло в конфигурации ограничено 16 шт.");
    EXPECT_EQ(Refusal([] { BuildV2(1, 17, "").Check(); }), "Количество экранов в одном табло ограничено 16 шт.");
    // The same layout that overfills a first generation record fits here, as 564 is below 1020.
    EXPECT_EQ(Refusal([] { BuildV2(16, 16, "").Check(); }), "no exception");
    // Two characters per display tip the size over: 16 x (3 + 16 x 4) is 1072, reported as 1076.
    EXPECT_EQ(Refusal([] { BuildV2(16, 16, "ab").Check(); }),
              "Превышен максимальный размер конфигурации табло (1076 из 1020)");
}

TEST(IndicatorV2Test, WriterRefusesBeforeWriting) {
    rtl::TMemoryStream s;
    EXPECT_THROW(BuildV2(16, 16, "ab").Save(V2_1_150, s), EMervaneException);
    // The size is checked before the head goes out, so the stream stays empty.
    EXPECT_EQ(s.Size(), 0);
    const V2 longText = BuildV2(1, 1, std::string(256, 'x'));
    // Check looks at the total size and lets a single 256-byte text pass; only Save refuses it,
    // because the length byte ends at 255.
    EXPECT_TRUE(longText.Check());
    EXPECT_EQ(InvalidCode([&] { longText.Save(V2_1_150, s); }), "{13371}");
    EXPECT_EQ(s.Size(), 0);
    const V2 longest = BuildV2(1, 1, std::string(255, 'x'));
    longest.Save(V2_1_150, s);
    // The sum is head, device head, then time and length byte, then the text.
    EXPECT_EQ(s.Size(), 4 + 3 + 2 + 255);
}

TEST(IndicatorV2Test, ExpressionsAndDisplayTimes) {
    const auto info = testsupport::DeviceBuilder(V2_1_150).AI(2).Make();
    TRegInfo::TRegExprCheckResult result;
    // An empty expression counts as valid, and the result type still tells it apart from others.
    EXPECT_TRUE(V2::CheckExpression(*info, "", result));
    EXPECT_EQ(result.Type, 8);
    EXPECT_FALSE(V2::CheckExpression(*info, "nosuchname+1", result));
    EXPECT_EQ(result.Type, 4);

    using D = V2::TRegKVD2v2DisplayItem;
    // The time is stored in one byte, which sets the range of 0 to 255.
    EXPECT_TRUE(D::IsValidDisplayTime(0));
    EXPECT_TRUE(D::IsValidDisplayTime(255));
    EXPECT_FALSE(D::IsValidDisplayTime(256));
}
