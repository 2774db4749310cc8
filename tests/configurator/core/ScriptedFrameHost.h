#pragma once
// A channel frame's window services under a test's script: each menu is
// answered by a caption path (or closed), dialogs by the answers queued,
// and everything asked is recorded.

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "configurator/core/Aooutputforms.h"
#include "configurator/core/Channelframes.h"

namespace frametest {

using namespace Configurator;

// The leaf reached by the captions, one per level.
inline const TMenuItem* FindLeaf(const TMenuItem& menu, const std::vector<std::string>& path) {
    const TMenuItem* level = &menu;
    for (const std::string& caption : path) {
        const TMenuItem* next = nullptr;
        for (const TMenuItem& item : level->Items)
            if (!item.Separator && item.Caption == caption) next = &item;
        if (!next) return nullptr;
        level = next;
    }
    return level;
}

// Captions of a level, separators as "-".
inline std::vector<std::string> Captions(const TMenuItem& level) {
    std::vector<std::string> r;
    for (const TMenuItem& item : level.Items) r.push_back(item.Separator ? "-" : item.Caption);
    return r;
}

struct TDISignalCall {
    unsigned Channel;
    int SignalPos;
    std::uint8_t Protocol, EthProtocol;
};

class TScriptedFrameHost final : public TChannelFrameHost {
public:
    // Captions of the leaf to choose in the next menu; an empty path closes it.
    std::deque<std::vector<std::string>> MenuAnswers;
    std::vector<TMenuItem> Menus;
    std::vector<int> Repainted;
    // Dialog answers, OK when true; a missing answer is Cancel.
    std::deque<bool> DialogAnswers;
    std::function<void(unsigned, TAOSignalChoice&)> OnAOSignal;
    std::vector<TAOSignalChoice> AOSignalCalls;
    std::vector<TDISignalCall> DISignalCalls;
    std::vector<unsigned> DOSignalCalls, DOExternalCalls;
    std::vector<int> RepaintedCols;
    std::vector<int> CopyChoice;
    std::vector<TCopyRow> CopyRows;
    std::string CopySource;

    std::optional<std::int32_t> ChooseMenu(const TMenuItem& menu) override {
        Menus.push_back(menu);
        if (MenuAnswers.empty()) return std::nullopt;
        const auto path = MenuAnswers.front();
        MenuAnswers.pop_front();
        const TMenuItem* leaf = path.empty() ? nullptr : FindLeaf(menu, path);
        if (!leaf || !leaf->Enabled || !leaf->Items.empty()) return std::nullopt;
        return leaf->Tag;
    }
    void RepaintRow(int row) override { Repainted.push_back(row); }
    std::optional<std::vector<int>> ChooseCopyTargets(const std::string& source,
                                                      const std::vector<TCopyRow>& rows) override {
        CopySource = source;
        CopyRows = rows;
        if (!Answer()) return std::nullopt;
        return CopyChoice;
    }
    bool EditExpression(int, const std::string&, std::string&) override { return Answer(); }
    bool EditAOSignal(unsigned channel, TAOSignalChoice& choice) override {
        AOSignalCalls.push_back(choice);
        if (OnAOSignal) OnAOSignal(channel, choice);
        return Answer();
    }
    bool EditAOExternalTarget(unsigned) override { return Answer(); }
    bool EditDISignal(unsigned channel, int signalPos, std::uint8_t protocol, std::uint8_t eth) override {
        DISignalCalls.push_back({channel, signalPos, protocol, eth});
        return Answer();
    }
    bool EditDOSignal(unsigned channel) override {
        DOSignalCalls.push_back(channel);
        return Answer();
    }
    bool EditDOExternalTarget(unsigned channel) override {
        DOExternalCalls.push_back(channel);
        return Answer();
    }
    void RepaintCol(int col) override { RepaintedCols.push_back(col); }

private:
    bool Answer() {
        if (DialogAnswers.empty()) return false;
        const bool ok = DialogAnswers.front();
        DialogAnswers.pop_front();
        return ok;
    }
};

// A check's focus that records where it was sent.
struct TRecordingFocus final : TEditorFocus {
    int Col = -1, Row = -1;
    void FocusCell(int col, int row) override { Col = col, Row = row; }
    std::u16string EditorText() override { return {}; }
    void SelectEditorText(int, int) override {}
};

}  // namespace frametest
