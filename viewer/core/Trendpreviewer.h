#pragma once
// The trend of the current view turned into printed pages over a chosen
// range: on one page, or on as many as a fixed time scale needs.
#include <string>
#include "archivemodel/Regperiod.h"
#include "viewer/core/Trendprintpage.h"

namespace TrendView {

// Where the pages go: a printer, a PDF file or the preview's pages.
class TPrintTarget {
public:
    virtual ~TPrintTarget() = default;
    // Null when there is nothing to draw on.
    virtual TPageCanvas* Canvas() = 0;
    // The printable area in hundredths of a millimetre.
    virtual TRect PageBounds() const = 0;
    virtual void NewPage() = 0;
};

// The trend's channels of a loaded period with their loaded pieces (kept
// alive by the period), the view's axes and the period's tags.
TPrintSource PrintSourceFromPeriod(const RegArchive::TRegPeriod& period,
                                   const std::vector<RegArchive::TRegLabelItem>& tags, const std::string& viewName,
                                   const std::string& tagFormat);

class TTrendPreviewer {
public:
    TTrendPrintSettings Settings;
    TPrintSource Source;  // channels, axes, tags, range and view name
    int Direction = 0, TimeDirection = 0, TrendMode = 0;

    void LoadSettings(const rtl::TCustomIniFile& ini, const std::string& section) { Settings.Load(ini, section); }
    void SaveSettings(rtl::TCustomIniFile& ini, const std::string& section) const { Settings.Save(ini, section); }

    TPrintFrame Frame(const TRect& pageBounds) const;
    // The pages the range takes; raises rtl::Exception past MaxPrintPages.
    std::vector<TPrintPage> Pages(const TPageMetrics& metrics, const TRect& pageBounds) const;
    // Sets PrintTime and draws every page; the page count (0 without a
    // canvas, PrintTime then untouched).
    int Render(TPrintTarget& target);
};

}  // namespace TrendView
