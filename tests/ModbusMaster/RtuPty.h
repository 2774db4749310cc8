#pragma once
// A pseudo-terminal whose master side the test holds, so that the serial
// code under test can open the slave by its path like any serial device.
// No <termios.h> here: the tests read termios2 from the kernel's headers.

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace rtu_test {

class TRtuPty {
public:
    TRtuPty() {
        FMaster = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (FMaster < 0 || ::grantpt(FMaster) != 0 || ::unlockpt(FMaster) != 0)
            throw std::runtime_error("no pseudo-terminal");
        char name[128];
        if (::ptsname_r(FMaster, name, sizeof name) != 0) throw std::runtime_error("no slave name");
        FSlavePath = name;
        // Until someone opens the slave the master reads EIO; holding one
        // descriptor open keeps the pair usable across the code's Open/Close.
        FKeepAlive = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    }
    TRtuPty(const TRtuPty&) = delete;
    TRtuPty& operator=(const TRtuPty&) = delete;
    ~TRtuPty() {
        CloseMaster();
        if (FKeepAlive >= 0) ::close(FKeepAlive);
    }

    const std::string& SlavePath() const { return FSlavePath; }
    int Master() const { return FMaster; }

    void CloseMaster() {
        if (FMaster >= 0) ::close(FMaster);
        FMaster = -1;
    }

    void Send(const std::vector<std::uint8_t>& bytes) const {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(FMaster, bytes.data() + done, bytes.size() - done);
            if (n < 0) {
                if (errno == EINTR) continue;
                throw std::runtime_error("pty write failed");
            }
            done += static_cast<std::size_t>(n);
        }
    }

    // Reads until Count bytes have come or nothing came for IdleMs.
    std::vector<std::uint8_t> Receive(std::size_t Count, int IdleMs = 2000) const {
        std::vector<std::uint8_t> out;
        while (out.size() < Count) {
            pollfd p {FMaster, POLLIN, 0};
            if (::poll(&p, 1, IdleMs) <= 0) break;
            std::uint8_t buf[512];
            const ssize_t n = ::read(FMaster, buf, sizeof buf);
            if (n <= 0) break;
            out.insert(out.end(), buf, buf + n);
        }
        return out;
    }

private:
    int FMaster = -1;
    int FKeepAlive = -1;
    std::string FSlavePath;
};

}  // namespace rtu_test
