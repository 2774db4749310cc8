/*
 * Lays out configuration files byte by byte in two forms, so that a loader can be tested against
 * files the configuration writer had no part in. The newer form is a magic, an identity table, the
 * information and ready-made tables in the order given. The older one builds its blocks first,
 * then a list of their lengths and checksums, and joins everything last, because the list
 * describes finished blocks.
 */
#include "support/ConfigFileForge.h"

#include <cstring>

namespace forge {

namespace {

void Put32(Bytes& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

}  // namespace

Bytes Rcf2Head(std::uint32_t id, std::uint32_t version) {
    Bytes out{'R', 'C', 'F', '2'};
    Append(out, Table(4, {Rec(8).U32(0, id).U32(4, version)}));
    return out;
}

Bytes Rcf2(const TRegInfo& info, std::uint32_t id, std::uint32_t version,
           const std::vector<Bytes>& tables) {
    Bytes out = Rcf2Head(id, version);
    info.SaveToBuffer({info.FirmwareVersion, info.MeasuringFirmwareVersion}, out);
    for (const Bytes& t : tables) Append(out, t);
    return out;
}

Rec GeneralRecord(std::size_t size, const General& g) {
    Rec r(size);
    r.U8(0, g.LogSpeed).U8(1, g.TapeScale).U8(2, g.Burnout);
    // Records under 28 bytes end after the three leading settings. In the 36-byte form a
    // 24-character name from byte 4 ends at byte 27, just before the periods.
    if (size >= 28) {
        const std::size_t at = g.NameAt3 ? 3 : 4;
        for (std::size_t i = 0; i < g.Name.size(); ++i) r.U8(at + i, static_cast<unsigned char>(g.Name[i]));
    }
    if (size == 36) {
        r.U8(3, g.VisualAlarm).U8(28, g.Period1).U8(29, g.Period2).U8(30, g.Period3).U8(32, g.Trend);
    }
    return r;
}

Bytes Rlcf(const TRegInfo& info, std::uint32_t version, const OldFile& f) {
    const bool early = version < Ver(1, 5, 0);
    const bool withDE = version >= Ver(1, 6, 0);
    const std::size_t tailA = early ? 34 : version < Ver(1, 6, 0) ? 40 : 44;

    Bytes a;
    info.SaveToBuffer({info.FirmwareVersion, info.MeasuringFirmwareVersion}, a);

    Bytes b;
    // Holds the place of the block's length, which is known only after the records and padding.
    Put32(b, 0);
    Put32(b, f.ChannelBlockWord);
    if (early) {
        Put32(b, info.MeasuringWord);
        Put32(b, info.MeasuringFirmwareVersion);
    } else {
        Put32(b, version);
    }
    Append(b, f.General);
    Append(b, f.ChannelRecords);
    if (!early)
        while (b.size() % 4) b.push_back(0);
    // The length counts itself and the padding: 300 bytes are stored as 2C 01 00 00. It must be in
    // place before the checksum of this block is taken below.
    for (int i = 0; i < 4; ++i) b[i] = static_cast<std::uint8_t>(b.size() >> (8 * i));

    Bytes words;
    auto crc = [](const Bytes& x, std::size_t from) {
        return Crc16Modbus(x.data() + from, x.size() - from);
    };
    // Block A is described as two pieces, the front and a tail of tailA bytes, and only the tail
    // is checksummed.
    AppendWord(words, a.size() - tailA);
    AppendWord(words, tailA);
    AppendWord(words, crc(a, a.size() - tailA));
    AppendWord(words, b.size());
    AppendWord(words, crc(b, 0));
    if (!early) {
        AppendWord(words, f.C.size());
        AppendWord(words, crc(f.C, 0));
        if (withDE) {
            AppendWord(words, f.D.size());
            AppendWord(words, crc(f.D, 0));
            AppendWord(words, f.E.size());
            AppendWord(words, crc(f.E, 0));
        }
        AppendWord(words, 0);
    }

    Bytes out{'R', 'L', 'C', 'F'};
    // The 16 covers the magic and the three 32-bit words written here, so the sum is the offset at
    // which block A starts.
    Put32(out, static_cast<std::uint32_t>(16 + words.size()));
    Put32(out, f.HeaderWord2);
    Put32(out, f.HeaderWord3);
    for (const Bytes* part : {&words, &a, &b}) Append(out, *part);
    if (!early) Append(out, f.C);
    if (withDE) {
        Append(out, f.D);
        Append(out, f.E);
    }
    return out;
}

}  // namespace forge
