#pragma once
// The configurations the store and file tests share, and a dump of a model
// that shows every field, so a difference names what changed.

#include <memory>
#include <string>

#include "opc/configurator/model/Quandrelounit.h"
#include "platform/Format.h"

namespace opcfixture {

// Serial net01 with a recorder device01 and a controller device02, and the
// Ethernet network net02 with one module; every field away from its default.
inline TQuandrelo Plant() {
    TQuandrelo q;
    q.scanrate = 250;
    q.min_updaterate = 500;
    q.service = true;
    q.syncdir = "/srv/архив & \"копии\"";
    q.TimeSync = true;
    q.schedule = {"30", "3", "1,15", "янв-мар", "пн-пт"};

    auto serial = std::make_unique<TOPCCfgNetwork>();
    serial->name = "net01";
    serial->port = "/dev/ttyUSB0";
    serial->baudrate = 38400;
    serial->parity = 2;
    serial->stopbits = 1;
    serial->rts_control = 1;
    serial->exclusive = false;
    serial->TimeSync = true;
    auto d1 = std::make_unique<TOPCCfgDevice>();
    d1->name = "device01";
    d1->address = 3;
    d1->sync = true;
    serial->AddDevice(std::move(d1));
    auto d2 = std::make_unique<TOPCCfgDevice>();
    d2->name = "device02";
    d2->type = 5;
    d2->address = 17;
    d2->data_updaterate = 2000;
    d2->retry_count = 0;
    d2->timeout = 1500;
    d2->do_control = true;
    serial->AddDevice(std::move(d2));
    q.AddNetwork(std::move(serial));

    auto eth = std::make_unique<TOPCCfgNetwork>();
    eth->name = "net02";
    eth->type = 1;
    eth->eth_host = "mbudp://10.0.0.7:5020";
    eth->eth_port = 5020;
    auto m = std::make_unique<TOPCCfgDevice>();
    m->name = "io1";
    m->type = 3;
    eth->AddDevice(std::move(m));
    q.AddNetwork(std::move(eth));
    return q;
}

inline std::string Dump(const TOPCCfgDevice& d) {
    return rtl::Format("  device %s type=%d address=%d rate=%d retries=%d timeout=%d do=%d sync=%d\n", d.name, d.type,
                       d.address, d.data_updaterate, d.retry_count, d.timeout, int(d.do_control), int(d.sync));
}

inline std::string Dump(const TQuandrelo& q) {
    std::string s = rtl::Format("scan=%d min=%d service=%d syncdir=[%s] timesync=%d schedule=[%s|%s|%s|%s|%s]\n",
                                q.scanrate, q.min_updaterate, int(q.service), q.syncdir, int(q.TimeSync),
                                q.schedule[0], q.schedule[1], q.schedule[2], q.schedule[3], q.schedule[4]);
    for (int i = 0; i < q.NetworkCount(); ++i) {
        const TOPCCfgNetwork& n = q.Network(i);
        s += rtl::Format("net %s type=%d timesync=%d port=[%s] baud=%d parity=%d stop=%d excl=%d rts=%d host=[%s] "
                         "eport=%d\n",
                         n.name, n.type, int(n.TimeSync), n.port, n.baudrate, n.parity, n.stopbits, int(n.exclusive),
                         n.rts_control, n.eth_host, n.eth_port);
        for (int j = 0; j < n.DeviceCount(); ++j) s += Dump(n.Device(j));
    }
    return s;
}

}  // namespace opcfixture
