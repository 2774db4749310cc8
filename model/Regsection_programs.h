#pragma once
// Remote indicators, mnemonic schemes, program image, user tables and
// the schedule.

#include "model/Regsection_common.h"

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

class TRegKVD2v1Config {
public:
    using TDeviceAddress = TRegKVD2DeviceAddress;
    using DeviceAddressComparator = TRegKVD2DeviceAddressComparator;

    class TRegKVD2ConfigElementBase {
    public:
        std::int32_t Type;

        virtual ~TRegKVD2ConfigElementBase() = default;
        virtual std::unique_ptr<TRegKVD2ConfigElementBase> Clone() const = 0;
        virtual bool IsEqual(const TRegKVD2ConfigElementBase& other) const = 0;

    protected:
        explicit TRegKVD2ConfigElementBase(std::int32_t type) : Type(type) {}
        TRegKVD2ConfigElementBase(const TRegKVD2ConfigElementBase&) = default;
        TRegKVD2ConfigElementBase& operator=(const TRegKVD2ConfigElementBase&) = default;
    };

    class TRegKVD2ConfigElementText : public TRegKVD2ConfigElementBase {
    public:
        std::string Text;  // code page 1251

        TRegKVD2ConfigElementText() : TRegKVD2ConfigElementBase(1) {}
        std::unique_ptr<TRegKVD2ConfigElementBase> Clone() const override;
        bool IsEqual(const TRegKVD2ConfigElementBase& other) const override;
    };

    class TRegKVD2ConfigElementAnalog : public TRegKVD2ConfigElementBase {
    public:
        TRegChannelRef Channel{ckAI, 0};
        std::uint32_t Digits = 3;
        std::uint32_t Decimals = 1;
        std::string OverloadText;
        std::string BreakText;

        TRegKVD2ConfigElementAnalog() : TRegKVD2ConfigElementBase(2) {}
        std::unique_ptr<TRegKVD2ConfigElementBase> Clone() const override;
        bool IsEqual(const TRegKVD2ConfigElementBase& other) const override;
    };

    class TRegKVD2ConfigElementDiscrete : public TRegKVD2ConfigElementBase {
    public:
        TRegChannelRef Channel{ckDI, 0};
        std::string OpenText;
        std::string ClosedText;
        std::string BreakText;
        std::string ShortText;

        TRegKVD2ConfigElementDiscrete() : TRegKVD2ConfigElementBase(3) {}
        std::unique_ptr<TRegKVD2ConfigElementBase> Clone() const override;
        bool IsEqual(const TRegKVD2ConfigElementBase& other) const override;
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
    };

    class TRegKVD2v1DeviceItem {
    public:
        std::vector<TRegKVD2v1DisplayItem> Displays;
        bool operator==(const TRegKVD2v1DeviceItem& other) const = default;
    };

    std::int32_t Format = 1;
    std::map<TDeviceAddress, TRegKVD2v1DeviceItem, DeviceAddressComparator> Devices;

    // Format keeps its value.
    void Clear() { Devices.clear(); }
    bool operator==(const TRegKVD2v1Config& other) const {
        return Format == other.Format && Devices == other.Devices;
    }
};

class TRegKVD2v2Config {
public:
    using TDeviceAddress = TRegKVD2DeviceAddress;
    using DeviceAddressComparator = TRegKVD2DeviceAddressComparator;

    class TRegKVD2v2DisplayItem {
    public:
        static constexpr std::uint32_t MinDisplayTime = 0;
        static constexpr std::uint32_t MaxDisplayTime = 255;

        std::uint32_t DisplayTime = 0;
        std::string Text;  // code page 1251

        bool operator==(const TRegKVD2v2DisplayItem& other) const = default;
    };

    class TRegKVD2v2DeviceItem {
    public:
        std::vector<TRegKVD2v2DisplayItem> Displays;
        bool operator==(const TRegKVD2v2DeviceItem& other) const = default;
    };

    std::int32_t Format = 2;
    std::map<TDeviceAddress, TRegKVD2v2DeviceItem, DeviceAddressComparator> Devices;

    void Clear() { Devices.clear(); }
    bool operator==(const TRegKVD2v2Config& other) const {
        return Format == other.Format && Devices == other.Devices;
    }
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

class TRegMSWidgetItem {
public:
    static constexpr unsigned MaxPayload = 102;

    std::int32_t Type = 0;
    std::array<std::uint8_t, MaxPayload> Payload{};

    // Same known type and equal payload over the type's length; a widget of
    // an unknown type equals nothing.
    bool operator==(const TRegMSWidgetItem& other) const;
};

class TRegMSConfigPageItem {
public:
    std::array<std::uint8_t, 12> Header{};
    std::vector<std::uint8_t> Picture;
    std::vector<TRegMSWidgetItem> Widgets;

    void Clear() { *this = TRegMSConfigPageItem(); }
    bool IsEmpty() const noexcept { return Picture.empty() && Widgets.empty(); }
    bool operator==(const TRegMSConfigPageItem& other) const = default;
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
};

// Scheme palette index of a colour (red in the low byte).
std::uint8_t PaletteIndexOfRGB(std::uint32_t rgb) noexcept;

// ---- Program image ----

class TRegKSXConfig {
public:
    std::array<std::uint8_t, 12> Header{};
    std::vector<std::uint8_t> Program;

    void Clear();
    bool operator==(const TRegKSXConfig& other) const = default;
};

// ---- User tables ----

class TRegUserTable {
public:
    std::array<std::uint8_t, 28> Header{};  // u16 point count, u16 0, 24-byte name
    std::vector<TRegTablePoint32> Points;

    void Clear() { *this = TRegUserTable(); }
    bool operator==(const TRegUserTable& other) const = default;
};

class TRegUserTableConfig {
public:
    std::vector<TRegUserTable> Tables;

    // All tables removed, then n empty ones.
    void Resize(std::size_t n) { Tables.assign(n, TRegUserTable()); }
    // Every table cleared; the count stays.
    void Clear() {
        for (auto& t : Tables) t.Clear();
    }
    bool operator==(const TRegUserTableConfig& other) const = default;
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
};
