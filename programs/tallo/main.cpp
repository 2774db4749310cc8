// The archive viewer: one main window over an archive file or an SQL
// Server database.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "viewer/Talloapp.h"
#include "viewer/core/Filetypes.h"
#include "viewer/core/Viewerstartup.h"

namespace {

std::string ExecutablePath(const char* argv0) {
    char path[4096];
    ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return argv0;
    path[n] = '\0';
    return path;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    // The registration needs no window, nor a display.
    if (!AsksForUsage(args) && Viewer::ParseViewerCommandLine(args).Register) {
        std::vector<std::string> failures;
        Viewer::RegisterFileTypes(ExecutablePath(argv[0]), failures);
        for (const auto& f : failures) std::fprintf(stderr, "%s\n", f.c_str());
        return 0;
    }
    TWindowProgram program = Viewer::TalloProgram();
    program.Help.SecondRoot = RS_TREE_HELP_DIR;
    return RunWindowProgram(argc, argv, program);
}
