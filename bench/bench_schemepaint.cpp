// One paint of a crowded 800 × 480 scheme page (a picture behind 48
// values, 32 bars, 12 trends, 20 dials and 16 buttons, 10 of them
// selected) into an image, against bare painter calls drawing the same
// items: the picture, each widget's fills, frames, gradients, lines,
// ellipses and texts (read from the configuration as ours reads them), and
// the selection's handle squares. The figure is what the recorder's look
// (digit glyph images, integer line ends, shadows) costs over plain calls.
#include <benchmark/benchmark.h>

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPolygon>

#include <cmath>
#include <cstring>

#include <ucl/ucl.h>

#include "Sides.h"
#include "base/cp1251.h"
#include "configurator/core/Mspagedocument.h"
#include "configurator/scheme/Msdigitfonts.h"
#include "configurator/scheme/Mspaint.h"
#include "model/Regconfig.h"
#include "model/Regrecordbytes.h"
#include "model/Regsection_programs.h"
#include "support/SchemePageForge.h"

namespace {

using namespace Configurator;

QColor BarePalette(std::uint8_t index) { return QColor(StoredRgb(PaletteColor(index))); }

// The value a widget shows, as ours words it; empty when it shows none.
QString BareValueText(const TRegConfig& config, const std::uint8_t* w) {
    if (w[8] == ckDI || w[8] == ckDO) return QStringLiteral("разомк");
    if (w[8] == ckAI && w[9] < config.AI.size())
        return QString::fromStdString(FormatDigitPlaceholder(config.GetAIValueFormat(w[9])));
    if (w[8] == ckAO && w[9] < config.AO.size())
        return QString::fromStdString(config.AO[w[9]].FormatValue(0.0f, " обрыв", " перегруз"));
    if (w[8] == ckTTL) return QStringLiteral("00000.0");
    return {};
}

void BareBevel(QPainter& p, const QRect& r) {
    p.setPen(Qt::white);
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(Qt::gray);
    p.drawLine(r.topRight(), r.bottomRight());
    p.drawLine(r.bottomLeft(), r.bottomRight());
}

// What a user's own code would draw for the same page with Qt's calls.
void BarePaint(QPainter& p, const TMSPageDocument& doc, const QImage& background) {
    const TRegConfig& config = *doc.Config();
    QFont text = QGuiApplication::font(), bold = text, digits = text;
    text.setPixelSize(12);
    bold.setPixelSize(12);
    bold.setBold(true);
    digits.setPixelSize(20);
    p.drawImage(0, 0, background);
    const TMSWidgetCollection& widgets = doc.Widgets();
    for (int i = 0; i < widgets.Count(); ++i) {
        const TMSWidgetItem& item = widgets.Items(i);
        const std::uint8_t* w = item.Widget.Payload.data();
        const TMSRect& b = item.BoundsRect;
        const QRect r(b.Left, b.Top, b.Width(), b.Height());
        switch (item.Type()) {
            case mswValue:
                p.fillRect(r, BarePalette(w[11]));
                p.setFont(digits);
                p.setPen(BarePalette(w[10]));
                p.drawText(r, Qt::AlignCenter, BareValueText(config, w));
                break;
            case mswBar: {
                const QColor bar = BarePalette(w[19]), back = BarePalette(w[22]);
                p.setPen(back);
                p.setBrush(Qt::NoBrush);
                p.drawRect(r.adjusted(0, 0, -1, -1));
                const QRect in = r.adjusted(1, 1, -1, -1);
                QLinearGradient g(in.topLeft(), (w[18] & 1) ? in.bottomLeft() : in.topRight());
                g.setColorAt(0, back);
                g.setColorAt(1, bar);
                p.fillRect(in, g);
                const QString name = QString::fromStdString(config.GetChannelFullNameOf(w[8], w[9]));
                p.setFont(text);
                p.setPen(Qt::black);
                p.drawText(in, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, name);
                p.setPen(Qt::white);
                p.drawText(in.translated(-1, -1), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, name);
                break;
            }
            case mswTrend: {
                p.fillRect(r, Qt::black);
                p.setPen(Qt::darkGray);
                const int n = w[16] + 1;
                for (int k = 0; k <= n; ++k) {
                    const int y = r.top() + 3 + k * (r.height() - 6) / n;
                    p.drawLine(r.left(), y, r.right(), y);
                }
                for (int x = r.left() + 60; x < r.right(); x += 60) p.drawLine(x, r.top(), x, r.bottom());
                break;
            }
            case mswSetpoint: {
                p.fillRect(r, BarePalette(w[12]));
                const std::string t = config.GetEventText(w[8], w[9], w[10]) + "/" + config.GetObjectShortName(w[8], w[9]);
                p.setFont(text);
                p.setPen(BarePalette(w[11]));
                p.drawText(r.adjusted(1, 1, -1, -1), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                           QString::fromStdString(t));
                break;
            }
            case mswDial: {
                p.fillRect(r, Qt::black);
                const int side = std::min(r.width(), r.height());
                const QRect c(r.center().x() - side / 2, r.center().y() - side / 2, side, side);
                p.setPen(Qt::gray);
                p.setBrush(Qt::black);
                p.drawEllipse(c);
                p.drawEllipse(c.adjusted(8, 8, -8, -8));
                const QPoint o = c.center();
                const int radius = side / 2 - 21, base = std::min(40, side / 5);
                const auto at = [&](double a, int l) {
                    return QPoint(o.x() + int(std::cos(a) * l), o.y() + int(std::sin(a) * l));
                };
                p.setPen(BarePalette(w[20]));
                p.setBrush(BarePalette(w[20]));
                p.drawPolygon(QPolygon({at(1.83, radius), at(1.83 + 2.618, base), at(1.83 - 2.618, base)}));
                break;
            }
            case mswPushButton: {
                p.setPen(Qt::black);
                p.setBrush(Qt::NoBrush);
                p.drawRect(r.adjusted(0, 0, -1, -1));
                BareBevel(p, r.adjusted(1, 1, -2, -2));
                p.fillRect(r.adjusted(2, 2, -2, -2), QColor(StoredRgb(LoadU32(w + 18))));
                const char* caption = reinterpret_cast<const char*>(w + 26);
                p.setFont(bold);
                p.setPen(QColor(StoredRgb(LoadU32(w + 10))));
                p.drawText(r.adjusted(3, 3, -3, -3), Qt::AlignCenter | Qt::TextSingleLine,
                           QString::fromStdString(cp1251_full_to_utf8(std::string_view(caption, strnlen(caption, 32)))));
                break;
            }
            default: break;
        }
    }
    for (const TMSWidgetItem* item : doc.Selection())
        for (const TMSHandle corner : {hTopLeft, hTopRight, hBottomLeft, hBottomRight}) {
            const TMSRect& h = item->HandleRects[corner];
            const QRect q(h.Left, h.Top, h.Width(), h.Height());
            BareBevel(p, q.adjusted(0, 0, -1, -1));
            p.fillRect(q.adjusted(1, 1, -1, -1), QColor(PrimaryHandleColour));
        }
}

void BM_SchemePaint(benchmark::State& state) {
    TRegConfig config;
    testsupport::GiveBusySchemeDevice(config.Info);
    TMSPageDocument doc;
    doc.LoadPage(config, testsupport::BusySchemePage());
    for (const int i : testsupport::BusySchemeSelection()) doc.SelectWidget(i);
    if (!doc.HasBackgroundImage() || doc.Widgets().Count() != 128) {
        state.SkipWithError("the busy page did not load whole");
        return;
    }
    QImage image(800, 480, QImage::Format_RGB32);
    TMSPagePainter painter;
    // The reference gets the picture ready made, as the painter keeps it.
    const QImage background = painter.BackgroundImage(doc);
    auto ours = [&] {
        QPainter p(&image);
        painter.PaintTo(p, doc, image.size(), Qt::gray);
    };
    auto bare = [&] {
        QPainter p(&image);
        BarePaint(p, doc, background);
    };
    benchsides::TSides sides;
    for (auto _ : state) {
        state.SetIterationTime(sides.Round(ours, bare));
        benchmark::DoNotOptimize(image.constBits());
    }
    benchsides::Report(state, "BM_SchemePaint", "scheme page paint / bare painter calls",
                       benchsides::PerBlock(sides.A(), sides.B(), 2));
    state.counters["bare ms"] = benchsides::MedianOf(sides.B()) * 1e3;
}
BENCHMARK(BM_SchemePaint)->Iterations(100)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (ucl_init() != UCL_E_OK) return 1;
    return benchsides::RunAll(argc, argv);
}
