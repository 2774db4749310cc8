#pragma once
// Scheme pages as a device's configuration holds them: a plain page, packed
// pictures the editor shows whole, and the stored pictures it cannot show
// (another format, larger than the screen, damaged, empty, an absurd size).
// Header-only: its users link the background packer themselves.

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "configurator/core/Msbackground.h"
#include "model/Registratorinfo.h"
#include "model/Regrecordbytes.h"
#include "model/Regsection_programs.h"
#include "platform/Stream.h"

namespace testsupport {

// A device whose scheme screen is width × height.
inline void GiveSchemeScreen(TRegInfo& info, unsigned width, unsigned height, unsigned maxWidgets = 64) {
    info.Options |= 1u << 14;
    info.SchemeWidth = width;
    info.SchemeHeight = height;
    info.MaxSchemeElements = maxWidgets;
}

// Palette indices with flat areas, edges and a little noise, as a drawn
// background has.
inline std::vector<std::uint8_t> SchemePicturePixels(int width, int height) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height);
    std::uint32_t noise = 12345;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            noise = noise * 1103515245u + 12345u;
            std::uint8_t v = static_cast<std::uint8_t>((x / 40 + y / 30 * 3) * 17 % 216);
            if ((noise >> 24) < 8) v = static_cast<std::uint8_t>(noise >> 16);
            pixels[static_cast<std::size_t>(y) * width + x] = v;
        }
    return pixels;
}

inline TRegMSWidgetItem SchemeWidget(std::int32_t type, int left, int top, int width, int height) {
    TRegMSWidgetItem w;
    w.Init(type);
    StoreU16(w.Payload.data(), static_cast<std::uint32_t>(left));
    StoreU16(w.Payload.data() + 2, static_cast<std::uint32_t>(top));
    StoreU16(w.Payload.data() + 4, static_cast<std::uint32_t>(width));
    StoreU16(w.Payload.data() + 6, static_cast<std::uint32_t>(height));
    return w;
}

// A page of these widgets, the count in the header as a stored page has it.
inline TRegMSConfigPageItem SchemePageOf(std::vector<TRegMSWidgetItem> widgets) {
    TRegMSConfigPageItem page;
    page.Widgets = std::move(widgets);
    page.Header[0] = static_cast<std::uint8_t>(page.Widgets.size());
    return page;
}

inline TRegMSConfigPageItem SchemePage(std::uint8_t colour, std::uint8_t kind, unsigned width, unsigned height,
                                       std::vector<std::uint8_t> picture) {
    TRegMSConfigPageItem page;
    page.Header[1] = colour;
    page.Header[3] = kind;
    StoreU16(page.Header.data() + 4, width);
    StoreU16(page.Header.data() + 6, height);
    StoreU32(page.Header.data() + 8, static_cast<std::uint32_t>(picture.size()));
    page.Picture = std::move(picture);
    page.Widgets = {SchemeWidget(0, 10, 10, 60, 20), SchemeWidget(1, 100, 40, 20, 80),
                    SchemeWidget(4, 200, 120, 60, 60)};
    page.Header[0] = static_cast<std::uint8_t>(page.Widgets.size());
    return page;
}

inline std::vector<std::uint8_t> PackedSchemePicture(int width, int height) {
    std::vector<std::uint8_t> packed;
    Configurator::CompressBackground(SchemePicturePixels(width, height), packed);
    return packed;
}

inline std::vector<std::uint8_t> SchemePageBytes(const TRegMSConfigPageItem& page) {
    rtl::TMemoryStream stream;
    page.Save(stream);
    std::vector<std::uint8_t> out(static_cast<std::size_t>(stream.Size()));
    if (!out.empty()) std::memcpy(out.data(), stream.Memory(), out.size());
    return out;
}

struct TSchemePageFixture {
    std::string Name;
    unsigned ScreenWidth, ScreenHeight;
    TRegMSConfigPageItem Page;
    bool Warns;  // the editor cannot show the stored picture whole
};

