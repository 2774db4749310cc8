#pragma once
// What the seed writers of fuzz_seeds share.

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

// Writes OUTDIR/target/seed-name.
void Put(const std::string& target, const std::string& name, const Bytes& bytes);
void Put(const std::string& target, const std::string& name, const std::string& text);
// OUTDIR, for files a writer can only make on disk.
std::string SeedFolder();

// The configurator's exchange files, script files, firmware images,
// pictures, the text panels' and the remote indicator's replies, and the
// loader's CSV index.
void ConfiguratorFileSeeds();
