#pragma once
// An object's stream form as bytes, and an object read back from bytes,
// through a memory stream: what a file of it would hold, without a file.

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/Stream.h"

namespace testsupport {

// The bytes `object.SaveToStream` writes.
template <class T>
std::vector<std::uint8_t> SaveToBytes(const T& object) {
    rtl::TMemoryStream stream;
    object.SaveToStream(stream);
    std::vector<std::uint8_t> out(static_cast<std::size_t>(stream.Size()));
    if (!out.empty()) std::memcpy(out.data(), stream.Memory(), out.size());
    return out;
}

// `object.LoadFromStream` over the bytes, read from their start.
template <class T>
void LoadFromBytes(T& object, const std::vector<std::uint8_t>& bytes) {
    rtl::TMemoryStream stream;
    if (!bytes.empty()) stream.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    stream.SetPosition(0);
    object.LoadFromStream(stream);
}

}  // namespace testsupport
