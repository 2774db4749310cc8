#pragma once
// Standard output and standard error of the loader's console layer, sent
// to anonymous files for one test and read back from there.

#include <unistd.h>

#include <cstdio>
#include <string>

#include "loader/Consoleoutput.h"

namespace testsupport {

class ConsoleCapture {
public:
    ConsoleCapture() : FOut(std::tmpfile()), FErr(std::tmpfile()) {
        ConsoleOutInit({::fileno(FOut), false}, {::fileno(FErr), false});
    }
    ~ConsoleCapture() {
        ConsoleOutInit();
        std::fclose(FOut);
        std::fclose(FErr);
    }
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;

    std::string Out() const { return ReadAll(FOut); }
    std::string Err() const { return ReadAll(FErr); }
    // What standard error received since the last call.
    std::string NewErr() {
        std::string all = Err();
        std::string fresh = all.substr(FErrSeen);
        FErrSeen = all.size();
        return fresh;
    }

private:
    static std::string ReadAll(std::FILE* f) {
        std::string text;
        char chunk[4096];
        for (off_t at = 0;;) {
            const ssize_t n = ::pread(::fileno(f), chunk, sizeof chunk, at);
            if (n <= 0) break;
            text.append(chunk, static_cast<std::size_t>(n));
            at += n;
        }
        return text;
    }

    std::FILE* FOut;
    std::FILE* FErr;
    std::size_t FErrSeen = 0;
};

}  // namespace testsupport
