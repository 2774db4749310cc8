#pragma once
// Where the committed test data lies. ctest gives the source tree in
// RS_SOURCE_DIR; __FILE__ cannot be trusted, since ccache may compile with
// paths relative to the build folder.

#include <cstdlib>
#include <filesystem>

namespace testsupport {

inline std::filesystem::path TestDataFolder() {
    const char* root = std::getenv("RS_SOURCE_DIR");
    if (root != nullptr && *root != '\0') return std::filesystem::path(root) / "tests" / "data";
    return std::filesystem::path(__FILE__).parent_path().parent_path() / "data";
}

}  // namespace testsupport
