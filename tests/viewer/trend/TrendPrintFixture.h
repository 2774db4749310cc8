/*
 * Builds in memory what a TTrendPreviewer needs to print. The constructor fills the channel data
 * first, then P.Source, whose channels point back at that data, and last the print scale. The data
 * is computed by formula, so repeated runs get the same samples.
 */
#pragma once
// A view of two analog channels and one discrete channel, one sample a
// second over 40 minutes, with two tags, for the print tests.
#include <algorithm>
#include <cmath>
#include "base/Mbtimestamp.h"
#include "platform/DateTime.h"
#include "viewer/core/Trendpreviewer.h"

namespace TrendPrintFixture {

inline const double Start = rtl::EncodeDate(2024, 3, 5) + rtl::EncodeTime(8, 0, 0, 0);

// P.Source keeps the addresses of An and Dn, so a View must stay where it was built; a copy would
// still point into the first one.
struct View {
    RegArchive::TRegAnChannelData An[2];
    RegArchive::TRegDnChannelData Dn;
    TrendView::TTrendPreviewer P;

    explicit View(int seconds = 2400) {
        for (int c = 0; c < 2; ++c) {
            auto& d = An[c];
            d.StartTime = Start;
            d.StopTime = Start + seconds / 86400.0;
            d.SpanMs = 1000LL * seconds;
            d.Gmc = static_cast<std::uint32_t>(seconds);
            d.Mcnt = 1;
            d.VMin = 0;
            d.VMax = 100;
            d.Codes.resize(static_cast<std::size_t>(seconds));
            // 32767 plus or minus 30000 stays within 2767 to 62767, so a sample never equals the
            // 0xFFFF of the gap.
            for (int i = 0; i < seconds; ++i)
                d.Codes[i] = static_cast<std::uint16_t>(32767 + 30000 * std::sin(i / (60.0 + 40 * c)));
            // min() keeps a view shorter than 960 seconds in bounds; one of 900 or less has no
            // gap.
            for (int i = 900; i < std::min(960, seconds); ++i) d.Codes[i] = 0xFFFF;  // a gap
        }
        Dn = {};
        Dn.StartTime = Start;
        Dn.StopTime = Start + seconds / 86400.0;
        Dn.SpanMs = 1000LL * seconds;
        Dn.Gmc = static_cast<std::uint32_t>(seconds);
        Dn.Mcnt = 1;
        // One bit per sample, rounded up: (2400 + 31) / 32 = 75 words. The state flips every 10
        // words, or 320 seconds.
        Dn.Words.resize(static_cast<std::size_t>(seconds + 31) / 32);
        for (std::size_t w = 0; w < Dn.Words.size(); ++w) Dn.Words[w] = (w / 10) % 2 ? 0xFFFFFFFFu : 0u;

        auto& s = P.Source;
        s.ViewName = "Котельная №2";
        s.RangeStart = Start;
        s.RangeEnd = Start + seconds / 86400.0;
        const char* names[] = {"Температура воды", "Давление пара"};
        const TrendView::TColor colors[] = {0x0000C0, 0xC00000};
        for (int c = 0; c < 2; ++c) {
            RegArchive::TAnAxis a;
            a.Low = 0;
            a.High = 100;
            a.Prec = 1;
            a.Title = names[c];
            a.UpdateTexts();
            s.Analog.push_back({names[c], colors[c], a, {&An[c]}});
            if (c == 0) s.ViewAxes.push_back(a);
        }
        s.Discrete.push_back({"Насос 1", 0x008000, {&Dn}});
        for (int t : {300, 1500}) {
            RegArchive::TRegLabelItem tag;
            tag.TagId = t / 300;
            tag.Type = t == 300 ? 1 : 3;
            tag.Time = RegArchive::ArchiveTime(MbTimeStampFromDateTime(Start + t / 86400.0));
            tag.Description = t == 300 ? "Пуск насоса" : "Авария";
            s.Tags.push_back(tag);
        }
        P.Settings.ScaleMode = 1;
        P.Settings.ScaleValue = 1;
        P.Settings.ScaleUnits = 1;
    }
};

}  // namespace TrendPrintFixture
