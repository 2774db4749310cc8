#include "base/Regdevroutines.h"

#include <sys/stat.h>

#include <cstring>
#include <limits>

#include "base/rdt.h"

// Six names spell X in Latin (23, 28-31, 34); stored files and the
// recorder's own lists carry them so, and a look-up by name must match.
const TRegFlowMaterial flow_steel_grades[flow_steel_grade_count + 1] = {
    {u"35Л", 10.26f, 14.0f, 0.0f, -40.0f, 700.0f},
    {u"45Л", 11.6f, 0.0f, 0.0f, -40.0f, 100.0f},
    {u"20ХМЛ", 9.83f, 18.812f, -14.191f, -40.0f, 600.0f},
    {u"12Х18Н9ТЛ", 16.466f, 5.36f, 3.0f, -40.0f, 700.0f},
    {u"15К", 10.8f, 10.0f, 0.0f, -40.0f, 600.0f},
    {u"20К", 10.8f, 10.0f, 0.0f, -40.0f, 600.0f},
    {u"22К", 9.142f, 34.34f, -43.526f, -40.0f, 400.0f},
    {u"16ГС", 9.903f, 20.561f, -15.675f, -40.0f, 600.0f},
    {u"09Г2С", 10.68f, 12.0f, 0.0f, -40.0f, 500.0f},
    {u"10", 10.8f, 9.0f, -4.2f, -200.0f, 700.0f},
    {u"15", 11.1f, 7.9f, -3.9f, -200.0f, 700.0f},
    {u"20", 11.1f, 7.7f, -3.4f, -200.0f, 700.0f},
    {u"30", 10.2f, 10.4f, -5.6f, -200.0f, 700.0f},
    {u"35", 10.2f, 10.4f, -5.6f, -200.0f, 700.0f},
    {u"40", 10.821f, 17.872f, -10.986f, -40.0f, 700.0f},
    {u"45", 10.2f, 10.4f, -5.6f, -200.0f, 700.0f},
    {u"10Г2", 9.94f, 22.667f, 0.0f, -40.0f, 400.0f},
    {u"38ХА", 12.345f, 5.433f, 5.36f, -40.0f, 600.0f},
    {u"40Х", 10.819f, 15.487f, -9.28f, -40.0f, 700.0f},
    {u"15ХМ", 11.448f, 12.638f, -7.137f, -200.0f, 700.0f},
    {u"30ХМ", 10.72f, 14.667f, 0.0f, -200.0f, 500.0f},
    {u"30ХМА", 10.72f, 14.667f, 0.0f, -200.0f, 500.0f},
    {u"12Х1МФ", 10.0f, 9.6f, -6.0f, -200.0f, 700.0f},
    {u"25X1МФ", 10.235f, 18.64f, -13.0f, -40.0f, 600.0f},
    {u"25Х2М1Ф", 12.02f, 8.0f, 0.0f, -40.0f, 600.0f},
    {u"15Х5М", 10.1f, 2.7f, 0.0f, -200.0f, 700.0f},
    {u"18Х2Н4МА", 11.065f, 11.224f, -5.381f, -40.0f, 600.0f},
    {u"38ХН3МФА", 11.446f, 9.574f, -4.945f, -40.0f, 700.0f},
    {u"08X13", 9.971f, 9.095f, -4.115f, -40.0f, 800.0f},
    {u"12X13", 9.557f, 11.067f, -5.0f, -40.0f, 800.0f},
    {u"20X13", 9.52f, 11.333f, 0.0f, -40.0f, 600.0f},
    {u"30X13", 9.642f, 9.6f, -4.472f, -40.0f, 800.0f},
    {u"10Х14Г14Н4Т", 15.22f, 13.0f, 0.0f, -40.0f, 900.0f},
    {u"08Х18Н10", 15.325f, 11.25f, 0.0f, -40.0f, 500.0f},
    {u"12X18Н9Т", 15.6f, 8.3f, -6.5f, -200.0f, 700.0f},
    {u"12Х18Н10Т", 16.206f, 6.571f, 0.0f, -40.0f, 900.0f},
    {u"12Х18Н12Т", 16.206f, 6.571f, 0.0f, -40.0f, 900.0f},
    {u"08Х18Н10Т", 15.47f, 10.5f, 0.0f, -40.0f, 700.0f},
    {u"08Х22Н6Т", 6.4f, 60.0f, 0.0f, -40.0f, 300.0f},
    {u"37Х12Н8Г8МФБ", 15.8f, 0.0f, 0.0f, -40.0f, 100.0f},
    {u"31Х19Н9МВБТ", 16.216f, 6.4f, 0.0f, -40.0f, 1000.0f},
    {u"06ХН28МДТ", 9.153f, 30.944f, -26.478f, -40.0f, 600.0f},
    {u"20Л", 11.66f, 9.0f, 0.0f, -40.0f, 700.0f},
    {u"25Л", 10.75f, 12.5f, 0.0f, -40.0f, 500.0f},
    {u"316 (S31600/CF8M)", 15.2f, 6.6f, 0.6f, -184.0f, 871.0f},
    {u"304", 14.7f, 9.8f, 7.4f, -268.0f, 538.0f},
    {nullptr, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
};

int find_float_triple(float a0, float a1, float a2) {
    for (int i = 0; flow_steel_grades[i].name; ++i) {
        const TRegFlowMaterial& g = flow_steel_grades[i];
        if (g.a0 == a0 && g.a1 == a1 && g.a2 == a2) return i;
    }
    return -1;
}

const std::uint8_t do_mode_masks[do_mode_kind_count] = {0x01, 0x7F, 0x7F, 0x7F, 0x7F, 0x00};

bool IsDOModeAllowed(unsigned mode, unsigned kind) {
    if (mode > 31 || kind >= do_mode_kind_count) return false;
    return ((do_mode_masks[kind] >> mode) & 1u) != 0;
}

namespace {

constexpr unsigned year_byte(const rdt_stamp& s) { return s.date >> 24; }
void set_year_byte(rdt_stamp& s, unsigned year) { s.date = (s.date & 0x00FFFFFFu) | ((year & 0xFFu) << 24); }

bool in_band(std::uint32_t v, std::uint32_t from, std::uint32_t below) { return v >= from && v < below; }

// rdt_add_hundredths takes 32 bits; a large sample count must not wrap.
void add_hundredths64(rdt_stamp& s, std::int64_t n) {
    constexpr std::int64_t step = std::numeric_limits<std::int32_t>::max();
    while (n > step) {
        rdt_add_hundredths(s, static_cast<std::int32_t>(step));
        n -= step;
    }
    rdt_add_hundredths(s, static_cast<std::int32_t>(n));
}

}  // namespace

void AdjustTapeHeaderTimes(TTapeHeaderRecordV2& header) {
    const std::uint32_t v = header.Version;
    rdt_stamp start;
    rdt_stamp stop;
    std::memcpy(&start, header.Start, sizeof start);
    std::memcpy(&stop, header.Stop, sizeof stop);

    // These firmware wrote a start year 64 too high and stopped the clock:
    // the stop equals the start, and the sample count tells the length.
    if (in_band(v, 0x010A0600u, 0x010A0B00u) || in_band(v, 0x02016E0Au, 0x02017500u)) {
        if (std::memcmp(header.Start, header.Stop, 8) == 0 && year_byte(start) >= 208 &&
            year_byte(start) <= 223) {
            set_year_byte(start, year_byte(start) + 64);
            set_year_byte(stop, year_byte(stop) + 64);
            const std::int64_t perSample = (v >> 24) == 1 ? 200 : 100;
            add_hundredths64(stop, std::int64_t(header.SampleCount) * perSample / 10);
            std::memcpy(header.Start, &start, sizeof start);
            std::memcpy(header.Stop, &stop, sizeof stop);
        }
        return;
    }

    // A batch of recorders of these firmware stamped years 48 too high.
    if (in_band(v, 0x010A0B00u, 0x010B0000u) || in_band(v, 0x02017500u, 0x0201C800u)) {
        const unsigned kind = header.KindAndNumber >> 24;
        const unsigned number = header.KindAndNumber & 0x00FFFFFFu;
        const bool affected = ((kind == 0 || kind == 2) && number >= 5787 && number <= 6172) ||
                              (kind == 1 && number >= 4115 && number <= 4209);
        if (!affected) return;
        for (rdt_stamp* s : {&start, &stop})
            if (year_byte(*s) >= 60 && year_byte(*s) <= 63) set_year_byte(*s, year_byte(*s) - 48);
        if (rdt_compare(start, stop) <= 0) {
            std::memcpy(header.Start, &start, sizeof start);
            std::memcpy(header.Stop, &stop, sizeof stop);
        }
    }
}

unsigned RussianPluralForm(unsigned count) {
    const unsigned h = count % 100;
    if (h >= 11 && h <= 14) return 0;
    const unsigned d = count % 10;
    if (d == 1) return 1;
    if (d >= 2 && d <= 4) return 2;
    return 0;
}

std::string PluralWord(std::uint64_t count, const std::string& many, const std::string& one,
                       const std::string& few) {
    // The form follows the last two digits alone.
    switch (RussianPluralForm(static_cast<unsigned>(count % 100))) {
        case 1: return one;
        case 2: return few;
        default: return many;
    }
}

std::string PluralCount(std::uint64_t count, const std::string& many, const std::string& one,
                        const std::string& few) {
    return std::to_string(count) + " " + PluralWord(count, many, one, few);
}

unsigned GetBitPair(std::uint16_t word, unsigned n) {
    if (n > 7) return 0;
    const unsigned v = (word >> (2 * n)) & 3u;
    return v == 3 ? 0 : v;
}

std::uint16_t SetBitPair(std::uint16_t word, unsigned n, unsigned value) {
    if (n > 7) return word;
    unsigned w = word & ~(3u << (2 * n));
    if (value <= 2) w |= value << (2 * n);
    return static_cast<std::uint16_t>(w);
}

bool BitPairEquals(std::uint16_t word, unsigned n, unsigned value) {
    // Shifts past the word give 0 on both sides, as 16-bit numbers would.
    const unsigned shift = 2 * n;
    const std::uint16_t lhs = shift < 32 ? static_cast<std::uint16_t>(std::uint32_t(value) << shift) : 0;
    const std::uint16_t rhs = shift < 16 ? static_cast<std::uint16_t>(word & (3u << shift)) : 0;
    return lhs == rhs;
}

bool FileShorterThan(const std::string& fileName, std::uint64_t size) {
    struct stat st;
    if (::stat(fileName.c_str(), &st) != 0) return true;
    return static_cast<std::uint64_t>(st.st_size) < size;
}
