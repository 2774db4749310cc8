#pragma once
// Sets the process-wide summer-time offset for one test and puts the old
// one back.

#include "base/rdt.h"

namespace testsupport {

class DstOffset {
public:
    explicit DstOffset(int hours) : FSaved(rdt_dst_offset) { rdt_dst_offset = hours; }
    ~DstOffset() { rdt_dst_offset = FSaved; }
    DstOffset(const DstOffset&) = delete;
    DstOffset& operator=(const DstOffset&) = delete;

private:
    int FSaved;
};

}  // namespace testsupport
