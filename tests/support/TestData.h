#pragma once
// The tree's tests/data folder. ctest passes the source tree in
// RS_SOURCE_DIR; __FILE__ would not do, as a compiler cache may compile
// with paths relative to the build folder.

#include <cstdlib>
#include <filesystem>

namespace testsupport {

inline std::filesystem::path TestDataDir() {
    const char* source = std::getenv("RS_SOURCE_DIR");
    if (source && *source) return std::filesystem::path(source) / "tests" / "data";
    return std::filesystem::path(__FILE__).parent_path().parent_path() / "data";
}

}  // namespace testsupport
