#pragma once
// The OPC UA gateway run as the server's child: started with the feed's
// path, started again a second after it ends, ended when the server stops.

#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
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
    pid_t Spawn();

    GatewayCommand command_;
    std::thread supervisor_;
    std::mutex lock_;
    std::condition_variable wake_;
    bool stopping_ = false;
    pid_t child_ = -1;
};

} // namespace delvorin
