#pragma once
// Remote indicators, mnemonic schemes, program image, user tables and
// the schedule.

#include <utility>

#include "model/Regsection_ai.h"
#include "model/Regsection_common.h"
#include "platform/DateTime.h"
#include "platform/SharedBytes.h"
#include "platform/StringTable.h"

namespace rtl {
class TStream;
}

// Texts of the indicator checks.
inline const rtl::StringTable RegProgramTexts{{
    {1731, "Некорректное значение адреса табло в сети Modbus. Введите значение от %u до %u."},
    {1732, "Количество табло в конфигурации ограничено %u шт."},
    {1733, "Количество экранов в одном табло ограничено %u шт."},
    {1734, "Некорректное значение времени отображения экрана. Введите значение от %u до %u."},
    {1735, "Количество элементов в одном экране табло ограничено %u шт."},
    {1737, "Строка содержит недопустимые символы"},
    {1738, "Превышен максимальный размер конфигурации табло (%u из %u)"},
}};

// Little-endian byte access on streams shared by the sections of this
// group; short reads raise the stream's read error.
namespace RegProgramsIO {
std::uint8_t ReadU8(rtl::TStream& stream);
std::uint16_t ReadU16(rtl::TStream& stream);
std::uint32_t ReadU32(rtl::TStream& stream);
void WriteU8(rtl::TStream& stream, std::uint8_t value);
void WriteU16(rtl::TStream& stream, std::uint16_t value);
void WriteU32(rtl::TStream& stream, std::uint32_t value);
}  // namespace RegProgramsIO

// ---- Remote indicators ----

struct TRegKVD2DeviceAddress {
    std::uint32_t Address = 0;
    std::uint32_t Interface = 0;

    friend bool operator==(const TRegKVD2DeviceAddress&, const TRegKVD2DeviceAddress&) = default;
};

struct TRegKVD2DeviceAddressComparator {
    bool operator()(const TRegKVD2DeviceAddress& a, const TRegKVD2DeviceAddress& b) const noexcept {
        if (a.Address != b.Address) return a.Address < b.Address;
        return a.Interface < b.Interface;
    }
};

// Length byte and code page 1251 bytes. A text longer than its length byte
// can hold is refused with EMervaneInvalid 12519 before anything is written.
void WriteKVD2Text(rtl::TStream& stream, const std::string& text);
void ReadKVD2Text(rtl::TStream& stream, std::string& text);
std::size_t KVD2TextSize(const std::string& text) noexcept;
void WriteKVD2Byte(rtl::TStream& stream, std::uint8_t value);
// 1 to 4; anything else EMervaneInvalid 12516.
int ReadKVD2ElementType(rtl::TStream& stream);
// Every byte 32 or above.
bool IsPrintableAnsi(const std::string& text) noexcept;
// The UTF-8 text as code page 1251, then IsPrintableAnsi; characters the
// code page lacks become '?' and pass.
bool IsPrintableText(const std::string& text);

class TRegKVD2v1Config {
public:
    using TDeviceAddress = TRegKVD2DeviceAddress;
    using DeviceAddressComparator = TRegKVD2DeviceAddressComparator;

    static constexpr std::size_t RecordSize = 250;
    static constexpr std::size_t AreaSize = 246;
    static constexpr unsigned MaxDevices = 16;
    static constexpr unsigned MaxDisplays = 16;
    static constexpr unsigned MaxElements = 8;
    static constexpr unsigned MaxDisplayTime = 255;

    class TRegKVD2ConfigElementBase {
    public:
        std::int32_t Type;

        virtual void WriteBody(rtl::TStream& stream) const = 0;
        virtual std::size_t BodySize() const = 0;
        virtual ~TRegKVD2ConfigElementBase() = default;
        virtual std::unique_ptr<TRegKVD2ConfigElementBase> Clone() const = 0;
        virtual void ReadBody(rtl::TStream& stream) = 0;
        void Write(rtl::TStream& stream) const;
        virtual bool IsEqual(const TRegKVD2ConfigElementBase& other) const = 0;
        // UTF-8 texts.
        virtual std::string ValueText(const TRegInfo& info) const = 0;
        virtual std::string Describe(const TRegInfo& info) const = 0;

        std::string GetTypeName() const;

    protected:
        explicit TRegKVD2ConfigElementBase(std::int32_t type) : Type(type) {}
        TRegKVD2ConfigElementBase(const TRegKVD2ConfigElementBase&) = default;
        TRegKVD2ConfigElementBase& operator=(const TRegKVD2ConfigElementBase&) = default;
    };

