#pragma once
// The body both configuration-file targets run on their bytes.

#include <cstddef>
#include <cstdint>

namespace fuzz {

// Reads the bytes as a configuration file into a copy of a loaded
// configuration. A refused file must leave that copy as it was; an
// accepted one must survive what the program does next with it: compare,
// copy, write back.
void LoadConfigFile(const std::uint8_t* data, std::size_t size);

}  // namespace fuzz
