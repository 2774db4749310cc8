// Damaged and foreign tables raise their codes: every table of the
// optional part repeated or with the wrong count, the fixed stream blocks
// and blobs with the wrong id or count, and the old layout's version and
// block checks.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "model/Regconfig.h"
#include "support/ConfigBuilder.h"
#include "support/ConfigFileForge.h"

namespace {

using forge::Bytes;
using forge::Ver;

// Options by bit of the option word.
constexpr std::uint32_t Bit(unsigned n) { return 1u << n; }

std::unique_ptr<TRegInfo> BareDevice(std::uint32_t fw, std::uint32_t options) {
    auto info = testsupport::DeviceBuilder(fw).AI(0).Display(0, 6).Blocks(0, 0, 0, 0, 0).Options(options).Make();
    // The reader refuses a file without a factory number with {18610}, which would hide the code a
    // case is after. The value must also equal the one NewFile and the miscounted inputs case pass
    // to forge::Rcf2, since the file names the number a second time beside the device information.
    info->FactoryNumber = 4321;
    return info;
}

// The fixed part of a device without channels, then `rest` as given.
Bytes NewFile(std::uint32_t v, std::uint32_t options, const std::vector<Bytes>& rest) {
    auto info = BareDevice(v, options);
    // The channel and page tables hold no records because BareDevice announces no channels or
    // pages. Table 36 stands last, after 38, so the order here is not that of the ids.
    std::vector<Bytes> t{
        forge::Table(32, {forge::GeneralRecord(36, {})}),
        forge::EmptyTable(33, TRegConfig::TRegAIConfig::RecordSize(v)),
        forge::EmptyTable(34, TRegConfig::TRegAOConfig::RecordSize(v)),
        forge::EmptyTable(35, TRegConfig::TRegDIConfig::RecordSize(v)),
        forge::EmptyTable(37, TRegConfig::TRegIPConfig::RecordSize(v)),
        forge::EmptyTable(38, TRegConfig::TRegDisplayPageConfig::RecordSize(*info, v)),
        forge::EmptyTable(36, TRegConfig::TRegDOConfig::RecordSize(v)),
    };
    // The first table of `rest` lands right behind table 36. Whether the reader takes it for a
    // further fixed block or for an optional table depends on the version and the option bits,
    // which is how the two tests below reach different checks with the same helper.
    t.insert(t.end(), rest.begin(), rest.end());
    return forge::Rcf2(*info, 4321, v, t);
}

// The 32-bit frame of the blobs: u8 id, u8 count, u32 size; no CRC for an
// empty body.
Bytes EmptyBlob(std::uint8_t id, std::uint8_t count) { return Bytes{id, count, 0, 0, 0, 0}; }

// One record of 156 zero bytes. The body has to load by itself, or the repeated case would stop at
// the first copy instead of reaching the repeat code {18295}.
Bytes Schedule2x() { return forge::Table(42, 1, 156, Bytes(156, 0)); }

// What the load raised: the code of a configuration refusal, "read error"
// for a frame that fails its checks, "old"/"new" for the version refusals.
std::string Outcome(const Bytes& file) {
    TRegConfig c;
    rtl::TMemoryStream s;
    s.WriteBuffer(file.data(), static_cast<std::int64_t>(file.size()));
    // Writing leaves the position at the end of the stream, so without the rewind the load would
    // find nothing to read.
    s.SetPosition(0);
    // The handlers are tried in order, so the general rtl::Exception stays last: placed earlier it
    // would also take any class derived from it and turn a specific result into "other".
    try {
        c.LoadFromStream(s);
    } catch (const EMervaneInvalid& e) {
        return e.Message();
    } catch (const EMervaneReadError&) {
        return "read error";
    } catch (const EMervaneUnsupportedOldVer&) {
        return "old";
    } catch (const EMervaneUnsupportedNewVer&) {
        return "new";
    } catch (const rtl::Exception& e) {
        return "other: " + e.Message();
    }
    return "loaded";
}

// File is a builder called from the loop, not ready bytes. The lambdas capture locals of their
// test by reference, so a Case must not outlive the test body. Expected is either a code in braces
// or one of the words Outcome returns.
struct Case {
    const char* Name;
    std::function<Bytes()> File;
    std::string Expected;
};

TEST(ConfigFileRefusal, OptionalTablesRepeatedOrMiscounted) {
    const std::uint32_t v = Ver(2, 1, 100);
    // Without this bit table 80 is refused as {18416}, the same code as the unknown id 50, and its
    // repeat and count checks would not be reached.
    const std::uint32_t bits = Bit(24);  // the first indicator generation takes table 80
    // The first copy must be acceptable, so that the refusal comes from the second. An empty table
    // 39 passes once, and its repetition gives {18253}.
    auto twice = [&](const Bytes& t) { return NewFile(v, bits, {t, t}); };
    auto once = [&](const Bytes& t) { return NewFile(v, bits, {t}); };
    // The body of a single four-byte record. The bare device has no summators, counters or the
    // like, so a count of 1 is already wrong for tables 39, 40, 41, 44 and 45, while 42, 46, 80,
    // 81 and 129 expect exactly 1 and are miscounted with 2.
    const Bytes one4 = Bytes(4, 0);
    const std::vector<Case> cases{
        {"base", [&] { return NewFile(v, bits, {}); }, "loaded"},
        {"39 twice", [&] { return twice(forge::EmptyTable(39, 64)); }, "{18253}"},
        {"40 twice", [&] { return twice(forge::EmptyTable(40, 68)); }, "{18262}"},
        {"41 twice", [&] { return twice(forge::EmptyTable(41, 40)); }, "{18272}"},
        {"42 twice", [&] { return twice(Schedule2x()); }, "{18295}"},
        {"44 twice", [&] { return twice(forge::EmptyTable(44, 200)); }, "{18315}"},
        {"45 twice", [&] { return twice(forge::EmptyTable(45, 20)); }, "{18326}"},
        {"46 twice", [&] { return twice(forge::Table(46, 1, 0, {})); }, "{18337}"},
        {"80 twice", [&] { return twice(forge::Table(80, 1, 0, {})); }, "{18347}"},
        {"129 twice", [&] { return twice(EmptyBlob(129, 1)); }, "{18376}"},
        {"39 with a record", [&] { return once(forge::Table(39, 1, 4, one4)); }, "{18255}"},
        {"40 with a record", [&] { return once(forge::Table(40, 1, 4, one4)); }, "{18264}"},
        {"41 with a record", [&] { return once(forge::Table(41, 1, 4, one4)); }, "{18274}"},
        {"42 with two", [&] { return once(forge::Table(42, 2, 156, Bytes(312, 0))); }, "{18298}"},
        {"44 with a record", [&] { return once(forge::Table(44, 1, 4, one4)); }, "{18317}"},
        {"45 with a record", [&] { return once(forge::Table(45, 1, 4, one4)); }, "{18328}"},
        {"46 with two", [&] { return once(forge::Table(46, 2, 4, Bytes(8, 0))); }, "{18339}"},
        {"80 with two", [&] { return once(forge::Table(80, 2, 4, Bytes(8, 0))); }, "{18351}"},
        {"81 with two", [&] { return once(forge::Table(81, 2, 4, Bytes(8, 0))); }, "{18393}"},
        {"129 with two", [&] { return once(EmptyBlob(129, 2)); }, "{18380}"},
        {"80 second generation with two",
         [&] { return NewFile(v, Bit(27), {forge::Table(80, 2, 4, Bytes(8, 0))}); }, "{18361}"},
        {"80 without indicators", [&] { return NewFile(v, 0, {forge::Table(80, 1, 0, {})}); }, "{18416}"},
        {"81 twice is ignored", [&] { return twice(forge::Table(81, 1, 3, Bytes{1, 2, 3})); }, "loaded"},
        {"46 then 80", [&] { return NewFile(v, bits, {forge::Table(46, 1, 0, {}), forge::Table(80, 1, 0, {})}); },
         "loaded"},
        {"id 50", [&] { return once(forge::EmptyTable(50, 4)); }, "{18416}"},
    };
    for (const Case& k : cases) EXPECT_EQ(Outcome(k.File()), k.Expected) << k.Name;
}

TEST(ConfigFileRefusal, FixedBlocksWithTheWrongIdOrCount) {
    const std::uint32_t early = Ver(2, 1, 130);  // program and user tables in the fixed part
    const std::uint32_t g2 = Ver(2, 1, 160);
    // A well-formed table put where another id is due, so that the id check fails and not the
    // frame. Where user tables are expected 47 is the right id, so that case uses 48 instead.
    const Bytes tables47 = forge::Table(47, 1, 0, {});
    const std::vector<Case> cases{
        {"program", [&] { return NewFile(early, Bit(15), {EmptyBlob(130, 1)}); }, "loaded"},
        {"program missing", [&] { return NewFile(early, Bit(15), {tables47}); }, "{18090}"},
        {"program twice counted", [&] { return NewFile(early, Bit(15), {EmptyBlob(130, 2)}); }, "{18078}"},
        {"user tables missing", [&] { return NewFile(early, Bit(19), {forge::Table(48, 1, 0, {})}); }, "{18120}"},
        {"user tables twice counted", [&] { return NewFile(early, Bit(19), {forge::Table(47, 2, 0, {})}); },
         "{18108}"},
        {"G2 schedule missing", [&] { return NewFile(g2, Bit(0), {tables47}); }, "{18159}"},
        {"G2 schedule twice counted", [&] { return NewFile(g2, Bit(0), {forge::Table(42, 2, 0, {})}); },
         "{18164}"},
        {"G2 indicators missing", [&] { return NewFile(g2, Bit(27), {tables47}); }, "{18199}"},
        {"G2 indicators twice counted", [&] { return NewFile(g2, Bit(27), {forge::Table(80, 2, 0, {})}); },
         "{18204}"},
        // A vector table of the fixed part with more records than the device.
        {"inputs miscounted",
         [&] {
             // NewFile cannot serve here, as it already writes an empty table 33. This file is
             // built by hand up to the general record, then gets a table 33 with one record for a
             // device with no inputs. The mismatch surfaces as a read error, not as a numbered
             // code.
             auto info = BareDevice(early, 0);
             Bytes bad = forge::Rcf2(*info, 4321, early, {forge::Table(32, {forge::GeneralRecord(36, {})})});
             forge::Append(bad, forge::Table(33, 1, 4, Bytes(4, 0)));
             return bad;
         },
         "read error"},
    };
    for (const Case& k : cases) EXPECT_EQ(Outcome(k.File()), k.Expected) << k.Name;
}

TEST(ConfigFileRefusal, OldLayoutVersionsAndBlocks) {
    // Makes 4 + 12 + 24 = 40 bytes, matching the length the cases pass: the magic, three words
    // with the low byte first, and a zeroed block header. That is enough for the version refusals,
    // which do not depend on any block contents.
    auto header = [](std::uint32_t length, std::uint32_t word2, std::uint32_t word3) {
        Bytes f{'R', 'L', 'C', 'F'};
        for (std::uint32_t w : {length, word2, word3})
            for (int i = 0; i < 4; ++i) f.push_back(static_cast<std::uint8_t>(w >> (8 * i)));
        f.resize(f.size() + 24, 0);
        return f;
    };
    // A 1.6 file as the writer gives it.
    const std::uint32_t v = Ver(1, 6, 3);
    testsupport::ConfigBuilder b(v);
    b.AI(4).DI(2).DO(8).Pages(1, 6).RTDNominals(0x7F);
    b.Device().Model(1).Signals({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    auto c = b.Make();
    // Nonzero for the same reason as in BareDevice: the unedited file has to load, as it is the
    // control for the damaged copies.
    c->Info.FactoryNumber = 16;
    Bytes good;
    {
        rtl::TMemoryStream s;
        c->SaveToStream(s);
        // The bytes are copied out because the stream, and the memory it owns, ends with this
        // scope while the cases still need them.
        good.assign(static_cast<const std::uint8_t*>(s.Memory()), static_cast<const std::uint8_t*>(s.Memory()) + s.Size());
    }
    // Offsets: magic 4, header 12, block header 24 words, then block A.
    const std::size_t blockHeader = 16;
    // Reads the 16-bit word i of the block header, low byte first, from bytes 2i and 2i + 1. The
    // shift binds tighter than the |, so only the high byte is moved.
    auto word = [&](std::size_t i) { return good[blockHeader + 2 * i] | good[blockHeader + 2 * i + 1] << 8; };
    const std::size_t blockA = blockHeader + 24;
    // Block A spans the sum of the header's first two words, so block B starts at 16 + 24 + that
    // sum. It is computed from the written file so that the edits below still hit block B if the
    // length of A changes.
    const std::size_t lengthA = word(0) + word(1);
    const std::size_t blockB = blockA + lengthA;

    // Each damaging lambda edits its own copy of `good`, so no damage carries over to the next
    // case. Header offsets 4 and 8 are words 2 and 4, the check words of blocks A and B.
    const std::vector<Case> cases{
        // The device offers no schedule: block E is empty and still loads.
        {"as written", [&] { return good; }, "loaded"},
        {"1.4 with a version word", [&] { return header(40, 1, Ver(1, 4, 255, 255)); }, "old"},
        {"1.9 in the old layout", [&] { return header(40, 1, Ver(1, 9, 0)); }, "new"},
        {"block A CRC", [&] { Bytes f = good; f[blockHeader + 4] ^= 1; return f; }, "read error"},
        {"block B CRC", [&] { Bytes f = good; f[blockHeader + 8] ^= 1; return f; }, "read error"},
        {"block B byte", [&] { Bytes f = good; f[blockB + 20] ^= 0x40; return f; }, "read error"},
        // A channel block claiming four more bytes than it holds.
        {"block B length", [&] { Bytes f = good; f[blockB] += 4; return f; }, "{17859}"},
        {"truncated", [&] { return Bytes(good.begin(), good.end() - 3); }, "other"},
    };
    for (const Case& k : cases) {
        const std::string got = Outcome(k.File());
        // The text after "other" comes from the stream's own exception, so only the prefix is
        // compared; rfind with position 0 matches at the start of the string or not at all.
        if (k.Expected == "other")
            EXPECT_EQ(got.rfind("other", 0), 0u) << k.Name << ": " << got;
        else
            EXPECT_EQ(got, k.Expected) << k.Name;
    }
}

}  // namespace
