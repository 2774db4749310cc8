#include "configurator/core/Kvd2pages.h"

#include <algorithm>
#include <iterator>

#include "base/Prompt.h"
#include "platform/Exception.h"
#include "platform/Format.h"

namespace Configurator {

namespace {

template <class... A>
std::string KVD2PageMessage(int id, const A&... args) {
    return rtl::Format(rtl::LoadStr(id), args...);
}

std::size_t ElementCount(const TKVD2v1Screen& screen) { return screen.Elements.size(); }
std::size_t ElementCount(const TKVD2v2Screen&) { return 0; }

std::string ScreenText(const TRegInfo& info, const TKVD2v1Screen& screen) { return screen.GetText(info); }
std::string ScreenText(const TRegInfo&, const TKVD2v2Screen& screen) { return screen.GetText(); }

bool IsRowOf(int row, std::size_t count) { return row >= 0 && static_cast<std::size_t>(row) < count; }

// The key of the list's row, none past its end.
template <class Map>
std::optional<TKVD2Key> KeyAtRow(const Map& devices, int row) {
    if (!IsRowOf(row, devices.size())) return std::nullopt;
    return std::next(devices.begin(), row)->first;
}

}  // namespace

template <class F>
decltype(auto) TKVD2Page::WithModel(F&& f) const {
    return FGeneration == TKVD2Generation::First ? f(FConfig->KVD2v1) : f(FConfig->KVD2v2);
}

std::vector<TKVD2DeviceRow> TKVD2Page::DeviceRows() const {
    std::vector<TKVD2DeviceRow> rows;
    if (!FConfig) return rows;
    WithModel([&](auto& model) {
        for (const auto& [key, device] : model.Devices)
            rows.push_back({KVD2RowData(key), rtl::Format("%u", key.Address),
                            FConfig->Info.GetListItemName(static_cast<int>(key.Interface))});
        return 0;
    });
    return rows;
}

std::vector<TKVD2ScreenRow> TKVD2Page::ScreenRows(int device) const {
    std::vector<TKVD2ScreenRow> rows;
    if (!FConfig) return rows;
    WithModel([&](auto& model) {
        const auto it = model.Devices.find(KVD2KeyOf(device));
        if (it == model.Devices.end()) return 0;
        unsigned n = 0;
        for (const auto& screen : it->second.Displays)
            rows.push_back({rtl::Format("%u", ++n), rtl::Format("%u", screen.DisplayTime),
                            ScreenText(FConfig->Info, screen)});
        return 0;
    });
    return rows;
}

std::size_t TKVD2Page::DeviceCount() const {
    return FConfig ? WithModel([](auto& model) { return model.Devices.size(); }) : 0;
}

std::size_t TKVD2Page::ScreenCount(int device) const {
    if (!FConfig) return 0;
    return WithModel([&](auto& model) -> std::size_t {
        const auto it = model.Devices.find(KVD2KeyOf(device));
        return it == model.Devices.end() ? 0 : it->second.Displays.size();
    });
}

// ---- Devices ----

void TKVD2Page::AddDevice(std::optional<int> focused) {
    if (!Held()) return;
    if (DeviceCount() >= TRegKVD2v1Config::MaxDevices) {
        Prompt().ShowError(KVD2PageMessage(1732, TRegKVD2v1Config::MaxDevices));
        return;
    }
    TKVD2Key key{1, 0};
    if (focused) {
        key = KVD2KeyOf(*focused);
        if (key.Address < TRegKVD2v2Config::MaxAddress) ++key.Address;
    }
    if (!FView.AskDevice(key)) return;
    const bool added = WithModel([&](auto& model) { return model.AddDevice(key) != nullptr; });
    if (!added)
        Prompt().ShowError(KVD2PageMessage(1730, key.Address,
                                           FConfig->Info.GetListItemName(static_cast<int>(key.Interface))));
    FView.ShowDevices(KVD2RowData(key));
}

void TKVD2Page::EditDevice(int device) {
    if (!Held()) return;
    const TKVD2Key old = KVD2KeyOf(device);
    TKVD2Key key = old;
    if (!FView.AskDevice(key) || key == old) return;
    const bool moved = WithModel([&](auto& model) {
        if (!model.HasDevice(old) || model.HasDevice(key)) return false;
        model.ChangeDeviceAddress(old, key);
        return true;
    });
    if (!moved)
        Prompt().ShowError(KVD2PageMessage(1730, key.Address,
                                           FConfig->Info.GetListItemName(static_cast<int>(key.Interface))));
    FView.ShowDevices(KVD2RowData(key));
}

void TKVD2Page::DeleteDevices(const std::vector<int>& rows) {
    if (!Held() || rows.empty()) return;
    const std::optional<TKVD2Key> focus = WithModel([&](auto& model) {
        std::vector<TKVD2Key> keys;
        for (const int row : rows)
            if (const auto key = KeyAtRow(model.Devices, row)) keys.push_back(*key);
        for (const TKVD2Key& key : keys) model.RemoveDevice(key);
        const int last = std::min<int>(rows.back(), static_cast<int>(model.Devices.size()) - 1);
        return KeyAtRow(model.Devices, last);
    });
    FView.ShowDevices(focus ? std::optional<int>(KVD2RowData(*focus)) : std::nullopt);
}

// ---- Screens ----

template <class F>
void TKVD2Page::WithScreens(int device, F&& f) {
    if (!Held()) return;
    WithModel([&](auto& model) {
        const auto it = model.Devices.find(KVD2KeyOf(device));
        if (it != model.Devices.end()) f(it->second);
        return 0;
    });
}

void TKVD2Page::AddScreen(int device, std::optional<int> focused) {
    WithScreens(device, [&](auto& item) {
        auto& screens = item.Displays;
        if (screens.size() >= TRegKVD2v1Config::MaxDisplays) {
            Prompt().ShowError(KVD2PageMessage(1733, TRegKVD2v1Config::MaxDisplays));
            return;
        }
        typename std::remove_reference_t<decltype(screens)>::value_type screen;
        std::size_t place = screens.size();
        if (focused && IsRowOf(*focused, screens.size())) {
            screen.DisplayTime = screens[*focused].DisplayTime;
            place = *focused + 1;
        }
        if (!FView.AskScreen(screen)) return;
        screens.insert(screens.begin() + static_cast<std::ptrdiff_t>(place), std::move(screen));
        FView.ShowScreens(static_cast<int>(place));
    });
}

void TKVD2Page::CopyScreen(int device, int row) {
    WithScreens(device, [&](auto& item) {
        auto& screens = item.Displays;
        if (!IsRowOf(row, screens.size())) return;
        // The screen limit is left to the check before saving.
        auto screen = screens[row];
        if (!FView.AskScreen(screen)) return;
        screens.insert(screens.begin() + row + 1, std::move(screen));
        FView.ShowScreens(row + 1);
    });
}

void TKVD2Page::EditScreen(int device, int row) {
    WithScreens(device, [&](auto& item) {
        if (!IsRowOf(row, item.Displays.size())) return;
        auto copy = item.Displays[row];
        if (!FView.AskScreen(copy)) return;
        item.Displays[row] = std::move(copy);
        FView.ShowScreens(row);
    });
}

void TKVD2Page::DeleteScreens(int device, const std::vector<int>& rows) {
    WithScreens(device, [&](auto& item) {
        // Each deletion moves the later rows up by one.
        int removed = 0, last = 0;
        for (const int row : rows) {
            const int at = row - removed;
            if (!IsRowOf(at, item.Displays.size())) continue;
            item.DeleteDisplay(static_cast<std::size_t>(at));
            last = at;
            ++removed;
        }
        const int count = static_cast<int>(item.Displays.size());
        FView.ShowScreens(count ? std::optional<int>(std::min(last, count - 1)) : std::nullopt);
    });
}

void TKVD2Page::MoveScreen(int device, int row, int delta) {
    WithScreens(device, [&](auto& item) {
        const int to = row + delta;
        if (!IsRowOf(row, item.Displays.size()) || !IsRowOf(to, item.Displays.size())) return;
        item.SwapDisplays(static_cast<std::size_t>(row), static_cast<std::size_t>(to));
        FView.ShowScreens(to);
    });
}

// ---- Check ----

bool TKVD2Page::Validate() {
    if (!FConfig) return true;
    const bool first = FGeneration == TKVD2Generation::First;
    if (!(FConfig->Info.Options >> (first ? 24 : 27) & 1u)) return true;
    try {
        return WithModel([&](auto& model) {
            if (model.Devices.size() > TRegKVD2v1Config::MaxDevices) {
                ReportError();
                FView.FocusDeviceList();
                Prompt().ShowError(KVD2PageMessage(1732, TRegKVD2v1Config::MaxDevices));
                return false;
            }
            for (const auto& [key, device] : model.Devices)
                if (!ValidateDevice(key, device.Displays)) return false;
            return model.Check();
        });
    } catch (const rtl::Exception& e) {
        ReportError();
        Prompt().ShowException(e);
        return false;
    }
}

template <class Screens>
bool TKVD2Page::ValidateDevice(const TKVD2Key& key, const Screens& screens) {
    const int data = KVD2RowData(key);
    if (FGeneration == TKVD2Generation::Second &&
        (key.Address < TRegKVD2v2Config::MinAddress || key.Address > TRegKVD2v2Config::MaxAddress)) {
        // Only a file or a device can hold such an address; the page has
        // no row to show for it.
        Prompt().ShowError(KVD2PageMessage(1731, TRegKVD2v2Config::MinAddress, TRegKVD2v2Config::MaxAddress));
        return false;
    }
    const auto showScreen = [&](std::size_t n) {
        ReportError();
        FView.FocusDevice(data);
        FView.FocusScreen(static_cast<int>(n));
        FView.FocusScreenList();
    };
    if (screens.size() > TRegKVD2v1Config::MaxDisplays) {
        ReportError();
        FView.FocusDeviceList();
        FView.FocusDevice(data);
        FView.FocusScreenList();
        Prompt().ShowError(KVD2PageMessage(1733, TRegKVD2v1Config::MaxDisplays));
        return false;
    }
    if (screens.size() < 2) return true;
    for (std::size_t n = 0; n < screens.size(); ++n) {
        if (ElementCount(screens[n]) > TRegKVD2v1Config::MaxElements) {
            showScreen(n);
            Prompt().ShowError(KVD2PageMessage(1735, TRegKVD2v1Config::MaxElements));
            return false;
        }
        if (screens[n].DisplayTime != 0) continue;
        if (Prompt().AdviseAbortRetryIgnore(KVD2PageMessage(1739, key.Address, unsigned(n + 1))) !=
            TPromptAdvice::Abort)
            return true;
        showScreen(n);
        return false;
    }
    return true;
}

}  // namespace Configurator
