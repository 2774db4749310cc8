#pragma once
// The widget property dialogs of the scheme editor without their widgets:
// each holds a copy of the widget record and the state of its controls
// (texts, list choices, picked colours, menus), fills them on show and
// tests and stores them on OK. A refusal is told through the prompt and
// names the control to focus; the window only shows and forwards.
//
// Colours are the model's colour values (red in the low byte); the palette
// fields store the nearest entry.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "configurator/core/Mswidgetitems.h"
#include "configurator/core/Uicommon.h"
#include "model/Regsection_programs.h"

class TRegConfig;

namespace Configurator {

enum TMSDialogControl : int {
    mdcNone,
    mdcLeft,
    mdcTop,
    mdcWidth,
    mdcHeight,
    mdcChoose,  // the channel or source button
    mdcMin,
    mdcMax,
    mdcDivisions,
    mdcPage,
    mdcChannels,  // the trend's channel list
    mdcEvent,
    mdcReleasedText,
    mdcPressedText,
    mdcColor1,
    mdcColor2,
    mdcColor3,
    mdcColor4,
    mdcColor5,
};

class TMSPropertyDialog : public TGeometryEdits {
public:
    TMSPropertyDialog(const TRegConfig& config, const TRegMSWidgetItem& widget);

    const TRegConfig& Config;
    TRegMSWidgetItem Widget;  // read back only after Accept gave true
    std::array<std::string, 4> GeometryTexts;
    TMSDialogControl Focused = mdcNone;

    std::string Text(TGeometryField field) const override { return GeometryTexts[field]; }
    void SetText(TGeometryField field, const std::string& text) override { GeometryTexts[field] = text; }
    void Focus(TGeometryField field) override { Focused = static_cast<TMSDialogControl>(int(mdcLeft) + int(field)); }

protected:
    std::uint8_t* Fields() noexcept { return Widget.Payload.data(); }
    const std::uint8_t* Fields() const noexcept { return Widget.Payload.data(); }
    // The geometry test; on success the copy holds the clamped rectangle.
    bool AcceptGeometry();
    // An error box with string `id`; the control gets the focus.
    bool Refuse(int id, TMSDialogControl control);
    bool RefuseText(const std::string& text, TMSDialogControl control);
    // Question `id` about a count over its limit; Yes writes the limit.
    bool RefuseCount(int id, unsigned limit, std::string& text, TMSDialogControl control);
};

// A value, bar or dial: the channel shown and picked from a menu.
class TMSChannelDialog : public TMSPropertyDialog {
public:
    TMSChannelDialog(const TRegConfig& config, const TRegMSWidgetItem& widget, std::uint8_t kinds);

    TMenuItem ChannelMenu;
    std::string ChannelText;

    std::uint8_t ChannelKind() const noexcept { return Fields()[8]; }
    // Before the menu opens: the current channel checked.
    void PrepareChannelMenu();
    // A chosen menu tag, kind << 16 | index.
    void PickChannel(std::int32_t tag);

protected:
    virtual void ChannelPicked() {}
};

class TMSValueDialog : public TMSChannelDialog {
public:
    TMSValueDialog(const TRegConfig& config, const TRegMSWidgetItem& widget);
    std::uint32_t TextColour = 0, BackColour = 0;
    bool Accept();
};

// Shared by bar and dial: the range boxes follow the channel's group.
class TMSRangeDialog : public TMSChannelDialog {
public:
    std::string MinText, MaxText;
    bool RangeEnabled = false;

protected:
    using TMSChannelDialog::TMSChannelDialog;
    void ShowStoredRange();
    void ChannelPicked() override;
    bool AcceptRange();
};

class TMSBarDialog : public TMSRangeDialog {
public:
    TMSBarDialog(const TRegConfig& config, const TRegMSWidgetItem& widget);
    int Orientation = 0, Origin = 0;
    // Bar, background, warning, alarm bar, alarm background.
    std::array<std::uint32_t, 5> Colours{};
    bool Accept();
};

class TMSCirDialog : public TMSRangeDialog {
public:
    TMSCirDialog(const TRegConfig& config, const TRegMSWidgetItem& widget);
    std::string DivisionsText;
    std::uint32_t ScaleColour = 0;
    int ColorScheme = -1;  // -1: the stored value is none of the list
    bool Accept();
};

class TMSTrendDialog : public TMSPropertyDialog {
public:
    struct TChannelRow {
        unsigned Slot;
        std::uint8_t ColourIndex;
        std::string Caption, Scale, Label;
        bool Checked;
    };

    TMSTrendDialog(const TRegConfig& config, const TRegMSWidgetItem& widget);
    std::vector<std::string> PageEntries;
    std::vector<std::string> TrendModes;
    int Page = -1;  // -1 when the stored page is not one of the device's
    int ColorScheme = -1, TrendMode = -1, Orientation = -1;
    std::string DivisionsText;
    std::vector<TChannelRow> Channels;

    // Another page chosen: its channels, none ticked.
    void SelectPage(int page);
    bool Accept();

private:
    void FillChannelList(int page, std::uint32_t mask);
};

// The largest trend division count the device takes.
unsigned MaxTrendDivisions(const TRegInfo& info) noexcept;

}  // namespace Configurator
