/*
 * Checks how channel capability records are read from bytes, written back and labelled across
 * format versions. Records are built by hand, decoded under a version or a pair of versions, and
 * for the round trips encoded under the same one, which must give identical bytes. Refusals are
 * told apart by the number in the message or by the version the exception carries, and two helpers
 * extract these. The closing tests join records into whole tables and check the layout around
 * them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/Regexceptions.h"
#include "base/Registratorutils.h"
#include "model/Registratorinfo.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Signal = TRegInfo::TRegAIChannelSignalSupportInfo;
using AI = TRegInfo::TRegAIChannelInfo;
using DI = TRegInfo::TRegDIChannelInfo;
using DO = TRegInfo::TRegDOChannelInfo;


// Gets the number out of an EMervaneInvalid message by skipping its first character and letting
// stoul stop at the first non-digit, so "{464}" gives 464. A result of 0 means nothing was thrown;
// other exception types pass through and fail the test.
std::uint32_t InvalidCode(const std::function<void()>& f) {
    try {
        f();
    } catch (const EMervaneInvalid& e) {
        return static_cast<std::uint32_t>(std::stoul(e.Message().substr(1)));
    }
    return 0;
}

// The exception type is a template argument, so a version refused for the wrong reason, too old
// instead of too new, is not caught here and fails the test. 0 means no exception.
template <class E>
std::uint32_t VersionInException(const std::function<void()>& f) {
    try {
        f();
    } catch (const E& e) {
        return e.Version;
    }
    return 0;
}

// Copies the bytes with memcpy because the offsets in a record need not be aligned for a float.
// The buffer must already hold at least at + 4 bytes.
void PutFloat(Bytes& b, std::size_t at, float f) { std::memcpy(b.data() + at, &f, 4); }

Bytes FormA(float smin, float smax, float rmin, float rmax, std::uint8_t aux, std::uint8_t dec,
            std::size_t size = 18) {
    // The buffer starts with at least 18 bytes so that the writes below fit even when a shorter
    // record is wanted. The final resize then cuts it, to 17 for example, or adds zero bytes at
    // the end.
    Bytes b(std::max<std::size_t>(size, 18), 0);
    PutFloat(b, 0, smin);
    PutFloat(b, 4, smax);
    PutFloat(b, 8, rmin);
    PutFloat(b, 12, rmax);
    b[16] = aux;
    b[17] = dec;
    b.resize(size);
    return b;
}

// The 14-byte form: type, one packed byte, then three floats at 2, 6 and 10. Unlike form A it has
// no place for a signal minimum.
Bytes FormB(std::uint8_t type, std::uint8_t packed, float smax, float rmin, float rmax) {
    Bytes b(14, 0);
    b[0] = type;
    b[1] = packed;
    PutFloat(b, 2, smax);
    PutFloat(b, 6, rmin);
    PutFloat(b, 10, rmax);
    return b;
}

}  // namespace

// ---- Signal descriptors ----

TEST(SignalRecord, FormsDecodeAndEncodeByteIdentical) {
    struct Case {
        const char* name;
        std::uint32_t version;
        // The form does not simply follow rising versions: 1.3 and 1.9 use the 18 bytes of form A,
        // while 1.8 and 1.10 onwards use the 14 bytes of form B. The record length is therefore
        // compared with GetAIInfoRecordSize as well.
        Bytes record;
    } cases[] = {
        {"A at 1.3", RegVersion(1, 3, 0), FormA(4.0f, 20.0f, -50.0f, 150.0f, 0xFE, 2)},
        {"A at 1.9", RegVersion(1, 9, 5), FormA(0.0f, 10.0f, 0.0f, 1.0f, 3, 4)},
        {"B at 1.8", RegVersion(1, 8, 2), FormB(6, 0x21, 1.0f, -200.0f, 1300.0f)},
        {"B at 1.10", RegVersion(1, 10, 0), FormB(3, 0x2F, 75.0f, 0.0f, 75.0f)},
        {"B at 2.1.160.255", RegVersion(2, 1, 160, 255), FormB(18, 0x07, 1.0f, 0.0f, 99999.0f)},
        {"B at 2.2.3.255", RegVersion(2, 2, 3, 255), FormB(1, 0x38, 20.0f, 4.0f, 20.0f)},
    };
    for (const auto& c : cases) {
        Signal s;
        // Position 5 is passed for both forms, but it becomes the type only in form A. A form B
        // record that took it would come back with a changed first byte.
        s.Decode(c.version, 5, c.record.data(), c.record.size());
        EXPECT_EQ(s.State, 1) << c.name;
        Bytes out;
        EXPECT_EQ(s.Encode(c.version, out), c.record.size()) << c.name;
        EXPECT_EQ(out, c.record) << c.name;
        EXPECT_EQ(TRegInfo::GetAIInfoRecordSize(c.version), c.record.size()) << c.name;
    }
}

TEST(SignalRecord, FieldsOfBothForms) {
    Signal a;
    const Bytes ra = FormA(4.0f, 20.0f, 0.0f, 100.0f, 0xFF, 3, 19);  // longer record accepted
    a.Decode(RegVersion(1, 3, 0), 2, ra.data(), ra.size());
    EXPECT_EQ(a.Type, 2);  // form A takes its type from its position
    EXPECT_EQ(a.Aux, 255);
    EXPECT_EQ(a.Decimals, 3);
    EXPECT_EQ(a.GetSignalMin(), 4.0f);
    EXPECT_EQ(a.Unit, "В");
    EXPECT_EQ(a.UnitSuffix, " В");

    Signal b;
    // Set beforehand to show that Decode overwrites it: form B carries no signal minimum, so 7
    // must become 0 and not survive from earlier use.
    b.SignalMin = 7.0f;
    // The packed byte 0x2F splits into 2 decimals in the high half and F in the low half, which
    // reads as -1. In form A the same field is a whole byte, so 0xFF stays 255.
    const Bytes rb = FormB(13, 0x2F, 5.0f, 1.0f, 2.0f);
    b.Decode(RegVersion(1, 10, 0), 0, rb.data(), rb.size());
    EXPECT_EQ(b.Aux, -1);
    EXPECT_EQ(b.Decimals, 2);
    EXPECT_EQ(b.GetSignalMin(), 0.0f);
    EXPECT_EQ(b.GetSignalMax(), 5.0f);
    EXPECT_EQ(b.GetRangeMin(), 1.0f);
    EXPECT_EQ(b.GetRangeMax(), 2.0f);
    EXPECT_EQ(b.UnitSuffix, " Гц");
}

TEST(SignalRecord, UnitSuffixByType) {
    struct Case {
        std::uint8_t type;
        const char* unit;
        // The suffix is not just a space put before a non-empty unit. Types 14, 17 and 18 have no
        // unit yet get a single space, while 0, 9, 10 and 15 get nothing.
        const char* suffix;
    } cases[] = {{0, "", ""},     {1, "мА", " мА"}, {4, "Ом", " Ом"}, {6, "°C", " °C"},
                 {9, "", ""},     {10, "", ""},     {14, "", " "},    {15, "", ""},
                 {16, "Гц", " Гц"}, {17, "", " "},    {18, "", " "}};
    for (const auto& c : cases) {
        Signal s;
        const Bytes r = FormB(c.type, 0, 1, 0, 1);
        s.Decode(RegVersion(2, 1, 0), 0, r.data(), r.size());
        EXPECT_EQ(s.Unit, c.unit) << int(c.type);
        EXPECT_EQ(s.UnitSuffix, c.suffix) << int(c.type);
    }
}

TEST(SignalRecord, Refusals) {
    const Bytes a17 = FormA(0, 1, 0, 1, 0, 0, 17);
    const Bytes b14 = FormB(1, 0, 1, 0, 1);
    // One byte more than form B has. At 1.10 the size must match exactly, whereas form A accepted
    // 19 bytes in the test above.
    const Bytes b15(15, 0);
    const Bytes type19 = FormB(19, 0, 1, 0, 1);
    Signal s;
    EXPECT_EQ(InvalidCode([&] { s.Decode(RegVersion(1, 3, 0), 0, a17.data(), a17.size()); }), 464u);
    EXPECT_EQ(InvalidCode([&] { s.Decode(RegVersion(1, 10, 0), 0, b15.data(), b15.size()); }), 480u);
    // A fresh descriptor, so the State checked below comes from the refused call itself and not
    // from an earlier one.
    Signal t;
    EXPECT_EQ(InvalidCode([&] { t.Decode(RegVersion(2, 1, 0), 0, type19.data(), type19.size()); }), 499u);
    EXPECT_EQ(t.State, 1);  // a refused type keeps what was read

    EXPECT_EQ(VersionInException<EMervaneUnsupportedOldVer>(
                  [&] { s.Decode(RegVersion(1, 2, 255, 255), 0, b14.data(), b14.size()); }),
              RegVersion(1, 2, 255, 255));
    // The first versions past the two upper ends, 2.1.160 and 2.2.3. The message names 2.1.160 in
    // both cases, also for the refused 2.2.4.
    for (std::uint32_t v : {RegVersion(2, 1, 161), RegVersion(2, 2, 4)}) {
        try {
            s.Decode(v, 0, b14.data(), b14.size());
            ADD_FAILURE() << std::hex << v;
        } catch (const EMervaneUnsupportedNewVer& e) {
            EXPECT_EQ(e.Version, v);
            EXPECT_NE(e.Message().find("2.1.160"), std::string::npos) << e.Message();
        }
    }
}

TEST(SignalRecord, UnfilledDescriptor) {
    const Signal s;
    // The four getters refuse an unfilled descriptor with separate numbers, so a getter that
    // reported another one's number would be noticed.
    EXPECT_EQ(InvalidCode([&] { (void)s.GetSignalMin(); }), 411u);
    EXPECT_EQ(InvalidCode([&] { (void)s.GetSignalMax(); }), 422u);
    EXPECT_EQ(InvalidCode([&] { (void)s.GetRangeMin(); }), 433u);
    EXPECT_EQ(InvalidCode([&] { (void)s.GetRangeMax(); }), 444u);

    Bytes out;
    EXPECT_EQ(s.Encode(RegVersion(1, 10, 5), out), 14u);  // the defaults are written up to 1.10
    // Offsets 2 and 10 are the places of the signal and range maximum in form B.
    float smax = 0, rmax = 0;
    std::memcpy(&smax, out.data() + 2, 4);
    std::memcpy(&rmax, out.data() + 10, 4);
    EXPECT_EQ(smax, 1.0f);
    EXPECT_EQ(rmax, 1.0f);
    // From 2.1 an unfilled descriptor is refused with a plain rtl::Exception. The
    // EMervaneException handler stands first so that this more specific family is reported as a
    // failure instead of being accepted by the second handler.
    try {
        s.Encode(RegVersion(2, 1, 0), out);
        FAIL() << "unfilled descriptor written for 2.1";
    } catch (const EMervaneException&) {
        FAIL() << "wrong family";
    } catch (const rtl::Exception& e) {
        EXPECT_EQ(e.Message(), "Incorrect version");
    }
}

// ---- Analog inputs ----

TEST(AIRecord, FormsDecodeAndEncodeByteIdentical) {
    struct Case {
        const char* name;
        TRegVersionPair versions;
        Bytes record;
        // For mask records this is the number of set bits among the signals the form can name. The
        // bytes 01 00 00 FF give 1, because bits 24 to 31 are not counted.
        std::uint8_t count;
    } cases[] = {
        {"L10 at 1.5", {RegVersion(1, 5, 0), RegVersion(1, 5, 0)}, {3, 0, 1, 4, 0, 0, 0, 0, 0, 0}, 3},
        {"L12 at 1.8", {RegVersion(1, 8, 0), RegVersion(1, 8, 1)}, {2, 1, 9, 0, 1, 2, 3, 4, 5, 6, 7, 8}, 9},
        {"L10 at 1.9", {RegVersion(1, 9, 0), RegVersion(1, 9, 0)}, {1, 8, 0, 0, 0, 0, 0, 0, 0, 0}, 1},
        {"M4 at 1.10", {RegVersion(1, 10, 0), RegVersion(1, 10, 3)}, {3, 2, 0x01, 0x80}, 2},
        {"M4 at 2.1.100", {RegVersion(2, 1, 100), RegVersion(2, 1, 100)}, {0, 7, 0xFF, 0xFF}, 16},
        {"M4 at 2.2.0", {RegVersion(2, 2, 0), RegVersion(2, 2, 0)}, {4, 0, 0x30, 0x00}, 2},
        {"M6 at 2.1.150", {RegVersion(2, 1, 150), RegVersion(2, 1, 150)}, {1, 3, 0x01, 0x00, 0x00, 0xFF}, 1},
        {"M6 full at 2.1.160", {RegVersion(2, 1, 160), RegVersion(2, 1, 160)}, {0, 0, 0xFF, 0xFF, 0xFF, 0x00}, 24},
    };
    for (const auto& c : cases) {
        AI ai;
        // The last argument is the number of signal descriptors available. 24 admits every
        // position an M6 mask can name, so no record here fails for that reason.
        ai.Decode(c.versions, c.record.data(), c.record.size(), 24);
        EXPECT_EQ(ai.SignalCount, c.count) << c.name;
        Bytes out;
        EXPECT_EQ(ai.Encode(c.versions, out), c.record.size()) << c.name;
        EXPECT_EQ(out, c.record) << c.name;
        EXPECT_EQ(TRegInfo::SelectInfoLayout(c.versions), c.record.size()) << c.name;
    }
}

TEST(AIRecord, MaskAndListContents) {
    AI m4;
    // The mask has its low byte first: 01 80 is 0x8001, bits 0 and 15, which become list entries 0
    // and 1.
    const Bytes r = {5, 6, 0x01, 0x80};
    m4.Decode({RegVersion(2, 1, 0), RegVersion(2, 1, 0)}, r.data(), r.size(), 16);
    EXPECT_EQ(m4.Kind, 5);
    EXPECT_EQ(m4.Number, 6);
    EXPECT_EQ(m4.SignalMask, 0x8001u);
    EXPECT_EQ(m4.SignalList[0], 0);
    EXPECT_EQ(m4.SignalList[1], 15);
    EXPECT_EQ(m4.IndexOfSignal(15), 1);
    EXPECT_TRUE(m4.SupportsSignal(15));
    EXPECT_TRUE(m4.SupportsSignal(0x10F));  // positions compare as bytes
    EXPECT_FALSE(m4.SupportsSignal(14));

    AI list;
    list.SignalList.fill(9);  // cleared before filling
    // In this form byte 0 is the count and the signals follow, here 3 and 5. The zeros behind them
    // are filler and must not be taken for signal 0.
    const Bytes l10 = {2, 3, 5, 0, 0, 0, 0, 0, 0, 0};
    list.Decode({RegVersion(1, 5, 0), RegVersion(1, 5, 0)}, l10.data(), l10.size(), 9);
    EXPECT_EQ(list.SignalMask, 0u);
    EXPECT_EQ(list.SignalList[1], 5);
    for (std::size_t i = 2; i < AI::MaxSignals; ++i) EXPECT_EQ(list.SignalList[i], 0) << i;
    EXPECT_EQ(list.IndexOfSignal(0), -1);  // entries past the count are not searched
}

TEST(AIRecord, SizeAndCountRefusals) {
    struct Case {
        const char* name;
        TRegVersionPair versions;
        Bytes record;
        // The numbers differ by version branch and by cause, so they show which check refused. At
        // 2.1.150 a 4-byte record gets as far as its empty mask (777), while 5 bytes fail on size
        // (803). List counts must lie between 1 and 9.
        std::uint32_t code;
    } cases[] = {
        {"L10 short", {RegVersion(1, 5, 0), RegVersion(1, 5, 0)}, Bytes(9, 1), 652},
        {"L10 count 0", {RegVersion(1, 5, 0), RegVersion(1, 5, 0)}, Bytes(10, 0), 659},
        {"L12 short", {RegVersion(1, 8, 0), RegVersion(1, 8, 0)}, Bytes(11, 1), 669},
        {"L12 count 10", {RegVersion(1, 8, 0), RegVersion(1, 8, 0)}, {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 676},
        {"L10 1.9 short", {RegVersion(1, 9, 0), RegVersion(1, 9, 0)}, Bytes(9, 1), 685},
        {"L10 1.9 count 10", {RegVersion(1, 9, 0), RegVersion(1, 9, 0)}, {10, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 691},
        {"M4 1.10 short", {RegVersion(1, 10, 0), RegVersion(1, 10, 0)}, Bytes(3, 1), 701},
        {"M4 1.10 mask 0", {RegVersion(1, 10, 0), RegVersion(1, 10, 0)}, {0, 0, 0, 0}, 717},
        {"M4 2.x size 5", {RegVersion(2, 1, 0), RegVersion(2, 1, 0)}, Bytes(5, 1), 728},
        {"M4 2.x mask 0", {RegVersion(2, 1, 0), RegVersion(2, 1, 0)}, {0, 0, 0, 0}, 745},
        {"M4 2.1.150 mask 0", {RegVersion(2, 1, 150), RegVersion(2, 1, 150)}, {0, 0, 0, 0}, 777},
        {"M6 mask beyond 24", {RegVersion(2, 1, 150), RegVersion(2, 1, 150)}, {0, 0, 0, 0, 0, 0xFF}, 799},
        {"2.1.150 size 5", {RegVersion(2, 1, 150), RegVersion(2, 1, 150)}, Bytes(5, 1), 803},
    };
    for (const auto& c : cases) {
        // A new object for each record, so nothing decoded before can influence the refusal.
        AI ai;
        EXPECT_EQ(InvalidCode([&] { ai.Decode(c.versions, c.record.data(), c.record.size(), 24); }),
                  c.code)
            << c.name;
    }
    // A longer 1.x record is read; its further bytes are ignored.
    AI longer;
    const Bytes l10 = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xAA, 0xBB};
    longer.Decode({RegVersion(1, 5, 0), RegVersion(1, 5, 0)}, l10.data(), l10.size(), 9);
    EXPECT_EQ(longer.SignalCount, 1);
}

TEST(AIRecord, VersionRefusals) {
    const Bytes m4 = {0, 0, 1, 0};
    AI ai;
    // A zero in either word of the pair leads to EVersion, a different type from the refusals for
    // versions that are too old or too new. Layout selection and writing refuse such a pair in the
    // same way.
    EXPECT_THROW(ai.Decode({0, RegVersion(2, 1, 0)}, m4.data(), m4.size(), 24), EVersion);
    EXPECT_THROW(ai.Decode({0, RegVersion(2, 1, 0)}, m4.data(), 6, 24), EVersion);
    EXPECT_THROW(ai.Decode({RegVersion(2, 1, 0), 0}, m4.data(), m4.size(), 24), EVersion);
    EXPECT_THROW((void)TRegInfo::SelectInfoLayout({0, RegVersion(1, 5, 0)}), EVersion);
    Bytes out;
    EXPECT_THROW(ai.Encode({0, RegVersion(1, 5, 0)}, out), EVersion);
    // The device word decides 2.1.150 on its own; the measuring word is not looked at.
    EXPECT_EQ(TRegInfo::SelectInfoLayout({RegVersion(2, 1, 150), 0}), 6u);

    // The device word is acceptable here and the measuring word is not, so the exception must name
    // the measuring version. The next check does the same at the upper end, with 1.10.21.
    EXPECT_EQ(VersionInException<EMervaneUnsupportedOldVer>(
                  [&] { ai.Decode({RegVersion(1, 5, 0), RegVersion(1, 0, 255)}, m4.data(), 10, 24); }),
              RegVersion(1, 0, 255));
    EXPECT_EQ(VersionInException<EMervaneUnsupportedNewVer>(
                  [&] { ai.Decode({RegVersion(1, 10, 0), RegVersion(1, 10, 21)}, m4.data(), m4.size(), 24); }),
              RegVersion(1, 10, 21));
    try {
        ai.Decode({RegVersion(2, 1, 100), RegVersion(2, 1, 150)}, m4.data(), m4.size(), 24);
        FAIL() << "measuring 2.1.150 under a 2.1.100 device accepted";
    } catch (const EMervaneUnsupportedNewVer& e) {
        EXPECT_EQ(e.Version, RegVersion(2, 1, 150));
        EXPECT_NE(e.Message().find("2.1.160"), std::string::npos);
    }
}

TEST(AIRecord, SignalBeyondDescriptorsIsRefused) {
    AI ai;
    const Bytes m4 = {0, 0, 0x05, 0x00};  // signals 0 and 2
    // Two descriptors cover positions 0 and 1, so signal 2 is refused. With three descriptors the
    // same record is accepted.
    EXPECT_EQ(InvalidCode([&] { ai.Decode({RegVersion(2, 1, 0), RegVersion(2, 1, 0)}, m4.data(), m4.size(), 2); }),
              ErrAISignalBeyondDescriptors);
    EXPECT_NO_THROW(ai.Decode({RegVersion(2, 1, 0), RegVersion(2, 1, 0)}, m4.data(), m4.size(), 3));
    // The limit holds for list entries too: signal 9 needs a tenth descriptor, and there are nine.
    const Bytes l10 = {2, 0, 9, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(InvalidCode([&] { ai.Decode({RegVersion(1, 5, 0), RegVersion(1, 5, 0)}, l10.data(), l10.size(), 9); }),
              ErrAISignalBeyondDescriptors);
}

TEST(AIRecord, WritingAcrossForms) {
    // Read as a list, written as a mask: the mask follows the list.
    AI fromList;
    const Bytes l12 = {0, 2, 3, 0, 4, 7, 0, 0, 0, 0, 0, 0};
    fromList.Decode({RegVersion(1, 8, 0), RegVersion(1, 8, 0)}, l12.data(), l12.size(), 9);
    Bytes m4;
    fromList.Encode({RegVersion(1, 10, 0), RegVersion(1, 10, 0)}, m4);
    // Signals 0, 4 and 7 give 1 + 16 + 128 = 0x91 in the low mask byte. Kind 0 and number 2 are
    // carried over in front.
    EXPECT_EQ(m4, (Bytes{0, 2, 0x91, 0x00}));
    AI back;
    back.Decode({RegVersion(1, 10, 0), RegVersion(1, 10, 0)}, m4.data(), m4.size(), 9);
    EXPECT_EQ(back.SignalCount, 3);
    // A mask cannot record an order, so reading it back lists signals from low to high. The lists
    // are equal because the original already rose 0, 4, 7.
    EXPECT_EQ(back.SignalList, fromList.SignalList);

    // A mask read in M6 keeps its unused high bits when written back.
    AI m6;
    const Bytes r6 = {0, 0, 0x01, 0x00, 0x00, 0xFF};
    m6.Decode({RegVersion(2, 1, 150), RegVersion(2, 1, 150)}, r6.data(), r6.size(), 24);
    EXPECT_EQ(m6.SignalMask, 0xFF000001u);

    // A list form has nine places; more signals are refused, not cut.
    AI many;
    many.SignalCount = 10;
    Bytes out;
    EXPECT_EQ(InvalidCode([&] { many.Encode({RegVersion(1, 5, 0), RegVersion(1, 5, 0)}, out); }), ErrAIListFormOverflow);
    // The count is checked before anything is appended, so a refused write leaves the caller's
    // buffer as it was.
    EXPECT_TRUE(out.empty());
    // A position a mask cannot carry is refused as well.
    AI wide;
    wide.SignalCount = 1;
    // Position 16 is one past the 16-bit mask of 2.1.0. In the 32-bit mask of 2.1.150 it is the
    // lowest bit of the third mask byte, hence the 0x01 at offset 4 below.
    wide.SignalList[0] = 16;
    EXPECT_EQ(InvalidCode([&] { wide.Encode({RegVersion(2, 1, 0), RegVersion(2, 1, 0)}, out); }), ErrAIMaskFormOverflow);
    EXPECT_NO_THROW(wide.Encode({RegVersion(2, 1, 150), RegVersion(2, 1, 150)}, out));
    EXPECT_EQ(out, (Bytes{0, 0, 0x00, 0x00, 0x01, 0x00}));
}

// ---- Discrete inputs and outputs ----

TEST(DIRecord, DecodeEncodeAndRefusals) {
    struct Case {
        std::uint32_t version;
        std::uint8_t flags, flags2;
    } cases[] = {{RegVersion(1, 5, 0), 0x23, 0}, {RegVersion(1, 10, 20, 255), 0x0F, 0}, {RegVersion(2, 0, 0), 0, 0x21},
                 {RegVersion(2, 2, 3, 255), 0, 0x81}};
    for (const auto& c : cases) {
        DI di;
        // One of the two flag fields is zero in every case, so the OR gives the single record
        // byte. Up to 1.10 it must arrive in ModeFlags, from 2.0 in ModeFlags2, and the other
        // field must stay zero.
        const std::uint8_t byte = c.flags | c.flags2;
        di.Decode(c.version, &byte, 1);
        EXPECT_EQ(di.ModeFlags, c.flags);
        EXPECT_EQ(di.ModeFlags2, c.flags2);
        EXPECT_EQ(di.RawModeByte, byte);
        Bytes out;
        EXPECT_EQ(di.Encode(c.version, out), 1u);
        EXPECT_EQ(out, Bytes{byte});
    }
    DI di;
    struct Empty {
        std::uint32_t version, code;
    } empties[] = {{RegVersion(1, 5, 0), 1032}, {RegVersion(1, 8, 0), 1042}, {RegVersion(1, 9, 0), 1052},
                   {RegVersion(1, 10, 0), 1061}, {RegVersion(2, 1, 0), 1075}};
    // A null pointer goes with size 0, so the size has to be checked before the byte is read. The
    // number in the refusal identifies the version range.
    for (const auto& e : empties)
        EXPECT_EQ(InvalidCode([&] { di.Decode(e.version, nullptr, 0); }), e.code) << std::hex << e.version;
    const std::uint8_t one = 1;
    EXPECT_THROW(di.Decode(RegVersion(1, 0, 255), &one, 1), EMervaneUnsupportedOldVer);
    EXPECT_THROW(di.Decode(RegVersion(1, 10, 21), &one, 1), EMervaneUnsupportedNewVer);
    EXPECT_THROW(di.Decode(RegVersion(2, 2, 4), &one, 1), EMervaneUnsupportedNewVer);
    Bytes out;
    EXPECT_THROW(di.Encode(RegVersion(1, 10, 21), out), EMervaneUnsupportedNewVer);
    di.ModeFlags2 = 0x42;
    EXPECT_EQ(di.Encode(RegVersion(3, 0, 0), out), 1u);  // writing has no upper limit from 2.0
    EXPECT_EQ(out, Bytes{0x42});
    EXPECT_EQ(TRegInfo::CheckDIInfoVersion(RegVersion(2, 1, 0)), 1u);
    EXPECT_THROW(TRegInfo::CheckDIInfoVersion(RegVersion(1, 11, 0)), EMervaneUnsupportedNewVer);
}

TEST(DIRecord, ModeLists) {
    struct Case {
        std::uint32_t version;
        std::uint8_t flags, flags2;
        // From 2.0 the codes are the numbers of the set bits: 0xC6 gives 1, 2, 6 and 7. In 1.x
        // they are not: 0x03 gives 9 and 10, and 0x23 adds 0 and 11 at 1.8 but not at 1.5 or 1.10.
        std::vector<std::uint8_t> codes;
        // Names depend on the version as well as the code: code 5 has a different name from
        // 2.1.129 on, and code 11 is spelled differently at 1.8 and 1.10.
        std::vector<std::string> names;
    } cases[] = {
        {RegVersion(1, 5, 0), 0x23, 0, {9, 10}, {"реле", "логический"}},
        {RegVersion(1, 8, 5), 0x23, 0, {0, 9, 10, 11}, {"нет", "реле", "логический", "modbus"}},
        {RegVersion(1, 9, 0), 0x03, 0, {9, 10}, {"реле", "логический"}},
        {RegVersion(1, 10, 0), 0x23, 0, {9, 10}, {"реле", "логический"}},
        {RegVersion(1, 10, 0), 0x0C, 0, {0, 11}, {"нет", "Modbus"}},
        {RegVersion(2, 1, 128, 255), 0, 0x21, {0, 5}, {"нет", "вручную"}},
        {RegVersion(2, 1, 129), 0, 0x21, {0, 5}, {"нет", "внешний"}},
        {RegVersion(3, 0, 0), 0, 0xC6, {1, 2, 6, 7}, {"дискретный", "RS-485", "Ethernet", "математический"}},
    };
    for (const auto& c : cases) {
        DI di;
        di.ModeFlags = c.flags;
        di.ModeFlags2 = c.flags2;
        // A leftover entry that BuildModes must drop; if it only appended, 99 would still head the
        // list.
        di.ModeCodes = {99};
        di.BuildModes(c.version, 2);
        EXPECT_EQ(di.Name, "ДВ3");
        EXPECT_EQ(di.ModeCodes, c.codes) << std::hex << c.version;
        EXPECT_EQ(di.ModeNames, c.names) << std::hex << c.version;
    }
    DI di;
    di.ModeFlags = 1;
    EXPECT_THROW(di.BuildModes(RegVersion(1, 10, 21), 0), EMervaneUnsupportedNewVer);
    EXPECT_EQ(di.Name, "ДВ1");  // set before the refusal
    EXPECT_TRUE(di.ModeCodes.empty());
}

TEST(DIRecord, ModeLookupsAndOwnedConditionList) {
    DI di;
    di.ModeCodes = {0, 5, 9};
    EXPECT_EQ(di.IndexOfMode(9), 2);
    EXPECT_EQ(di.IndexOfMode(1), -1);
    EXPECT_TRUE(di.SupportsMode(5));
    di.ConditionNames.AddObject("В", 0);
    // GetModeName finds the text by the number stored with it, not by its position: code 5 is the
    // second entry here. An unknown code gives an empty string.
    di.ConditionNames.AddObject("обрыв", 5);
    EXPECT_EQ(di.GetModeName(5), "обрыв");
    EXPECT_EQ(di.GetModeName(3), "");

    // Copy construction and Assign must both give the new object its own condition list. If the
    // list were shared, clearing the copy would also empty the original.
    DI copy(di);
    copy.ConditionNames.Clear();
    EXPECT_EQ(di.ConditionNames.Count(), 2);
    DI assigned;
    assigned.Assign(di);
    assigned.ConditionNames.Clear();
    EXPECT_EQ(di.GetModeName(0), "В");
}

TEST(DORecord, DecodeEncodeAndLabels) {
    DO d;
    for (std::uint8_t kind = 0; kind < 6; ++kind) {
        d.Decode(RegVersion(2, 1, 0), &kind, 1);
        Bytes out;
        EXPECT_EQ(d.Encode(RegVersion(2, 1, 0), out), 1u);
        EXPECT_EQ(out, Bytes{kind});
    }
    const std::uint8_t six = 6;
    EXPECT_EQ(InvalidCode([&] { d.Decode(RegVersion(2, 1, 0), &six, 1); }), 1348u);
    EXPECT_EQ(InvalidCode([&] { d.Decode(RegVersion(2, 1, 0), nullptr, 0); }), 1332u);
    // Kind 6 is itself invalid, so getting a version exception here shows that the version is
    // checked before the kind.
    EXPECT_THROW(d.Decode(RegVersion(1, 0, 0), &six, 1), EMervaneUnsupportedOldVer);
    EXPECT_THROW(d.Decode(RegVersion(2, 2, 4), &six, 1), EMervaneUnsupportedNewVer);
    EXPECT_EQ(TRegInfo::GetDOInfoTableVersion(RegVersion(1, 3, 0)), 1u);

    struct Label {
        std::uint8_t kind;
        unsigned position;
        const char* name;
    } labels[] = {{0, 0, "Р1"}, {1, 1, "С2"}, {2, 2, "РВ3"}, {3, 0, "РС1"},
                  {4, 4, "РП5"}, {5, 9, "РТ10"}, {7, 2, "DO3"}};
    for (const auto& l : labels) {
        // The constructor takes kinds that Decode refuses, which lets kind 7 reach the fallback
        // prefix "DO". Positions count from 0 and labels from 1, so position 9 becomes 10.
        DO out(l.kind);
        out.BuildName(l.position);
        EXPECT_EQ(out.Name, l.name);
    }
}

TEST(ChannelLabels, AnalogAndPowerSupply) {
    struct Case {
        std::uint8_t kind, number;
        const char* name;
    } cases[] = {{0, 0, "АВ1"}, {1, 4, "АП5"}, {2, 0, "ЧВ1"}, {3, 11, "МВ12"}, {4, 1, "АВП2"},
                 {7, 0, "?1"}};
    for (const auto& c : cases) {
        AI ai;
        // An analog input is labelled from its own Kind and Number rather than from a position
        // passed in. Number 11 gives 12, and an unknown kind gets "?" as prefix.
        ai.Kind = c.kind;
        ai.Number = c.number;
        ai.BuildName();
        EXPECT_EQ(ai.Name, c.name);
    }
    TRegInfo::TRegAOChannelInfo ao0(0), ao1(1), ao2(2);
    // Kind 2 has no label of its own, so BuildName must leave an existing name alone.
    ao2.Name = "kept";
    ao0.BuildName(0);
    ao1.BuildName(3);
    ao2.BuildName(1);
    EXPECT_EQ(ao0.Name, "АЕ1");
    EXPECT_EQ(ao1.Name, "ВЕ4");
    EXPECT_EQ(ao2.Name, "kept");
    TRegInfo::TRegIPChannelInfo ip;
    ip.BuildName(1);
    EXPECT_EQ(ip.Name, "ИП2");
    EXPECT_EQ(DIChannelLabel(11), "ДВ12");
}

// ---- Tables ----

TEST(CapabilityTables, WritersAppendOneTable) {
    std::vector<DO> outputs = {DO(0), DO(2), DO(5)};
    Bytes block;
    WriteDOChannelTable(block, 22, outputs, 2, {RegVersion(2, 1, 0), RegVersion(2, 1, 0)}, 1);
    // Four header bytes, two records of one byte and two closing bytes. The assertion stops the
    // test here if the size is wrong, since the lines below index into the block.
    ASSERT_EQ(block.size(), 4u + 2u + 2u);
    EXPECT_EQ(block[0], 22);
    EXPECT_EQ(block[1], 2);  // the first min(n, records) records
    EXPECT_EQ(block[2], 1);
    EXPECT_EQ(block[4], 0);
    EXPECT_EQ(block[5], 2);

    std::vector<AI> inputs(2);
    for (auto& ai : inputs) {
        ai.SignalCount = 1;
        ai.SignalMask = 1;
    }
    Bytes aiBlock = {0xEE};  // appended after what is there
    WriteAIChannelTable(aiBlock, 19, inputs, {RegVersion(2, 1, 150), RegVersion(2, 1, 150)}, 6);
    // The byte already present, then 4 header bytes, two 6-byte records and 2 closing bytes.
    // Header positions therefore shift by one, and the record size is found at index 3 instead of
    // 2.
    EXPECT_EQ(aiBlock.size(), 1u + 4u + 12u + 2u);
    EXPECT_EQ(aiBlock[0], 0xEE);
    EXPECT_EQ(aiBlock[1], 19);
    EXPECT_EQ(aiBlock[3], 6);

    std::vector<Signal> signals(3);
    for (auto& s : signals) s.State = 1;
    Bytes sBlock;
    WriteSignalTable(sBlock, 18, signals, {RegVersion(1, 9, 0), RegVersion(1, 9, 0)}, 18);
    // At 1.9 a descriptor takes the 18 bytes of form A, so three of them make 54.
    EXPECT_EQ(sBlock.size(), 4u + 54u + 2u);

    std::vector<DI> dis(4);
    Bytes dBlock;
    WriteDIChannelTable(dBlock, 21, dis, {RegVersion(2, 1, 0), RegVersion(2, 1, 0)}, 1);
    EXPECT_EQ(dBlock.size(), 4u + 4u + 2u);
}

TEST(CapabilityTables, MoreThan255RecordsAreRefused) {
    // The header holds the record count in one byte, so 256 is the first number that does not fit.
    std::vector<DI> inputs(256);
    Bytes block = {1, 2};
    EXPECT_EQ(InvalidCode([&] { WriteDIChannelTable(block, 21, inputs, {RegVersion(2, 1, 0), RegVersion(2, 1, 0)}, 1); }),
              ErrTableTooManyRecords);
    EXPECT_EQ(block, (Bytes{1, 2}));  // nothing appended
    inputs.resize(255);
    EXPECT_NO_THROW(WriteDIChannelTable(block, 21, inputs, {RegVersion(2, 1, 0), RegVersion(2, 1, 0)}, 1));
    // Two bytes stand before the table, which puts its tag at index 2 and its count at 3.
    EXPECT_EQ(block[3], 255);

    // The limit applies to the number of records written, not to the length of the vector: 255 out
    // of 300 are accepted and 256 are refused.
    std::vector<DO> outputs(300, DO(0));
    Bytes out;
    EXPECT_NO_THROW(WriteDOChannelTable(out, 22, outputs, 255, {RegVersion(2, 1, 0), RegVersion(2, 1, 0)}, 1));
    EXPECT_EQ(InvalidCode([&] { WriteDOChannelTable(out, 22, outputs, 256, {RegVersion(2, 1, 0), RegVersion(2, 1, 0)}, 1); }),
              ErrTableTooManyRecords);
}