    class TRegKVD2ConfigElementText : public TRegKVD2ConfigElementBase {
    public:
        std::string Text;  // code page 1251

        TRegKVD2ConfigElementText() : TRegKVD2ConfigElementBase(1) {}
        void WriteBody(rtl::TStream& stream) const override;
        std::size_t BodySize() const override;
        std::unique_ptr<TRegKVD2ConfigElementBase> Clone() const override;
        void ReadBody(rtl::TStream& stream) override;
        bool IsEqual(const TRegKVD2ConfigElementBase& other) const override;
        std::string ValueText(const TRegInfo& info) const override;
        std::string Describe(const TRegInfo& info) const override;
    };

    class TRegKVD2ConfigElementAnalog : public TRegKVD2ConfigElementBase {
    public:
        TRegChannelRef Channel{ckAI, 0};
        std::uint32_t Digits = 3;
        std::uint32_t Decimals = 1;
        std::string OverloadText;  // code page 1251, as all texts here
        std::string BreakText;

        TRegKVD2ConfigElementAnalog() : TRegKVD2ConfigElementBase(2) {}
        void WriteBody(rtl::TStream& stream) const override;
        std::size_t BodySize() const override;
        std::unique_ptr<TRegKVD2ConfigElementBase> Clone() const override;
        void ReadBody(rtl::TStream& stream) override;
        bool IsEqual(const TRegKVD2ConfigElementBase& other) const override;
        std::string ValueText(const TRegInfo& info) const override;
        std::string Describe(const TRegInfo& info) const override;
        // UTF-8.
        std::string GetOverloadText() const;
        std::string GetBreakText() const;
    };

    class TRegKVD2ConfigElementDiscrete : public TRegKVD2ConfigElementBase {
    public:
        TRegChannelRef Channel{ckDI, 0};
        std::string OpenText;
        std::string ClosedText;
        std::string BreakText;
        std::string ShortText;

        TRegKVD2ConfigElementDiscrete() : TRegKVD2ConfigElementBase(3) {}
        void WriteBody(rtl::TStream& stream) const override;
        std::size_t BodySize() const override;
        std::unique_ptr<TRegKVD2ConfigElementBase> Clone() const override;
        void ReadBody(rtl::TStream& stream) override;
        bool IsEqual(const TRegKVD2ConfigElementBase& other) const override;
        std::string ValueText(const TRegInfo& info) const override;
        std::string Describe(const TRegInfo& info) const override;
        std::string GetOpenText() const;
        std::string GetClosedText() const;
        std::string GetBreakText() const;
        std::string GetShortText() const;
    };

    class TRegKVD2v1DisplayItem {
    public:
        std::uint32_t DisplayTime = 0;
        std::vector<std::unique_ptr<TRegKVD2ConfigElementBase>> Elements;

        TRegKVD2v1DisplayItem() = default;
        // Copies hold clones of the elements.
        TRegKVD2v1DisplayItem(const TRegKVD2v1DisplayItem& other);
        TRegKVD2v1DisplayItem& operator=(const TRegKVD2v1DisplayItem& other);
        TRegKVD2v1DisplayItem(TRegKVD2v1DisplayItem&&) noexcept = default;
        TRegKVD2v1DisplayItem& operator=(TRegKVD2v1DisplayItem&&) noexcept = default;
        bool operator==(const TRegKVD2v1DisplayItem& other) const;

        // Element type 4 EMervaneInvalid 12872.
        void Load(rtl::TStream& stream, std::uint32_t version);
        void Save(rtl::TStream& stream, std::uint32_t version) const;
        std::size_t StoredSize() const;
        std::string GetText(const TRegInfo& info) const;
        // Takes the other's time and elements; the other keeps none.
        void MoveFrom(TRegKVD2v1DisplayItem& other);
    };

    class TRegKVD2v1DeviceItem {
    public:
        std::vector<TRegKVD2v1DisplayItem> Displays;
        bool operator==(const TRegKVD2v1DeviceItem& other) const = default;

        void Load(rtl::TStream& stream, std::uint32_t version);
        void Save(rtl::TStream& stream, std::uint32_t version) const;
        // The displays only, without the indicator's 3 head bytes.
        std::size_t StoredSize() const;
        void SwapDisplays(std::size_t i, std::size_t j);
        void DeleteDisplay(std::size_t i);
    };

    std::int32_t Format = 1;
    std::map<TDeviceAddress, TRegKVD2v1DeviceItem, DeviceAddressComparator> Devices;

    // Format keeps its value.
    void Clear() { Devices.clear(); }
    bool operator==(const TRegKVD2v1Config& other) const {
        return Format == other.Format && Devices == other.Devices;
    }

