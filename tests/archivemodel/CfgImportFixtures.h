#pragma once
// Configurations of synthetic recorders as their .cfg files give them back,
// and a fresh archive, for the tests of the import into the archive and of
// the channel descriptions.

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "ArchiveFixtures.h"
#include "archive/Archiveschema.h"
#include "archive/Database.h"
#include "model/Regconfig.h"
#include "support/ConfigBuilder.h"
#include "support/TempDir.h"

namespace archivemodeltest {

inline constexpr std::uint32_t Firmware1x = RegVersion(1, 10, 5, 0);
inline constexpr std::uint32_t Firmware2x = RegVersion(2, 1, 20, 0);
// Later firmware keeps totalisers in place of summators and counters.
inline constexpr std::uint32_t FirmwareTotalisers = RegVersion(2, 1, 140, 0);
inline constexpr std::uint32_t Serial = 4711;
// Counts the recorder's event records; not 0: the recorder has an event log.
inline constexpr std::uint32_t EventRecords = 500;

// A builder for a recorder of the firmware whose inputs may be switched off
// (signal descriptor 0 is the "off" type); the pages have as many slots as
// the firmware's page record holds.
inline testsupport::ConfigBuilder Recorder(std::uint32_t firmware) {
    testsupport::ConfigBuilder b(firmware);
    b.Device().Model(firmware < RegVersion(2, 0, 0, 0) ? 3 : 21).Signals({0, 1, 2, 3, 4, 6, 7});
    const bool line21 = firmware >= RegVersion(2, 1, 0, 0);
    b.Pages(2, firmware >= RegVersion(2, 1, 90, 0) ? 16 : line21 ? 12 : 4);
    return b;
}

// Every input on (position 1 of the signal list), the channels named, the
// identity set, then `edit`; then saved to a .cfg file and read back, so
// that the load flags and the device information are what a file gives.
inline std::unique_ptr<TRegConfig> ThroughFile(std::unique_ptr<TRegConfig> c,
                                               const std::function<void(TRegConfig&)>& edit = {}) {
    c->Info.FactoryNumber = Serial;
    c->Info.DeviceWord = EventRecords;
    c->DeviceDescription = "Котельная 2";
    for (std::size_t i = 0; i < c->AI.size(); ++i) {
        c->AI[i].Signal = 1;
        c->AI[i].Label = "T" + std::to_string(i + 1);
    }
    for (std::size_t i = 0; i < c->AO.size(); ++i) c->AO[i].Label = "Out" + std::to_string(i + 1);
    for (std::size_t i = 0; i < c->DI.size(); ++i) c->DI[i].Label = "Door" + std::to_string(i + 1);
    for (std::size_t i = 0; i < c->DO.size(); ++i) c->DO[i].Label = "Pump" + std::to_string(i + 1);
    for (std::size_t i = 0; i < c->SM.size(); ++i) {
        c->SM[i].Label = "Sum" + std::to_string(i + 1);
        c->SM[i].Units = "m3";
        c->SM[i].Digits = 3;
    }
    for (std::size_t i = 0; i < c->CT.size(); ++i) {
        c->CT[i].Label = "Cnt" + std::to_string(i + 1);
        c->CT[i].Units = "pcs";
        c->CT[i].Digits = 0;
    }
    for (std::size_t i = 0; i < c->TTL.size(); ++i) {
        c->TTL[i].Label = "Total" + std::to_string(i + 1);
        c->TTL[i].Units = "GJ";
        c->TTL[i].Digits = 2;
    }
    for (std::size_t i = 0; i < c->TMR.size(); ++i) c->TMR[i].Label = "Timer" + std::to_string(i + 1);
    // Slots exist once a page has been read, as many as the device has.
    for (auto& page : c->DisplayPages) page.Channels.resize(c->Info.TrendsPerPage);
    if (edit) edit(*c);
    testsupport::TempDir dir;
    const std::string file = dir.File("recorder.cfg");
    c->SaveToFile(file);
    auto back = std::make_unique<TRegConfig>();
    back->LoadFromFile(file);
    return back;
}

// The first mode position of discrete input n whose mode code is not 0.
inline std::uint8_t ActiveMode(const TRegConfig& c, std::size_t n) {
    const auto& codes = c.Info.DIChannels.at(n).ModeCodes;
    for (std::size_t k = 0; k < codes.size(); ++k)
        if (codes[k] != 0) return static_cast<std::uint8_t>(k);
    throw std::logic_error("the input offers no mode");
}

inline void SetSlot(TRegConfig& c, std::size_t page, std::size_t slot, std::uint8_t kind, std::uint32_t index,
                    std::uint8_t color, float low = 0, float high = 100) {
    auto& slots = c.DisplayPages.at(page).Channels;
    if (slots.size() < c.Info.TrendsPerPage) slots.resize(c.Info.TrendsPerPage);
    auto& s = slots.at(slot);
    s.Channel = {kind, index};
    s.Color = color;
    s.ScaleLow = low;
    s.ScaleHigh = high;
}

// An archive file made as a new one is, its connection open.
struct TFreshArchive {
    TFreshArchive() {
        Conn.SetProviderName("SQLite");
        Conn.SetDatabase(Dir.File("archive.vtq"));
        RegArchive::CreateDatabase(Conn);
    }
    std::string Rows(const std::string& sql) { return QueryText(Conn, sql); }
    std::int64_t Count(const std::string& table) {
        return std::stoll(QueryText(Conn, "SELECT count(*) FROM " + table));
    }

    testsupport::TempDir Dir;
    Db::TConnection Conn;
};

}  // namespace archivemodeltest
