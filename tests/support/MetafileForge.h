#pragma once
// Small pictures of a red rectangle in the formats a scheme background is
// imported from that Qt does not write: a one-pixel GIF, an enhanced
// metafile and a placeable Windows metafile, made word by word.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace forge {

// A one-pixel GIF whose only colour is red; Qt reads GIF but writes none.
inline std::string RedGif() {
    return std::string(
        "GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\x00\x00\x00\x00\x00,\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;",
        35);
}

// Little-endian words of a metafile being made.
struct TMetafileBytes {
    std::string Bytes;
    void U16(unsigned v) {
        Bytes.push_back(char(v & 0xFF));
        Bytes.push_back(char(v >> 8 & 0xFF));
    }
    void U32(std::uint32_t v) {
        U16(v & 0xFFFF);
        U16(v >> 16);
    }
};

// An enhanced metafile of a 60 × 40 red rectangle, on a picture of
// width × height points.
inline std::string RedRectangleEmf(std::uint32_t width = 60, std::uint32_t height = 40) {
    TMetafileBytes m;
    const std::uint32_t records[][7] = {
        {39, 24, 1, 0, 0x0000FF, 0, 0},  // a solid red brush as object 1
        {37, 12, 1, 0, 0, 0, 0},         // selected
        {43, 24, 0, 0, 60, 40, 0},       // the rectangle
        {14, 20, 0, 16, 20, 0, 0},       // the end
    };
    std::uint32_t total = 88;
    for (const auto& r : records) total += r[1];
    // Bounds in points, the frame in hundredths of a millimetre at 96 dpi (25 a point).
    for (std::uint32_t v : {1u, 88u, 0u, 0u, width - 1, height - 1, 0u, 0u, width * 25, height * 25, 0x464D4520u, 0x10000u,
                            total, 5u})
        m.U32(v);
    m.U16(2);  // handles
    m.U16(0);
    for (std::uint32_t v : {0u, 0u, 0u, 1000u, 1000u, 250u, 250u}) m.U32(v);
    for (const auto& r : records)
        for (std::uint32_t i = 0; i < r[1] / 4; ++i) m.U32(r[i]);
    return m.Bytes;
}

// A placeable metafile of the same rectangle.
inline std::string RedRectangleWmf() {
    TMetafileBytes m;
    const std::uint16_t placeable[10] = {0xCDD7, 0x9AC6, 0, 0, 0, 60, 40, 96, 0, 0};
    std::uint16_t checksum = 0;
    for (std::uint16_t w : placeable) {
        m.U16(w);
        checksum ^= w;
    }
    m.U16(checksum);
    const std::vector<std::vector<std::uint16_t>> records = {
        {0x020B, 0, 0},                   // window origin
        {0x020C, 40, 60},                 // window extent
        {0x02FC, 0, 0x00FF, 0x0000, 0},   // a solid red brush
        {0x012D, 0},                      // selected
        {0x041B, 40, 60, 0, 0},           // the rectangle
        {0x0000},                         // the end
    };
    std::uint32_t words = 9, longest = 0;
    for (const auto& r : records) {
        words += 2 + r.size();
        longest = std::max<std::uint32_t>(longest, 2 + r.size());
    }
    for (unsigned v : {1u, 9u, 0x300u}) m.U16(v);
    m.U32(words);
    m.U16(1);
    m.U32(longest);
    m.U16(0);
    for (const auto& r : records) {
        m.U32(2 + r.size());
        for (std::uint16_t w : r) m.U16(w);
    }
    return m.Bytes;
}

}  // namespace forge
