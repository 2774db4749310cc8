#pragma once
// The analog input codes an archive database holds, read from its sample
// blobs: what a test compares with the codes the emulated recorder sent.

#include <cstdint>
#include <map>
#include <stdexcept>
#include <utility>
#include <vector>

#include "archive/Database.h"
#include "archive/Lzoblob.h"

namespace testsupport {

// (tape number, input index) → the input's codes, one a stored sample.
// std::runtime_error for a blob that does not unpack.
inline std::map<std::pair<std::uint32_t, unsigned>, std::vector<std::uint16_t>> StoredAnalogCodes(
    Db::TConnection& conn) {
    Db::TQuery q(&conn);
    q.SetSQL("SELECT tape.tape_id, data.ch_index, data.tdata FROM data JOIN tape ON tape.id = data.tape_id "
             "WHERE data.ch_type = 0");
    q.Open();
    std::map<std::pair<std::uint32_t, unsigned>, std::vector<std::uint16_t>> out;
    for (; !q.Eof(); q.Next()) {
        const auto blob = q.Fields(2).AsBytes();
        std::vector<std::uint8_t> bytes;
        if (!RegSync::LzoUnpackBuffer(blob.data(), blob.size(), bytes) || bytes.size() % 2 != 0)
            throw std::runtime_error("a sample blob that does not unpack");
        auto& codes = out[{static_cast<std::uint32_t>(q.Fields(0).AsLargeInt()),
                           static_cast<unsigned>(q.Fields(1).AsInteger())}];
        for (std::size_t i = 0; i < bytes.size(); i += 2)
            codes.push_back(static_cast<std::uint16_t>(bytes[i] | bytes[i + 1] << 8));
    }
    q.Close();
    return out;
}

}  // namespace testsupport