inline std::vector<TSchemePageFixture> SchemePageFixtures() {
    std::vector<std::uint8_t> damaged = PackedSchemePicture(320, 240);
    damaged.resize(damaged.size() / 2);
    std::vector<std::uint8_t> other(100);
    for (std::size_t i = 0; i < other.size(); ++i) other[i] = static_cast<std::uint8_t>(i * 7);
    return {
        {"plain", 320, 240, SchemePage(23, 0, 0, 0, {}), false},
        {"packed-320x240", 320, 240, SchemePage(23, 2, 320, 240, PackedSchemePicture(320, 240)), false},
        {"packed-321x240", 321, 240, SchemePage(23, 2, 321, 240, PackedSchemePicture(321, 240)), false},
        {"oversized-321x240", 320, 240, SchemePage(23, 2, 321, 240, PackedSchemePicture(321, 240)), true},
        {"other-format", 320, 240, SchemePage(23, 1, 320, 240, other), true},
        {"damaged", 320, 240, SchemePage(23, 2, 320, 240, damaged), true},
        {"empty-packed", 320, 240, SchemePage(23, 2, 320, 240, {}), true},
        {"declared-65535", 320, 240, SchemePage(23, 2, 65535, 65535, PackedSchemePicture(16, 16)), true},
    };
}

// An 800 × 480 scheme screen crowded as far as the recorder allows: a
// picture behind 48 values, 32 bars, 12 trends, 20 dials and 16 buttons.
// The bars name four analog inputs of the device.
inline void GiveBusySchemeDevice(TRegInfo& info) {
    GiveSchemeScreen(info, 800, 480, 128);
    info.AIChannels.resize(4);
    for (unsigned i = 0; i < 4; ++i) info.AIChannels[i].Name = "Давление " + std::to_string(i + 1);
}

inline TRegMSConfigPageItem BusySchemePage() {
    TRegMSConfigPageItem page = SchemePage(23, 2, 800, 480, PackedSchemePicture(800, 480));
    page.Widgets.clear();
    static constexpr std::uint8_t valueColours[3] = {135, 35, 5};  // white, yellow, red
    const auto add = [&](std::int32_t type, int count, int columns, int width, int height, int x0, int y0,
                         int dx, int dy) {
        for (int i = 0; i < count; ++i) {
            TRegMSWidgetItem w = SchemeWidget(type, x0 + i % columns * dx, y0 + i / columns * dy, width, height);
            std::uint8_t* p = w.Payload.data();
            switch (type) {
                case 0: p[8] = 5; p[10] = valueColours[i % 3]; break;
                case 1: p[8] = 1; p[9] = static_cast<std::uint8_t>(i % 4); p[18] = static_cast<std::uint8_t>(i % 4); break;
                case 2: p[13] = static_cast<std::uint8_t>(i % 2); p[15] = static_cast<std::uint8_t>(i / 6 % 2); p[16] = 4; break;
                case 4: p[21] = static_cast<std::uint8_t>(i % 2); break;
                case 5: std::memcpy(p + 26, "\xCF\xF3\xF1\xEA", 4); break;  // "Пуск" in code page 1251
                default: break;
            }
            page.Widgets.push_back(w);
        }
    };
    add(0, 48, 12, 60, 24, 4, 4, 66, 28);
    add(1, 32, 16, 44, 56, 4, 120, 49, 60);
    add(2, 12, 6, 124, 56, 4, 244, 132, 60);
    add(4, 20, 10, 56, 52, 4, 368, 60, 56);
    add(5, 16, 4, 44, 24, 606, 368, 48, 28);
    page.Header[0] = static_cast<std::uint8_t>(page.Widgets.size());
    return page;
}

// Ten widgets of every kind that the busy page's selection holds.
inline std::vector<int> BusySchemeSelection() { return {0, 13, 47, 50, 70, 81, 90, 95, 113, 120}; }

}  // namespace testsupport
