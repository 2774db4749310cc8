#pragma once
// How the recorder's channels travel over a CAN network, for one
// configuration, as an HTML page: the two protocol versions compared and
// the logical channel numbers and types this recorder sends under each.

#include <string>

class TRegConfig;
class TTextWriter;

namespace Configurator {

inline constexpr const char* CanChannelMapTitle = "Карта каналов для протокола CAN";

void BuildCanChannelMapHtml(TTextWriter& writer, const TRegConfig& config);

// The file name offered when the page is saved, without its extension.
std::string CanChannelMapFileName(const TRegConfig& config);

}  // namespace Configurator
