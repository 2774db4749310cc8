#pragma once
// Decoded samples of one channel of one tape (one `data` row of the
// archive): the sample codes, the value states every reader of archive
// values uses, the mapping of an archive time to a sample and the texts
// of samples.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "archivemodel/Archivetime.h"

namespace RegArchive {

class TExportCtx;

enum TValueStateKind : std::uint32_t {
    vsNoData = 0,       // no piece covers the time; set by the caller before asking
    vsBreak = 1,        // analog code 0xFFFF
    vsPosOverload = 2,  // analog code 0xFFFE
    vsNegOverload = 3,  // analog code 0
    vsValue = 4,        // analog codes 1 to 0xFFFD
    vsOff = 5,          // discrete bit 0
    vsOn = 6,           // discrete bit 1
};

// Only vsValue writes Precision and Value; the other states leave them.
struct ValueState {
    std::uint32_t State = vsNoData;
    std::int32_t Precision = 0;  // decimals of the value
    double Value = 0;
};

// Analog sample codes.
inline constexpr std::uint16_t CodeNegOverload = 0;
inline constexpr std::uint16_t CodeMin = 1;          // VMin
inline constexpr std::uint16_t CodeMax = 0xFFFD;     // VMax
inline constexpr std::uint16_t CodePosOverload = 0xFFFE;
inline constexpr std::uint16_t CodeBreak = 0xFFFF;
inline constexpr double CodeSteps = 65532.0;  // CodeMax - CodeMin

// An allocator whose new elements keep whatever the memory held: a
// decoder writes every sample at once, and filling them first would cost
// as much again as decoding.
template <class T>
struct TUnfilledAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = TUnfilledAllocator<U>;
    };
    TUnfilledAllocator() = default;
    template <class U>
    TUnfilledAllocator(const TUnfilledAllocator<U>&) noexcept {}
    template <class U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... A>
    void construct(U* p, A&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<A>(args)...);
    }
};

using TSampleCodes = std::vector<std::uint16_t, TUnfilledAllocator<std::uint16_t>>;

// Abstract; pieces live in shared pointers (cache slots, channel items,
// cursors). All fields are 0 on construction.
class TRegChannelData {
public:
    std::int64_t DataId = 0;    // the `data` row; its low 32 bits are the cache key
    std::int64_t ChinfoId = 0;
    std::int32_t ViewIndex = 0;
    std::int32_t ChType = 0;
    std::int32_t ChIndex = 0;
    std::uint8_t SubType = 0;
    std::int32_t SubIndex = 0;
    std::uint32_t TapeId = 0;
    std::uint32_t Gmc = 0;      // ticks of the tape, spread evenly from TStart to TStop
    ArchiveTime TStart;
    ArchiveTime TStop;
    double StartTime = 0;       // by Prepare
    double StopTime = 0;
    double TickTime = 0;
    bool Loaded = false;        // the samples are in place
    std::int64_t SpanMs = 0;    // by Prepare
    std::int64_t SpanTenths = 0;
    std::uint32_t Mcnt = 0;     // ticks per stored sample

    virtual ~TRegChannelData() = default;

    // The state of sample i (in range: see SampleIndex); always true.
    virtual bool GetState(std::size_t i, ValueState& state) const = 0;
    // The text of sample i appended to out: a table's cell is formed in
    // its row.
    virtual void AppendSampleText(const TExportCtx& texts, std::size_t i, std::string& out) const = 0;
    std::string SampleText(const TExportCtx& texts, std::size_t i) const;
    // Date-times and spans from the fields; raises rtl::EConvertError for
    // an invalid stamp. True.
    virtual bool Prepare();
    // Frees the samples; the fields stay.
    virtual void Clear();
    // Storage for n bytes of the decoded stream, new bytes 0; its address.
    virtual void* SetByteSize(std::size_t n) = 0;
    // The same for a caller that writes all n bytes: they need not be 0.
    virtual void* SetByteSizeUnfilled(std::size_t n) { return SetByteSize(n); }
    virtual std::uint64_t ByteSize() const = 0;
    // Decoded samples.
    virtual std::size_t SampleCount() const = 0;

    // The sample of an archive time, or -1 when no decoded sample answers.
    std::int64_t SampleIndex(ArchiveTime t) const;
    // False, the record untouched, when no sample answers.
    bool StateAt(ArchiveTime t, ValueState& state) const;
    // NoDataStr when no sample answers.
    std::string TextAt(const TExportCtx& texts, ArchiveTime t) const;
    void AppendTextAt(const TExportCtx& texts, ArchiveTime t, std::string& out) const;
};

class TRegAnChannelData final : public TRegChannelData {
public:
    double Value0 = 0;
    double Value100 = 0;
    double VMin = 0;  // value of code 1
    double VMax = 0;  // value of code 0xFFFD
    double Step = 0;  // (VMax - VMin) / 65532, by Prepare
    std::int32_t VFmt = 0;
    TSampleCodes Codes;

    bool GetState(std::size_t i, ValueState& state) const override;
    // Overloads as their texts, or as VMin / VMax when OverloadAsString is off.
    void AppendSampleText(const TExportCtx& texts, std::size_t i, std::string& out) const override;
    bool Prepare() override;
    void Clear() override;
    // An odd n raises rtl::Exception with an empty message.
    void* SetByteSize(std::size_t n) override;
    void* SetByteSizeUnfilled(std::size_t n) override;
    std::uint64_t ByteSize() const override { return 2 * std::uint64_t{Codes.size()}; }
    std::size_t SampleCount() const override { return Codes.size(); }

    double CodeValue(std::uint16_t code) const { return (code - 1) * Step + VMin; }
    // Single precision, fixed, 7 digits, VFmt decimals.
    std::string ValueText(double v) const;
    void AppendValueText(double v, std::string& out) const;
};

class TRegDnChannelData final : public TRegChannelData {
public:
    // Sample i is bit i % 32 of word i / 32.
    std::vector<std::uint32_t> Words;

    bool GetState(std::size_t i, ValueState& state) const override;
    void AppendSampleText(const TExportCtx& texts, std::size_t i, std::string& out) const override;
    void Clear() override;
    void* SetByteSize(std::size_t n) override;
    std::uint64_t ByteSize() const override { return 4 * std::uint64_t{Words.size()}; }
    std::size_t SampleCount() const override { return 32 * Words.size(); }

    bool Bit(std::size_t i) const { return (Words[i / 32] >> (i % 32) & 1u) != 0; }
};

using TRegChannelDataPtr = std::shared_ptr<TRegChannelData>;

}  // namespace RegArchive