    // The 250-byte record of table 80; below 1.6 nothing is read; shorter
    // than its head EMervaneInvalid 12970.
    void Import(std::uint32_t version, const std::uint8_t* data, std::size_t size);
    // Appends the record and returns 250, or 0 below 1.6. Nothing is
    // appended when the record cannot be written.
    std::size_t Export(std::uint32_t version, std::vector<std::uint8_t>& buffer) const;
    // True, or EMervaneException with the first limit broken.
    bool Check() const;
    bool HasDevice(const TDeviceAddress& address) const { return Devices.count(address) != 0; }
    // Null when the address is taken.
    TRegKVD2v1DeviceItem* AddDevice(const TDeviceAddress& address);
    void RemoveDevice(const TDeviceAddress& address) { Devices.erase(address); }
    void ChangeDeviceAddress(const TDeviceAddress& from, const TDeviceAddress& to);
};

class TRegKVD2v2Config {
public:
    using TDeviceAddress = TRegKVD2DeviceAddress;
    using DeviceAddressComparator = TRegKVD2DeviceAddressComparator;

    static constexpr unsigned MaxDevices = 16;
    static constexpr unsigned MaxDisplays = 16;
    static constexpr unsigned MinAddress = 1;
    static constexpr unsigned MaxAddress = 247;
    static constexpr std::size_t MaxBlockSize = 1020;
    // Compiled-code limit and function level of display expressions.
    static constexpr int ExpressionCodeLimit = 240;
    static constexpr int ExpressionLevel = 1;

    class TRegKVD2v2DisplayItem {
    public:
        static constexpr std::uint32_t MinDisplayTime = 0;
        static constexpr std::uint32_t MaxDisplayTime = 255;

        std::uint32_t DisplayTime = 0;
        std::string Text;  // code page 1251

        bool operator==(const TRegKVD2v2DisplayItem& other) const = default;

        void Load(rtl::TStream& stream, std::uint32_t version);
        // A text over 255 bytes EMervaneInvalid 13371.
        void Save(rtl::TStream& stream, std::uint32_t version) const;
        std::size_t StoredSize() const noexcept { return Text.size() + 2; }
        void CopyFrom(const TRegKVD2v2DisplayItem& other) { *this = other; }
        // UTF-8.
        std::string GetText() const;
        static bool IsValidDisplayTime(std::uint32_t value) noexcept {
            return value >= MinDisplayTime && value <= MaxDisplayTime;
        }
    };

    class TRegKVD2v2DeviceItem {
    public:
        std::vector<TRegKVD2v2DisplayItem> Displays;
        bool operator==(const TRegKVD2v2DeviceItem& other) const = default;

        void Load(rtl::TStream& stream, std::uint32_t version);
        void Save(rtl::TStream& stream, std::uint32_t version) const;
        std::size_t StoredSize() const noexcept;
        void SwapDisplays(std::size_t i, std::size_t j);
        void DeleteDisplay(std::size_t i);
    };

    std::int32_t Format = 2;
    std::map<TDeviceAddress, TRegKVD2v2DeviceItem, DeviceAddressComparator> Devices;

    void Clear() { Devices.clear(); }
    bool operator==(const TRegKVD2v2Config& other) const {
        return Format == other.Format && Devices == other.Devices;
    }

    // Below 2.0 nothing is read; a stream under 4 bytes EMervaneInvalid 13366.
    void Load(std::uint32_t version, rtl::TStream& stream);
    // Runs Check first, so nothing is written that the limits refuse.
    void Save(std::uint32_t version, rtl::TStream& stream) const;
    bool Check() const;
    // `text` is UTF-8; true for a valid or empty expression.
    static bool CheckExpression(const TRegInfo& info, const std::string& text,
                                TRegInfo::TRegExprCheckResult& result);
    bool HasDevice(const TDeviceAddress& address) const { return Devices.count(address) != 0; }
    TRegKVD2v2DeviceItem* AddDevice(const TDeviceAddress& address);
    void RemoveDevice(const TDeviceAddress& address) { Devices.erase(address); }
    void ChangeDeviceAddress(const TDeviceAddress& from, const TDeviceAddress& to);
};

// ---- Mnemonic schemes ----

// Widget kinds of a scheme page.
enum TRegMSWidgetType : std::uint8_t {
    mswValue = 0,
    mswBar = 1,
    mswTrend = 2,
    mswSetpoint = 3,
    mswDial = 4,
    mswPushButton = 5,
};

