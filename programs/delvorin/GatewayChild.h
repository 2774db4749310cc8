#pragma once
// The OPC UA gateway run as the server's child: started with the feed's
// path, started again after it ends (a second after a run that served a
// while, twice as long after each quick end, at most a minute), ended when
// the server stops. Its error lines pass to the server's; a line a quick
// end repeats is not told again.

#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace delvorin {

struct GatewayCommand {
    std::string node;             // the Node program
    std::vector<std::string> args; // the script and its arguments
};

// The command from $RS_DELVORIN_GATEWAY (the script) and $RS_DELVORIN_NODE,
// else the gateway of the tree it was built from; empty when there is no
// script or $RS_DELVORIN_GATEWAY is set empty.
GatewayCommand FindGateway(const std::string& feedPath, std::uint32_t minSamplingMs);

class GatewayChild {
public:
    explicit GatewayChild(GatewayCommand command) : command_(std::move(command)) {}
    GatewayChild(const GatewayChild&) = delete;
    GatewayChild& operator=(const GatewayChild&) = delete;
    ~GatewayChild() { Stop(); }

    void Start();
    void Stop();

private:
    void Supervise();
    pid_t Spawn(int errorOut);
    // Passes the child's error lines on until it closes them.
    void Relay(int fd);

    GatewayCommand command_;
    std::thread supervisor_;
    std::mutex lock_;
    std::condition_variable wake_;
    bool stopping_ = false;
    pid_t child_ = -1;
    std::set<std::string> told_; // the supervisor's only: the lines of this run of quick ends
};

} // namespace delvorin
