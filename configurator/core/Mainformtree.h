#pragma once
// The section tree of the configurator's main window: node keys, which
// sections a device has and in which order they stand, the selection that
// replaces one a new configuration no longer has, and which frame call
// stores a section's pending input.

#include <cstdint>
#include <string>
#include <vector>

class TRegConfig;
class TRegInfo;

namespace Configurator {

// Section kinds as the tree's node keys carry them.
enum TSectionKind : std::uint16_t {
    skNone = 0,
    skRecorder = 1,
    skChannels = 2,
    skAI = 3,
    skAO = 4,
    skDI = 5,
    skDO = 6,
    skIP = 7,
    skFunctions = 8,
    skSM = 9,
    skCT = 10,
    skTTL = 11,
    skTMR = 12,
    skSchedule = 13,
    skTags = 14,
    skCP = 15,
    skKVD2 = 16,
    skKVD2v2 = 17,
    skCtl = 18,
    skKSX = 19,
    skUserTables = 20,
    skDisplay = 21,
    skDisplayPage = 22,
    skTablo = 23,
    skGeneral = 24,
    skEvents = 25,
};
inline constexpr unsigned SectionKindCount = 26;

// Low 16 bits the kind, high 16 bits the index (the display page for
// kind 22, else 0).
struct TNodeKey {
    std::uint16_t Kind = skNone;
    std::uint16_t Index = 0;

    constexpr std::uint32_t Packed() const noexcept { return Kind | (std::uint32_t(Index) << 16); }
    static constexpr TNodeKey FromPacked(std::uint32_t v) noexcept {
        return {static_cast<std::uint16_t>(v & 0xFFFF), static_cast<std::uint16_t>(v >> 16)};
    }
    friend constexpr bool operator==(TNodeKey a, TNodeKey b) noexcept { return a.Packed() == b.Packed(); }
};

struct TSectionNode {
    TNodeKey Key;
    std::string Caption;
    bool Root = false;  // else a child of the nearest root before it
};

inline constexpr const char* NotLoadedCaption = "конфигурация не загружена";

// The tree in depth-first order: "конфигурация не загружена" alone for an
// empty configuration, else every root with the sections the device has.
std::vector<TSectionNode> BuildSectionNodes(const TRegConfig& config);

// The key to select after a rebuild: `wanted` when the tree has it, else
// the first of analog inputs, analog outputs, discrete inputs and the first
// display page that it has, else the recorder node.
TNodeKey RestoreSelectionKey(const std::vector<TSectionNode>& nodes, TNodeKey wanted);

// What makes a section's frame store its pending input.
enum class TCommitCall {
    Nothing,  // no frame, or nothing to store
    EndEdit,  // ends cell editing; cannot refuse
    Apply,    // stores the controls; may refuse
};
TCommitCall CommitCallOf(TSectionKind kind, const TRegInfo& info);

// Help topic of a section's page; 0 when it has none.
int SectionHelpContext(TSectionKind kind);
// The program page's and its editor's page of the help.
inline constexpr int KsxHelpContext = 177;
inline constexpr int MainFormHelpContext = 176;

// Frame kinds in the order the window binds them to a new configuration,
// and in the order it ends their editing before another section shows
// (the script frame's refresh last, after these).
extern const std::vector<TSectionKind> SetConfigOrder;
extern const std::vector<TSectionKind> EndEditOrder;

// Kinds whose frame is repainted when its page shows.
bool RepaintsOnShow(TSectionKind kind);
// Kinds that have a frame at all (kind 22's one frame shows every page).
bool HasFrame(TSectionKind kind);

}  // namespace Configurator
