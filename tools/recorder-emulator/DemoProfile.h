#pragma once
// The demo recorder: a recorder of the newest line holding a few days of
// whole tapes, an event log, totaliser reports and tags, all of them in
// layouts the loader reads to the end.

#include <cstdint>
#include <cstddef>
#include <memory>
#include <string>

#include "tools/recorder-emulator/ArchiveFunctions.h"
#include "tools/recorder-emulator/RecorderFunctions.h"
#include "tools/recorder-emulator/RecorderProfile.h"

class TRegConfig;

namespace emulator {

inline constexpr const char* DemoProfileName = "demo";

// A recorder with two analog inputs, a discrete input and a discrete
// output, every channel recorded on each tick: what the forged tapes hold.
std::unique_ptr<TRegConfig> WholeTapeConfig(std::uint32_t firmware);

// Tape `index` of a series started each day at noon from 1 May 2024
// (`perDay` a day, an hour apart): id 0x1A00 + index, gmc 10 + index, a
// whole tape of `samples` ticks of `config`.
EmulatedTape WholeTape(const TRegConfig& config, std::uint32_t firmware, std::uint32_t serial, unsigned index,
                       std::uint32_t samples, unsigned perDay = 1);

// Whether PutReadableTapes gives whole tapes for the firmware: the forges
// lay out the configuration blocks of the 1.5 line and of the lines from
// 1.9 on.
bool ServesWholeTapes(std::uint32_t firmware);

// Replaces the profile's tapes with `tapes` the loader reads in that
// firmware line, one a day at noon from 1 May 2024 (id 0x1A00 + i, 40 +
// 10 i ticks, gmc 10 + i, below 1.9 the ticks): whole tapes where
// ServesWholeTapes, else `filler` bytes and more (the old lines without a
// forge of their channel block: enough for the native folder).
void PutReadableTapes(RecorderProfile& profile, unsigned tapes, std::size_t filler = 1500);

// A firmware line's profile as the program serves it: readable tapes and
// the configuration its device information describes, at its defaults.
RecorderProfile MakeServedProfile(const std::string& name);

// The demo recorder; a factory number other than 0 replaces its own, in
// its records, tapes, event log, reports and tags alike. Its configuration
// sets the channels its tapes record as they record them.
RecorderProfile MakeDemoProfile(std::uint32_t factoryNumber = 0);

// The records a profile cannot carry: the tag field records. Call after
// InstallRecorderProfile with the store it returned.
void InstallDemoRecords(RecorderStore& store);

// The device kind "demo" (ARG its factory number): the demo recorder with
// the records a profile cannot carry.
void InstallDemoKind(Device& device, const std::string& arg, std::size_t maxReplyPdu);

}  // namespace emulator
