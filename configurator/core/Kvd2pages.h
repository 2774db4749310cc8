#pragma once
// The remote indicator pages of both generations, free of widgets: the
// rows of the device and screen lists, the device and screen commands and
// the check before a save or a write. The window supplies the dialogs and
// moves the lists' focus through TKVD2PageView; every message goes through
// the prompt, so a message chain runs the same under a test's answers.
//
// A device row carries address × 256 + interface, by which rows and model
// entries find each other.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/Regconfig.h"
#include "platform/StringTable.h"

namespace Configurator {

inline const rtl::StringTable KVD2PageTexts{{
    {1730, "Табло с адресом %u (интерфейс %s) уже есть в конфигурации"},
    {1739, "Настройки Табло:\r\n"
           "табло по адресу %u содержит больше одного экрана, при этом у экрана №%u время "
           "отображения этого экрана равно 0.\r\n"
           "Рекомендуется увеличить время отображения экрана"},
}};

enum class TKVD2Generation { First, Second };

using TKVD2Key = TRegKVD2DeviceAddress;
using TKVD2v1Screen = TRegKVD2v1Config::TRegKVD2v1DisplayItem;
using TKVD2v2Screen = TRegKVD2v2Config::TRegKVD2v2DisplayItem;

constexpr int KVD2RowData(const TKVD2Key& key) noexcept {
    return static_cast<int>(key.Address * 256 + key.Interface);
}
constexpr TKVD2Key KVD2KeyOf(int data) noexcept {
    return {static_cast<std::uint32_t>(data) / 256, static_cast<std::uint32_t>(data) % 256};
}

struct TKVD2DeviceRow {
    int Data = 0;
    std::string Address;
    std::string Interface;
};

struct TKVD2ScreenRow {
    std::string Number;
    std::string Time;
    std::string Text;
};

// What the page asks of its window.
class TKVD2PageView {
public:
    virtual ~TKVD2PageView() = default;
    // The device dialog on the proposal; false when cancelled.
    virtual bool AskDevice(TKVD2Key& key) = 0;
    // The generation's screen dialog on a working copy; false when cancelled.
    virtual bool AskScreen(TKVD2v1Screen& screen) = 0;
    virtual bool AskScreen(TKVD2v2Screen& screen) = 0;
    // Refills the device list and focuses and selects the row of that data
    // when there is one (which refills the screen list).
    virtual void ShowDevices(std::optional<int> focus) = 0;
    // Refills the focused device's screen list, selection cleared, and
    // focuses and selects that row when there is one.
    virtual void ShowScreens(std::optional<int> focus) = 0;
    // Focuses and selects a device row (its screens follow) or a screen row.
    virtual void FocusDevice(int data) = 0;
    virtual void FocusScreen(int row) = 0;
    // Gives a list the keyboard focus.
    virtual void FocusDeviceList() = 0;
    virtual void FocusScreenList() = 0;
};

class TKVD2Page {
public:
    TKVD2Page(TKVD2Generation generation, TKVD2PageView& view) : FGeneration(generation), FView(view) {}

    TKVD2Generation Generation() const noexcept { return FGeneration; }
    void SetConfig(TRegConfig* config) noexcept { FConfig = config; }
    TRegConfig* Config() const noexcept { return FConfig; }
    // A configuration is held: the editing commands are open.
    bool Held() const noexcept { return FConfig && FConfig->Empty == 0; }

    std::vector<TKVD2DeviceRow> DeviceRows() const;
    std::vector<TKVD2ScreenRow> ScreenRows(int device) const;
    std::size_t DeviceCount() const;
    std::size_t ScreenCount(int device) const;

    void AddDevice(std::optional<int> focused);
    void EditDevice(int device);
    // rows: the selected rows in list order, or the focused one.
    void DeleteDevices(const std::vector<int>& rows);

    void AddScreen(int device, std::optional<int> focused);
    void CopyScreen(int device, int row);
    void EditScreen(int device, int row);
    void DeleteScreens(int device, const std::vector<int>& rows);
    // delta -1 moves the screen up, +1 down.
    void MoveScreen(int device, int row, int delta);

    // The page's check before a save or a write; false after the first
    // message that stops it.
    bool Validate();
    // Called before a check's message, so that the window shows the page.
    std::function<void()> OnValidateError;

private:
    template <class F>
    decltype(auto) WithModel(F&& f) const;
    // f on the device's model entry while a configuration is held.
    template <class F>
    void WithScreens(int device, F&& f);
    template <class Screens>
    bool ValidateDevice(const TKVD2Key& key, const Screens& screens);
    void ReportError() const {
        if (OnValidateError) OnValidateError();
    }

    TKVD2Generation FGeneration;
    TKVD2PageView& FView;
    TRegConfig* FConfig = nullptr;
};

}  // namespace Configurator