// Objects a push button acts on; not the event-source kinds.
enum TRegMSButtonObjectKind : std::uint8_t {
    msboDI = 0,
    msboDO = 1,
    msboTTL = 2,
    msboTimer = 3,
};

// Payload length of a widget type; 0 for unknown types.
unsigned MSWidgetPayloadSize(std::int32_t type) noexcept;
// Editor caption of a widget type; empty for unknown types.
std::string MSWidgetCaption(std::int32_t type);

class TRegMSWidgetItem {
public:
    static constexpr unsigned MaxPayload = 102;

    std::int32_t Type = 0;
    std::array<std::uint8_t, MaxPayload> Payload{};

    // Same known type and equal payload over the type's length; a widget of
    // an unknown type equals nothing.
    bool operator==(const TRegMSWidgetItem& other) const;

    // Defaults of the type; an unknown type gets zeros. Width and height 100.
    void Init(std::int32_t type);
    // A value widget of zeros.
    void InitLink();
    void CopyLink(const TRegMSWidgetItem& other);
    // Type above 5 EMervaneInvalid 13730, wrong length byte 13733.
    void ReadLink(rtl::TStream& stream);
    // Type above 5 EMervaneInvalid 13769.
    void WriteLink(rtl::TStream& stream) const;
    // Whether everything the widget refers to exists in the device.
    bool IsLinkValid(const TRegConfig& config) const;
};

class TRegMSConfigPageItem {
public:
    static constexpr std::uint32_t MaxPicture = 0x1E000;
    static constexpr std::size_t MaxWidgets = 255;

    std::array<std::uint8_t, 12> Header{};
    // Read from a file, a slice of the file's bytes until it is changed.
    rtl::TSharedBytes Picture;
    std::vector<TRegMSWidgetItem> Widgets;

    void Clear() { *this = TRegMSConfigPageItem(); }
    bool IsEmpty() const noexcept { return Picture.empty() && Widgets.empty(); }
    bool operator==(const TRegMSConfigPageItem& other) const = default;

    // Returns the widget count. Picture format 0 with bytes EMervaneInvalid
    // 14008, a packed picture over 0x1E000 bytes 14014.
    unsigned Load(rtl::TStream& stream);
    // Refuses what Load refuses: a picture over 0x1E000 bytes (14014) or
    // more than 255 widgets (14189), before writing.
    void Save(rtl::TStream& stream) const;
};

class TRegMSConfig {
public:
    const TRegInfo* Info = nullptr;  // not copied by assignment
    std::array<std::uint8_t, 12> Header{};
    std::vector<TRegMSConfigPageItem> Pages;

    explicit TRegMSConfig(const TRegInfo* info) : Info(info) {}
    TRegMSConfig(const TRegMSConfig&) = delete;
    TRegMSConfig& operator=(const TRegMSConfig& other) {
        Header = other.Header;
        Pages = other.Pages;
        return *this;
    }
    TRegMSConfig& operator=(TRegMSConfig&& other) noexcept {
        Header = other.Header;
        Pages = std::move(other.Pages);
        return *this;
    }

    // One page per display page of a device with schemes, else none;
    // without device information EMervaneInvalid 14103.
    void ResetToDevice();
    // Header zero with format 1 and header size 12, every page emptied, the
    // page count kept; without device information EMervaneInvalid 14232.
    void Clear();
    bool IsEmpty() const noexcept;
    bool operator==(const TRegMSConfig& other) const {
        return Header == other.Header && Pages == other.Pages;
    }

    void CopyPage(std::size_t target, std::size_t source);
    void SwapPages(std::size_t a, std::size_t b);
    // The stream holds exactly block 129.
    void Load(std::uint32_t version, rtl::TStream& stream);
    // The page data is assembled whole before anything reaches the stream.
    void Save(std::uint32_t version, rtl::TStream& stream) const;
};

// Scheme palette index of a colour (red in the low byte).
std::uint8_t PaletteIndexOfRGB(std::uint32_t rgb) noexcept;
// Colour of a palette index; 255 (red) from 256 on.
std::uint32_t PaletteColor(unsigned index) noexcept;
std::uint8_t PaletteIndex(std::uint32_t colour) noexcept;
std::uint32_t PaletteSnapColor(std::uint32_t colour) noexcept;

// ---- Program image ----

class TRegKSXConfig {
public:
    static constexpr std::uint16_t ImageMagic = 0xF1E0;
    static constexpr std::size_t ImageHeaderSize = 60;

    std::array<std::uint8_t, 12> Header{};
    // Read from a file, a slice of the file's bytes until it is changed.
    rtl::TSharedBytes Program;

