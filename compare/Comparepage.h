#pragma once
// One comparison page in the making: the page text, the counters of the
// result block and the rows that feed them. Every comparison gets its own
// object, so two comparisons never share counts and a comparison that
// failed halfway leaves nothing behind.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "compare/Comparerows.h"
#include "model/Regjobs.h"

class TRegConfig;

class TConfigComparison {
public:
    explicit TConfigComparison(std::string& html) : Html(html) {}
    TConfigComparison(const TConfigComparison&) = delete;
    TConfigComparison& operator=(const TConfigComparison&) = delete;

    // Builds a row with the arguments of a TDRowItem constructor, counts it
    // and appends it to the group.
    template <class... Args>
    TDRowItem& AddRow(TDRowItemGroup& group, Args&&... args) {
        auto row = std::make_unique<TDRowItem>(std::forward<Args>(args)...);
        Count(*row);
        return group.Add(std::move(row));
    }
    // The usual row: plain texts, compared exactly when both sides have the
    // parameter.
    TDRowItem& AddValueRow(TDRowItemGroup& group, std::string caption, bool hasLeft,
                           const std::string& leftText, bool hasRight, const std::string& rightText);

    std::string& Html;
    int DiffCount = 0;
    int LeftOnlyCount = 0;
    int RightOnlyCount = 0;
    bool ModelsMatch = false;

private:
    void Count(const TDRowItem& row);
};

// ---- The page around the rows ----

// The head with its style sheet, the title and the link to the result; one
// line without breaks inside.
extern const std::string_view ComparePageFrameText;

// Appends the text and the page's line break.
void WriteHtmlLine(std::string& html, std::string_view text);
// Opens a table row and renders a finished section group at level 0.
void RenderTopLevel(const TDRowItemBase& item, std::string& html);
void WriteCompareTableHead(std::string& html);
// bothLoaded: both configurations have their channel part.
void WriteCompareResult(const TConfigComparison& comparison, bool bothLoaded);

// ---- Shared rows ----

// One row per action of an event ("Действие №1" ...); a side without its
// list (nullptr) has no actions.
void CompareActionsToHtml(TConfigComparison& comparison, TDRowItemGroup& group, const TRegConfig& config1,
                          const TRegJob* actions1, const TRegConfig& config2, const TRegJob* actions2,
                          unsigned count);

