/*
 * Turns a page's background between an array of palette indices, one byte a pixel, and the
 * compressed picture in a page record. LoadBackground checks the record's header, unpacks the
 * picture and puts it on a TMSBackground; StoreBackground packs the pixels and writes them back.
 * In the header, byte 1 is the fill index, byte 3 the kind, bytes 4 and 6 start the width and
 * height, and byte 8 the packed length. Both directions must agree on these offsets.
 */
#include "configurator/core/Msbackground.h"

#include <ucl/ucl.h>

#include <algorithm>
#include <cstring>

#include "configurator/core/Mstexts.h"
#include "model/Regrecordbytes.h"
#include "model/Regsection_programs.h"
#include "platform/Exception.h"

namespace Configurator {

bool CompressBackground(const std::vector<std::uint8_t>& source, std::vector<std::uint8_t>& packed) {
    const std::size_t n = source.size();
    // Data that does not compress grows a little, so the buffer has spare room: 80000 bytes get
    // 90256. It is cut to the real length after the call.
    packed.assign(n + n / 8 + 256, 0);
    ucl_uint length = static_cast<ucl_uint>(packed.size());
    // The library reads its input through a non-const pointer only.
    auto* in = const_cast<ucl_bytep>(source.empty() ? packed.data() : source.data());
    const int rc = ucl_nrv2b_99_compress(in, static_cast<ucl_uint>(n), packed.data(), &length, nullptr, 10,
                                         nullptr, nullptr);
    if (rc != UCL_E_OK) {
        packed.clear();
        return false;
    }
    packed.resize(length);
    return true;
}

bool DecompressBackground(std::span<const std::uint8_t> packed, unsigned width, unsigned height,
                          std::vector<std::uint8_t>& pixels) {
    const std::size_t expected = static_cast<std::size_t>(width) * height;
    // Sized and zeroed before anything can fail, so the caller gets width times height bytes even
    // when the result is false. LoadBackground relies on this when it shows a damaged picture.
    pixels.assign(expected, 0);
    if (packed.empty()) return false;
    // On entry the room in pixels, on return the bytes written; the safe decoder stops at this
    // limit.
    ucl_uint length = static_cast<ucl_uint>(expected);
    const int rc = ucl_nrv2b_decompress_safe_8(packed.data(), static_cast<ucl_uint>(packed.size()),
                                               pixels.data(), &length, nullptr);
    // A stream that ends early is reported as a success with a short length.
    return rc == UCL_E_OK && length == expected;
}

void TMSBackground::Reset(int width, int height, std::uint8_t index) {
    // Negative sizes become 0, so FPixels holds exactly FWidth times FHeight bytes, row after row.
    FWidth = std::max(width, 0);
    FHeight = std::max(height, 0);
    FPixels.assign(static_cast<std::size_t>(FWidth) * FHeight, index);
}

void TMSBackground::Fill(std::uint8_t index) { std::fill(FPixels.begin(), FPixels.end(), index); }

void TMSBackground::Put(const std::uint8_t* indices, int width, int height) {
    // Copies only the common top left part. Source rows are width bytes apart and target rows
    // FWidth, so they go one by one; pixels outside keep their value.
    const int w = std::min(width, FWidth), h = std::min(height, FHeight);
    if (w <= 0) return;  // a picture 0 pixels wide has no bytes at all
    for (int y = 0; y < h; ++y)
        std::memcpy(FPixels.data() + static_cast<std::size_t>(y) * FWidth,
                    indices + static_cast<std::size_t>(y) * width, static_cast<std::size_t>(w));
}

void TMSBackground::Draw(const TMSPicture& picture) {
    const int w = std::min(picture.Width, FWidth), h = std::min(picture.Height, FHeight);
    for (int y = 0; y < h; ++y) {
        const std::uint32_t* row = picture.Colours.data() + static_cast<std::size_t>(y) * picture.Width;
        std::uint8_t* out = FPixels.data() + static_cast<std::size_t>(y) * FWidth;
        // The mask drops the top byte, leaving a 24-bit colour for the palette lookup.
        for (int x = 0; x < w; ++x) out[x] = PaletteIndex(row[x] & 0xFFFFFF);
    }
}

TMSLoadedBackground LoadBackground(const TRegMSConfigPageItem& page, int pageWidth, int pageHeight,
                                   TMSBackground& background) {
    const std::uint8_t* head = page.Header.data();
    // Filled first, so the early returns and a picture smaller than the page still leave a defined
    // background.
    background.Reset(pageWidth, pageHeight, head[1]);
    TMSLoadedBackground result;
    const std::uint8_t kind = head[3];
    if (kind == 1) {
        result.KeepStored = true;
        result.Warning = PictureOtherFormatText;
        return result;
    }
    if (kind != PicturePacked) return result;
    const unsigned w = LoadU16(head + 4), h = LoadU16(head + 6);
    // Sizes come from the file: nothing larger than the screen is unpacked.
    if (w > static_cast<unsigned>(pageWidth) || h > static_cast<unsigned>(pageHeight)) {
        result.KeepStored = true;
        result.Warning = rtl::Format(PictureTooLargeText, w, h, pageWidth, pageHeight);
        return result;
    }
    std::vector<std::uint8_t> pixels;
    const bool whole = DecompressBackground(page.Picture, w, h, pixels);
    // Done for a damaged picture as well: what was unpacked is shown, and the rest has index 0.
    background.Put(pixels.data(), static_cast<int>(w), static_cast<int>(h));
    result.HasImage = true;
    if (!whole) {
        result.KeepStored = true;
        result.Warning = PictureDamagedText;
    }
    return result;
}

void ClearStoredBackground(TRegMSConfigPageItem& page) {
    page.Picture.clear();
    // The fill index in byte 1 stays, so the page keeps its plain background.
    page.Header[3] = PictureNone;
    StoreU32(page.Header.data() + 8, 0);
}

void StorePackedBackground(TRegMSConfigPageItem& page, int width, int height, std::vector<std::uint8_t> packed) {
    // Checked before the first write. The message gets the size as a percentage of the limit, 150
    // for one and a half times.
    if (packed.size() > MaxPackedBackground)
        throw rtl::Exception(rtl::ResString{175}, static_cast<int>(packed.size() * 100 / MaxPackedBackground));
    std::uint8_t* head = page.Header.data();
    head[3] = PicturePacked;
    StoreU16(head + 4, static_cast<std::uint32_t>(width));
    StoreU16(head + 6, static_cast<std::uint32_t>(height));
    // The length must be taken before the vector is moved away below.
    StoreU32(head + 8, static_cast<std::uint32_t>(packed.size()));
    page.Picture = std::move(packed);
}

bool StoreBackground(TRegMSConfigPageItem& page, const TMSBackground& background) {
    // Comes first, so if packing fails or the result is too large, the page is left without a
    // picture rather than with the old one.
    ClearStoredBackground(page);
    std::vector<std::uint8_t> packed;
    if (!CompressBackground(background.Pixels(), packed)) return false;
    StorePackedBackground(page, background.Width(), background.Height(), std::move(packed));
    return true;
}

}  // namespace Configurator
