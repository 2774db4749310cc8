#pragma once
// Puts a reply into a message as a transport leaves it after framing.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "opc/server/ModbusMessage.h"

namespace opctest {

using Bytes = std::vector<std::uint8_t>;

// Reply data behind the function code; the length field counts unit,
// function and data unless `length` says otherwise.
inline void SetReply(opcserver::TBaseModbusMessage& m, const Bytes& data, int length = -1,
                     int function = -1) {
    m.Reply.SetUnit(m.Request.Unit());
    m.Reply.SetFunction(static_cast<std::uint8_t>(function < 0 ? m.Request.Function() : function));
    std::copy(data.begin(), data.end(), m.Reply.Data());
    m.Reply.SetLength(static_cast<std::uint16_t>(length < 0 ? data.size() + 2 : length));
}

inline Bytes RequestData(const opcserver::TBaseModbusMessage& m) {
    const auto* d = m.Request.Data();
    return Bytes(d, d + (m.Request.Length() - 2));
}

// A command as built: function, request data and the length field over them.
struct RequestCase {
    const char* Name;
    std::function<std::unique_ptr<opcserver::TBaseModbusMessage>()> Make;
    std::uint8_t Function;
    Bytes Data;
};

inline void ExpectRequest(const RequestCase& c) {
    SCOPED_TRACE(c.Name);
    const auto m = c.Make();
    EXPECT_EQ(m->Request.Function(), c.Function);
    EXPECT_EQ(m->Request.Length(), c.Data.size() + 2);
    EXPECT_EQ(RequestData(*m), c.Data);
    EXPECT_EQ(m->Reply.Length(), 2);
    EXPECT_EQ(m->Request.TransactionId(), 0);
    EXPECT_FALSE(m->PreSend);
}

}  // namespace opctest
