#pragma once
// Hand assembly of configuration files for tests, from the file layouts
// alone (magic, identity table, table order, old block headers with their
// lengths and CRC-16s). The device information part is taken from the
// information block writer, which has its own tests; everything after it
// is laid out here without the configuration writer.

#include <cstdint>
#include <string>
#include <vector>

#include "model/Registratorinfo.h"
#include "support/InfoBlockForge.h"

namespace forge {

// "RCF2", table 4 {id, version}, the information tables of `info` for its
// own firmware, then the tables as given.
Bytes Rcf2(const TRegInfo& info, std::uint32_t id, std::uint32_t version,
           const std::vector<Bytes>& tables);
// "RCF2" and a table 4 only: enough for the checks made before the
// information is read.
Bytes Rcf2Head(std::uint32_t id, std::uint32_t version);

// An empty vector table whose records would be `size` bytes.
inline Bytes EmptyTable(std::uint8_t id, std::size_t size) { return Table(id, 0, size, {}); }

// The general settings record in the layout of its size (3, 4, 28 or 36
// bytes): byte 0 logging period, 1 tape scale, 2 burnout detection; the
// name at 3 (24 characters, the 1.7 form) or at 4; in the 36-byte form the
// visual alarm mode at 3, the periods at 28 to 30 and the trend direction
// at 32.
struct General {
    std::uint8_t LogSpeed = 0, TapeScale = 1, Burnout = 0, VisualAlarm = 0, Trend = 0;
    std::string Name;  // code page 1251 bytes
    std::uint8_t Period1 = 0, Period2 = 0, Period3 = 1;
    bool NameAt3 = false;
};
Rec GeneralRecord(std::size_t size, const General& g);

// An old-layout file of firmware 1.3 to 1.8: magic, header, block header,
// block A (the information block of `info` for `version`), block B (head,
// general record, then `channelRecords` as given, padded from 1.5 on) and
// blocks C to E as given.
struct OldFile {
    std::uint32_t HeaderWord2 = 0;  // 1.3/1.4: general word 1; else device id
    std::uint32_t HeaderWord3 = 0;  // 1.3/1.4: old build; else version
    std::uint32_t ChannelBlockWord = 0;  // the channel block head's second word
    Bytes General;
    Bytes ChannelRecords;
    Bytes C, D, E;
};
Bytes Rlcf(const TRegInfo& info, std::uint32_t version, const OldFile& file);

}  // namespace forge
