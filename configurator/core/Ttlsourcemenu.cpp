/*
 * Builds the source menu of one totaliser and carries out the tag the user picks from it.
 * MakeTTLSourceMenu lists either source kinds or channels, depending on HasTTLSource, and appends
 * the copy and swap submenus. ApplyTTLSourceChoice makes the same HasTTLSource test when it reads
 * the tag back, so the two must change together. Dialogs are reached only through TTTLSourceAsker,
 * and the returned TTTLSourceChange tells the caller whether this totaliser's source or a copy or
 * swap was involved.
 */
#include "configurator/core/Ttlsourcemenu.h"

#include <algorithm>
#include <cmath>

#include "model/Regdescribetext.h"
#include "platform/Format.h"
#include "platform/StringList.h"
#include "platform/StringTable.h"

namespace Configurator {

namespace {

const rtl::StringTable TTLSourceMenuTexts({
    {130, "канал %s"},
    {131, "Копировать в канал %0:s|Копировать текущую конфигурацию в канал %0:s"},
    {132, "во все каналы"},
    {133, "Копировать во все каналы|Копировать текущую конфигурацию во все каналы"},
    {134, "выбрать каналы..."},
    {135, "Копировать в другие каналы|Копировать текущую конфигурацию в другие каналы"},
    {142, "канал %s"},
    {143, "Поменять конфигурацию с каналом %0:s|Поменять конфигурацию текущего канала с каналом %0:s"},
});

const char* const TTLSourceKindTexts[] = {"счетчик", "канал", "мат. выражение", "RS-485"};
const char* const TTLProtocolTexts[] = {"Modbus RTU"};
const char* const TTLValueTypeTexts[] = {"Kremix sum"};

std::string TTLName(const TRegConfig& config, unsigned i) { return ListText(static_cast<int>(i), config.Info.TotaliserNames); }

// Packs a reference the way AddTaggedMenuItem packs a leaf's tag, so the current channel can be
// found by comparing tags. No channel becomes 0, which ApplyChannel reads back as clearing the
// source.
std::int32_t ChannelTag(const TRegChannelRef& ref) {
    return ref.Kind == ckNone ? 0 : static_cast<std::int32_t>(unsigned(ref.Kind) << 16 | (ref.Index & 0xFFFFu));
}

void AddCopyAndSwap(const TRegConfig& config, TMenuItem& menu, unsigned ttl) {
    AddMenuSeparator(menu);
    // Copied out of the level, as a further append may move it.
    TMenuItem copy;
    copy.Caption = "копировать в";
    // The head shares the value -1 with the copy-to-all leaf inside it. They do not collide,
    // because a chooser returns the tag of a leaf and a head left without children is disabled
    // below.
    copy.Tag = TTLCopyMenuTag;
    TMenuItem swap;
    swap.Caption = "поменять с";
    swap.Tag = TTLSwapMenuTag;
    for (unsigned i = 0; i < config.TTL.size(); ++i) {
        // A totaliser is not offered as its own partner. With a single totaliser both submenus
        // therefore stay empty and are disabled.
        if (i == ttl) continue;
        const std::string name = TTLName(config, i);
        AddMenuItem(copy, rtl::Format(rtl::LoadStr(130), name), TTLCopyTag(i)).Hint = rtl::Format(rtl::LoadStr(131), name);
        AddMenuItem(swap, rtl::Format(rtl::LoadStr(142), name), TTLSwapTag(i)).Hint = rtl::Format(rtl::LoadStr(143), name);
    }
    copy.Enabled = !copy.Items.empty();
    swap.Enabled = !swap.Items.empty();
    if (copy.Enabled) {
        // The columns are those of the totalisers; the commands frame them.
        TMenuItem pick;
        pick.Caption = rtl::LoadStr(134);
        pick.Tag = TTLCopyPickTag;
        pick.Hint = rtl::LoadStr(135);
        TMenuItem line;
        line.Separator = true;
        // Inserted after the loop so that the column breaks already set on the totaliser items
        // stay with them: the 17th totaliser item still opens the second column, although it is
        // now the 19th row.
        copy.Items.insert(copy.Items.begin(), {pick, line});
        AddMenuSeparator(copy);
        AddMenuItem(copy, rtl::LoadStr(132), TTLCopyAllTag).Hint = rtl::LoadStr(133);
    }
    menu.Items.push_back(std::move(copy));
    AddMenuSeparator(menu);
    menu.Items.push_back(std::move(swap));
}

void AddSourceKinds(const TRegConfig& config, TMenuItem& menu, const TRegTTLConfig& t) {
    const TRegInfo& info = config.Info;
    for (int n = 0; n < info.TTLSourceNames.Count(); ++n) {
        // The low byte of the object stored beside each name is the source kind. It becomes the
        // item's tag, so the order of the names does not matter.
        const auto kind = static_cast<std::uint8_t>(info.TTLSourceNames.Objects(n) & 0xFF);
        TMenuItem& item = AddMenuItem(menu, info.TTLSourceNames[n], kind);
        if (kind == TTLSourceChannel) {
            // The stored channel index survives a switch to another source kind, so an input is
            // ticked only while the kind is channel as well.
            for (std::uint32_t i = 0; i < config.AI.size(); ++i)
                AddTaggedMenuItem(item, config.GetChannelFullNameOf(ckAI, i), ckAI, i).Checked =
                    t.SourceType == TTLSourceChannel && t.SourceChannel == i;
            // Without inputs this item has no children and would act as a leaf with tag 1, which
            // ApplyKind answers with None, so it is disabled.
            item.Enabled = !config.AI.empty();
        } else {
            item.Checked = t.SourceType == kind;
            if (kind == TTLSourceSerial) item.Enabled = info.SerialPortNames.Count() > 0;
        }
    }
}

// Tests bits 28 to 30 together. TTLCopyTag(5) is 0x40000005 and masks to 0x40000000, while the
// commands -1 and -2 have all three bits set and so match neither this test nor the swap one.
bool IsCopyTag(std::int32_t tag) { return (tag & 0x70000000) == 0x40000000; }
bool IsSwapTag(std::int32_t tag) { return (tag & 0x70000000) == 0x20000000; }

// Gives the totaliser's name with its label and, through settings, its description lines joined by
// "; ". Earlier content of settings is dropped.
std::string CopySourceLine(const TRegConfig& config, unsigned ttl, std::string& settings) {
    rtl::TStringList lines;
    DescribeTTL(config, ttl, lines);
    settings.clear();
    for (int i = 0; i < lines.Count(); ++i) settings += (i ? "; " : "") + lines[i];
    return NameWithComment(TTLName(config, ttl), config.TTL[ttl].Label);
}

TTTLSourceChange CopyToPicked(TRegConfig& config, unsigned ttl, TTTLSourceAsker& asker) {
    std::string settings;
    // The joining operators take settings by reference, so its text is read only after
    // CopySourceLine has filled it.
    const std::string source = CopySourceLine(config, ttl, settings) + " [" + settings + "]";
    std::vector<TTTLCopyCandidate> candidates;
    for (unsigned i = 0; i < config.TTL.size(); ++i) {
        if (i == ttl) continue;
        TTTLCopyCandidate c;
        c.Channel = CopySourceLine(config, i, c.Settings);
        c.Index = static_cast<int>(i);
        candidates.push_back(std::move(c));
    }
    const std::optional<std::vector<int>> picked = asker.PickCopyTargets(source, candidates);
    // A cancelled dialog and one with nothing ticked both leave the configuration alone.
    if (!picked || picked->empty()) return TTTLSourceChange::None;
    for (const int i : *picked)
        if (i >= 0 && static_cast<std::size_t>(i) < config.TTL.size()) config.CopyTTL(ttl, static_cast<std::size_t>(i));
    return TTTLSourceChange::Others;
}

// Reads a tag from the source kind menu. Input leaves carry ckAI above bit 16, while the other
// kinds are bare numbers, so the input test comes first. Rejected tags return before anything is
// written.
TTTLSourceChange ApplyKind(TRegConfig& config, unsigned ttl, std::int32_t tag, TTTLSourceAsker& asker) {
    TRegTTLConfig& t = config.TTL[ttl];
    if ((tag >> 16) == ckAI) {
        const auto input = static_cast<std::uint32_t>(TagToIndex(tag));
        if (input >= config.AI.size()) return TTTLSourceChange::None;
        t.SourceType = TTLSourceChannel;
        t.SetSourceChannelRaw({ckAI, input});
        return TTTLSourceChange::Own;
    }
    if (tag == TTLSourceCounter || tag == TTLSourceExpression) {
        t.SourceType = static_cast<std::uint8_t>(tag);
        return TTTLSourceChange::Own;
    }
    if (tag != TTLSourceSerial) return TTTLSourceChange::None;
    // The dialog works on a copy, and the kind is set only after OK, so cancelling keeps both the
    // old source and the old connection.
    TTTLConnection connection = ConnectionOf(t);
    if (!asker.EditConnection(config, connection)) return TTTLSourceChange::None;
    t.SourceType = TTLSourceSerial;
    SetConnection(t, connection);
    return TTTLSourceChange::Own;
}

// Reads a tag from the channel picker. Choosing an input also takes over its label, and its units
// if the input is on; clearing the source does not touch either here.
TTTLSourceChange ApplyChannel(TRegConfig& config, unsigned ttl, std::int32_t tag) {
    TRegTTLConfig& t = config.TTL[ttl];
    const auto kind = static_cast<std::uint8_t>(tag >> 16);
    const auto index = static_cast<std::uint32_t>(TagToIndex(tag));
    // Tested ahead of the kind check, which would turn away a tag without a channel kind.
    if (tag == 0) {
        t.SetSourceChannel({});
        return TTTLSourceChange::Own;
    }
    if (kind != ckAI || index >= config.AI.size()) return TTTLSourceChange::None;
    t.SetSourceChannel({ckAI, index});
    t.Label = config.AI[index].Label;
    if (config.AI[index].IsOn()) t.Units = config.GetAIUnitsOf(index);
    return TTTLSourceChange::Own;
}

}  // namespace

TTTLConnection ConnectionOf(const TRegTTLConfig& ttl) {
    // The values are matched by position, so their order must follow the fields of TTTLConnection.
    // Several share a type, and a mix-up would compile.
    return {ttl.MbInterface, ttl.MbProtocol, ttl.MbAddress, ttl.MbRegisterType, ttl.MbRegister, ttl.MbValueType};
}

void SetConnection(TRegTTLConfig& ttl, const TTTLConnection& c) {
    ttl.MbInterface = c.Interface;
    ttl.MbProtocol = c.Protocol;
    ttl.MbAddress = c.Address;
    ttl.MbRegisterType = c.RegisterType;
    ttl.MbRegister = c.Register;
    ttl.MbValueType = c.ValueType;
}

// Devices without source kinds show the channel itself. With source kinds, a channel source shows
// the channel's name, or just the word for the kind when the device has no analog inputs. An index
// past the last totaliser throws from at().
std::string TTLSourceText(const TRegConfig& config, unsigned ttl) {
    const TRegTTLConfig& t = config.TTL.at(ttl);
    if (!config.Info.HasTTLSource()) return config.GetChannelFullName(t.GetSourceChannel());
    if (t.SourceType == TTLSourceChannel && !config.AI.empty())
        return config.GetChannelFullName(t.GetSourceChannelRaw());
    return EnumText(t.SourceType, TTLSourceKindTexts, static_cast<int>(std::size(TTLSourceKindTexts)));
}

std::string TTLConnectionText(const TRegTTLConfig& t) {
    // Interface and address are stored from 0 and shown from 1: interface 0 with address 5 reads
    // "инт №1" and "@6". The register number is shown as stored.
    std::string text = rtl::Format("инт №%u; %s", unsigned(t.MbInterface) + 1,
                                   EnumText(t.MbProtocol, TTLProtocolTexts, 1));
    if (t.MbProtocol == 0)
        text += rtl::Format("; @%u; %s #%u: \"%s\"", t.MbAddress + 1,
                            EnumText(static_cast<int>(t.MbRegisterType), AnalogRegisterTypeTexts, 2),
                            unsigned(t.MbRegister), EnumText(t.MbValueType, TTLValueTypeTexts, 1));
    return text;
}

TMenuItem MakeTTLSourceMenu(const TRegConfig& config, unsigned ttl) {
    TMenuItem menu;
    const TRegTTLConfig& t = config.TTL.at(ttl);
    if (config.Info.HasTTLSource()) {
        AddSourceKinds(config, menu, t);
    } else {
        BuildChannelMenu(config, menu, 1u << ckNone | 1u << ckAI);
        // The empty last argument is the channel to exclude; a totaliser edits no channel, so
        // nothing is disabled on that account.
        UpdateChannelMenu(config, menu, ChannelTag(t.GetSourceChannel()), {});
    }
    AddCopyAndSwap(config, menu, ttl);
    return menu;
}

// Sorts the tag by range: copy and swap leaves first, then the two negative commands, and what
// remains goes to the source handlers. An index outside the list changes nothing, unlike
// MakeTTLSourceMenu, which throws.
TTTLSourceChange ApplyTTLSourceChoice(TRegConfig& config, unsigned ttl, std::int32_t tag, TTTLSourceAsker& asker) {
    if (ttl >= config.TTL.size()) return TTTLSourceChange::None;
    if (IsCopyTag(tag) || IsSwapTag(tag)) {
        const unsigned other = static_cast<unsigned>(TagToIndex(tag));
        if (other >= config.TTL.size() || other == ttl) return TTTLSourceChange::None;
        if (IsCopyTag(tag))
            config.CopyTTL(ttl, other);
        else
            config.SwapTTL(ttl, other);
        return TTTLSourceChange::Others;
    }
    if (tag == TTLCopyAllTag) {
        for (unsigned i = 0; i < config.TTL.size(); ++i) config.CopyTTL(ttl, i);
        return TTTLSourceChange::Others;
    }
    if (tag == TTLCopyPickTag) return CopyToPicked(config, ttl, asker);
    // Zero must pass: it means the counter where source kinds exist and no channel where they do
    // not.
    if (tag < 0) return TTTLSourceChange::None;
    return config.Info.HasTTLSource() ? ApplyKind(config, ttl, tag, asker) : ApplyChannel(config, ttl, tag);
}

std::optional<std::string> CheckTTLConnectionNumber(double value, int min, int max) {
    // The fraction is dropped before comparing, so for 1 to 247 the value 247.9 passes as 247 and
    // 0.9 is refused as 0. NaN and infinities are refused.
    const double whole = std::trunc(value);
    if (!std::isnan(value) && whole >= min && whole <= max) return std::nullopt;
    return rtl::Format("Указано некорректное значение.\nВведите число в диапазоне от %d до %d", min, max);
}

}  // namespace Configurator
