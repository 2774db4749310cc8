#pragma once
// What the two channel-map pages share: the description texts of the
// channels, the row layouts of their tables with the alternating row
// background, and the page head with the device's identity.

#include <cstdint>
#include <string>
#include <string_view>

class TRegConfig;
class TTextWriter;

namespace Configurator {

// The channel counts a map lists, from the device information.
struct TRegMapCounts {
    std::uint32_t AI = 0, AO = 0, DI = 0, DO = 0;
};
TRegMapCounts RegMapCounts(const TRegConfig& config);

// Plain texts, not yet HTML-escaped.
std::string ChannelDescText(const TRegConfig& config, std::uint32_t index);
std::string AnalogOutputDescText(const TRegConfig& config, std::uint32_t index);
std::string ChannelInputDescText(const TRegConfig& config, std::uint32_t index);
std::string DiscreteOutputDescText(const TRegConfig& config, std::uint32_t index);
// The name, then one blank and the label in double quotes when it has one.
std::string NamedDescText(const std::string& name, const std::string& label);

// One table's rows. Every data row counts for the background, separators
// and caption rows do not; descriptions are escaped here.
class TRegMapTable {
public:
    explicit TRegMapTable(TTextWriter& writer) : FWriter(writer) {}

    // Address, channel, value.
    void NumberRow(std::uint32_t address, const std::string& channel, std::string_view value);
    // The `count` consecutive addresses from `first`.
    void ListRow(std::uint32_t first, unsigned count, std::string_view type, const std::string& desc);
    void TypedRow(std::uint32_t address, std::string_view type, const std::string& desc);
    void FloatRow(std::uint32_t first, const std::string& desc) { ListRow(first, 2, "float32c", desc); }
    void DoubleRow(std::uint32_t first, const std::string& desc) { ListRow(first, 4, "float64", desc); }
    void ReserveRow(std::uint32_t first) { FloatRow(first, "0.0"); }
    void ReserveDoubleRow(std::uint32_t first) { DoubleRow(first, "0.0"); }
    void Separator();
    // A row across the table; the text is markup as given.
    void CaptionRow(std::string_view html);

private:
    std::string_view Background();

    TTextWriter& FWriter;
    unsigned FRows = 0;
};

// "<HTML>" up to "<BODY>" and the H1 heading: the common style sheet with
// `extraStyle` rules appended, the page's title.
void WriteRegMapHead(TTextWriter& writer, std::string_view title, std::string_view h2Margin,
                     std::string_view extraStyle);
// The borderless table of model, factory number, version and description.
void WriteRegMapDeviceTable(TTextWriter& writer, const TRegConfig& config);
// A table with its caption and column headers, up to its "<TBODY>".
void WriteRegMapTableStart(TTextWriter& writer, std::string_view caption, std::string_view col1,
                           std::string_view col2, std::string_view col3);

}  // namespace Configurator
