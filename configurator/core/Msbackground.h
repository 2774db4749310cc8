#pragma once
// The background of a scheme page: one palette index per pixel, rows from
// the top without padding, packed as one headerless NRV2B stream in the
// page record.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

class TRegMSConfigPageItem;

namespace Configurator {

// The most packed picture bytes the recorder takes.
constexpr std::uint32_t MaxPackedBackground = 0x1E000;
// The page record's picture kinds.
constexpr std::uint8_t PictureNone = 0;
constexpr std::uint8_t PicturePacked = 2;

// Level 10, the default configuration; false when the library fails.
bool CompressBackground(const std::vector<std::uint8_t>& source, std::vector<std::uint8_t>& packed);
// Exactly width × height bytes, zero where nothing was decoded; true only
// when the stream decodes whole into exactly that many bytes and nothing
// is left over.
bool DecompressBackground(std::span<const std::uint8_t> packed, unsigned width, unsigned height,
                          std::vector<std::uint8_t>& pixels);

// A picture as colours (red in the low byte), before its pixels are mapped
// to palette indices.
struct TMSPicture {
    int Width = 0;
    int Height = 0;
    std::vector<std::uint32_t> Colours;  // Width × Height, rows from the top
};

class TMSBackground {
public:
    int Width() const noexcept { return FWidth; }
    int Height() const noexcept { return FHeight; }
    const std::vector<std::uint8_t>& Pixels() const noexcept { return FPixels; }
    std::uint8_t At(int x, int y) const { return FPixels[static_cast<std::size_t>(y) * FWidth + x]; }

    void Reset(int width, int height, std::uint8_t index);
    void Fill(std::uint8_t index);
    // Copies a block of indices in at the top-left corner; what lies
    // beyond the background is cut off.
    void Put(const std::uint8_t* indices, int width, int height);
    // Maps every pixel to its palette index, so a picture and a plain fill
    // of one colour give the same bytes.
    void Draw(const TMSPicture& picture);

private:
    int FWidth = 0;
    int FHeight = 0;
    std::vector<std::uint8_t> FPixels;
};

// The background as a page opened it: the picture shown (if any) and, when
// the stored picture cannot be shown whole, why, so that the page can keep
// it untouched until the background is changed.
struct TMSLoadedBackground {
    bool HasImage = false;
    bool KeepStored = false;
    std::string Warning;
};

TMSLoadedBackground LoadBackground(const TRegMSConfigPageItem& page, int pageWidth, int pageHeight,
                                   TMSBackground& background);
// Writes the picture fields from already packed bytes; above the limit
// raises message 175 and leaves the page as it was.
void StorePackedBackground(TRegMSConfigPageItem& page, int width, int height,
                           std::vector<std::uint8_t> packed);
// Empties the picture fields; the plain colour stays.
void ClearStoredBackground(TRegMSConfigPageItem& page);
// Packs the background into the page; false when packing fails, message
// 175 when the result is too large.
bool StoreBackground(TRegMSConfigPageItem& page, const TMSBackground& background);

}  // namespace Configurator
