#pragma once
// The set-point and push-button property dialogs without their widgets,
// and the push button's action menus: a state action is {action, target
// group, target index, 0}, an extra action {action, parameter}; their menu
// tags are action << 16 | group << 8 | index and action << 16 | parameter.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "configurator/core/Msdialogs.h"

namespace Configurator {

using TMSStateAction = std::array<std::uint8_t, 4>;
using TMSExtraAction = std::array<std::uint8_t, 2>;

// The events of an object of a set-point source kind, "№n (type)".
std::vector<std::string> FillObjectEventList(const TRegConfig& config, unsigned kind, unsigned index);

class TMSEventDialog : public TMSPropertyDialog {
public:
    TMSEventDialog(const TRegConfig& config, const TRegMSWidgetItem& widget);

    std::string ObjectText;
    std::vector<std::string> Events;
    int Event = -1;
    // Inactive text, inactive background, active text, active background.
    std::array<std::uint32_t, 4> Colours{};
    TMenuItem SourceMenu;

    void PrepareSourceMenu();
    // A chosen source tag, kind << 16 | index.
    void PickSource(std::int32_t tag);
    bool Accept();

private:
    void FillEvents();
};

std::int32_t MakeStateActionTag(unsigned action, unsigned group, unsigned index) noexcept;
TMSStateAction DecodeStateActionTag(std::int32_t tag) noexcept;
std::int32_t MakeExtraActionTag(unsigned action, unsigned parameter) noexcept;
TMSExtraAction DecodeExtraActionTag(std::int32_t tag) noexcept;
bool SameStateAction(const TMSStateAction& a, const TMSStateAction& b) noexcept;
bool SameExtraAction(const TMSExtraAction& a, const TMSExtraAction& b) noexcept;

// " (text)", or nothing for an empty text.
std::string LabelSuffix(const std::string& text);

void BuildStateActionMenu(const TRegConfig& config, TMenuItem& menu);
void AddStateActionTargets(const TRegConfig& config, TMenuItem& submenu, unsigned action);
void AddActionTargetItem(TMenuItem& submenu, const std::string& name, const std::string& label, std::int32_t tag);
void UpdateStateActionMenu(const TRegConfig& config, TMenuItem& menu, const TMSStateAction& action);
std::string StateActionText(const TRegConfig& config, const TMSStateAction& action);

void BuildExtraActionMenu(const TRegConfig& config, TMenuItem& menu);
void UpdateExtraActionMenu(const TRegConfig& config, TMenuItem& menu, const TMSExtraAction& action);
std::string ExtraActionText(const TRegConfig& config, const TMSExtraAction& action);

class TMSPushButtonDialog : public TMSPropertyDialog {
public:
    static constexpr std::size_t MaxTextLength = 31;

    TMSPushButtonDialog(const TRegConfig& config, const TRegMSWidgetItem& widget);

    std::string ReleasedText, PressedText;  // UTF-8
    bool Latching = false;
    // Released text, pressed text, released face, pressed face.
    std::array<std::uint32_t, 4> Colours{};
    TMenuItem StateMenu, ExtraMenu;
    std::array<std::string, 2> StateCaptions, ExtraCaptions;

    TMSStateAction StateAction(int slot) const;
    TMSExtraAction ExtraAction(int slot) const;
    void PrepareStateMenu(int slot);
    void PrepareExtraMenu(int slot);
    // A chosen tag goes into the copy at once.
    void PickStateAction(int slot, std::int32_t tag);
    void PickExtraAction(int slot, std::int32_t tag);
    bool Accept();

private:
    bool StoreText(const std::string& text, std::size_t offset, TMSDialogControl control);
};

}  // namespace Configurator
