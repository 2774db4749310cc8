#pragma once
// Programs of the tree started as processes by tests: their output goes to
// files; the emulator program serving on loopback TCP.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace testsupport {

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Starts a program; its output goes to out and err.
inline pid_t StartProgram(const std::string& program, const std::vector<std::string>& args, const std::string& out,
                          const std::string& err) {
    std::vector<std::string> all{program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(o, 1);
        ::dup2(e, 2);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

#ifdef RS_EMULATOR_PROGRAM
// The emulator program of this build: the test programs live one folder
// below the build folder, and RS_EMULATOR_PROGRAM is given from there.
inline std::string EmulatorProgram() {
    const auto build = std::filesystem::canonical("/proc/self/exe").parent_path().parent_path();
    return (build / RS_EMULATOR_PROGRAM).string();
}

// The emulator program serving on loopback TCP, as ./run demo starts it;
// TcpPort() is 0 when it did not come up (Errors() then says why).
class EmulatorProcess {
public:
    EmulatorProcess(std::vector<std::string> args, const std::string& folder)
        : FOut(folder + "/emulator.txt"), FErr(folder + "/emulator-err.txt") {
        args.insert(args.begin(), {"--tcp", "0"});
        FPid = StartProgram(EmulatorProgram(), args, FOut, FErr);
        for (int i = 0; i < 1000 && FPort == 0; ++i) {
            const std::string text = ReadFile(FOut);
            if (text.find("ready\n") != std::string::npos) std::sscanf(text.c_str(), "tcp %u", &FPort);
            else ::usleep(10000);
            if (::waitpid(FPid, nullptr, WNOHANG) == FPid) {
                FPid = -1;
                break;
            }
        }
    }
    EmulatorProcess(const EmulatorProcess&) = delete;
    EmulatorProcess& operator=(const EmulatorProcess&) = delete;
    ~EmulatorProcess() {
        if (FPid <= 0) return;
        ::kill(FPid, SIGTERM);
        ::waitpid(FPid, nullptr, 0);
    }
    unsigned TcpPort() const { return FPort; }
    std::string Errors() const { return ReadFile(FErr); }

private:
    std::string FOut, FErr;
    pid_t FPid = -1;
    unsigned FPort = 0;
};
#endif

}  // namespace testsupport