    void Clear();
    bool operator==(const TRegKSXConfig& other) const = default;

    // The stream holds exactly block 130.
    void Load(std::uint32_t version, rtl::TStream& stream);
    void Save(std::uint32_t version, rtl::TStream& stream) const;
    // A compiled program file, the whole stream; refusals are rtl::Exception
    // with the user's message, the object then cleared.
    void LoadFromStream(std::uint32_t version, rtl::TStream& stream);
    std::uint32_t GetChecksum() const noexcept;
    bool GetInfo(std::uint32_t& codeSize, std::uint32_t& memorySize, std::uint32_t& checksum) const noexcept;
};

// ---- User tables ----

class TRegUserTable {
public:
    static constexpr std::size_t NameLength = 23;

    std::array<std::uint8_t, 28> Header{};  // u16 point count, u16 0, 24-byte name
    std::vector<TRegTablePoint32> Points;

    void Clear() { *this = TRegUserTable(); }
    bool operator==(const TRegUserTable& other) const = default;

    std::uint16_t PointCount() const noexcept;
    // UTF-8.
    std::string GetName() const;
    void SetName(const std::string& text);
    void AddPoint();
    void DeletePoint(std::size_t i);
    // Points gone, the name kept.
    void Reset();
    bool IsSorted() const noexcept;
    bool HasDuplicateX(std::size_t& i, std::size_t& j) const noexcept;
    void SortPoints();
    static float RoundValue(double x) noexcept;
    void ExportToText(rtl::TStringList& lines) const;
    // UTF-8 lines, with or without a byte-order mark; lines after
    // `maxLines` are not read. Bad lines raise EMervaneUsrTableException
    // with their number and leave the points as they were.
    void ImportFromText(const std::string& text, unsigned maxLines);

private:
    void SyncCount() noexcept;
};

class TRegUserTableConfig {
public:
    static constexpr unsigned Slots = 8;
    static constexpr unsigned MaxTotalPoints = 8000;
    static constexpr unsigned MaxTablePoints = 2000;

    std::vector<TRegUserTable> Tables;

    // All tables removed, then n empty ones.
    void Resize(std::size_t n) { Tables.assign(n, TRegUserTable()); }
    // Every table cleared; the count stays.
    void Clear() {
        for (auto& t : Tables) t.Clear();
    }
    bool operator==(const TRegUserTableConfig& other) const = default;

    void SwapTables(std::size_t a, std::size_t b);
    static std::string GetTableName(unsigned i);
    static std::string GetFunctionName(unsigned i);
    static std::string GetFunctionText(unsigned k);
    void Load(const TRegInfo& info, std::uint32_t version, rtl::TStream& stream);
    // Refuses, before writing, what Load would refuse: more than 8 tables
    // (14805), a table over the per-table limit (14843), a total over the
    // total limit (14849).
    void Save(const TRegInfo& info, std::uint32_t version, rtl::TStream& stream) const;
};

// ---- Schedule ----

class TRegScheduleItemConfig {
public:
    std::uint8_t Enabled = 0;
    std::uint8_t Repeat = 0;
    std::uint32_t StartMinute = 0;
    std::uint32_t StartHour = 0;
    std::uint32_t DurationMinute = 0;
    std::uint32_t DurationHour = 0;
    std::uint32_t Weekday = 0;
    std::uint32_t Day = 0;
    std::uint32_t Month = 0;
    std::array<TRegJob, 2> Jobs{};

    void SetDefaults() { *this = TRegScheduleItemConfig(); }
    void Assign(const TRegScheduleItemConfig& other) { *this = other; }
    bool operator==(const TRegScheduleItemConfig& other) const = default;
    // Same repeat kind and start time, and the same day the kind names.
    bool StartEquals(const TRegScheduleItemConfig& other) const noexcept;

    // 11 for 1.6 to 1.10.20, 13 for 2.x; 0 where there is no layout.
    static std::size_t RecordSize(std::uint32_t version) noexcept;
    // One record of `version`; shorter than the layout EMervaneInvalid 15101.
    void ReadRecord(std::uint32_t version, const std::uint8_t* bytes, std::size_t size);
    std::size_t WriteRecord(std::uint32_t version, std::vector<std::uint8_t>& out) const;
    void Load(const TRegInfo& info, rtl::TStream& stream);
    void Save(const TRegInfo& info, std::uint32_t version, rtl::TStream& stream) const;

    std::string GetStartText() const;
    std::string GetEndText() const;
    rtl::TDateTime GetDateThisYear() const;
    std::string GetDayName() const;
    static void FillDayNames(rtl::TStringList& list);
};
