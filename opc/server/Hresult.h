#pragma once
// The 32-bit result codes every server routine answers with.

#include <cstdint>

namespace opcserver {

using HRESULT = std::uint32_t;

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_ABORT = 0x80004004;
inline constexpr HRESULT E_FAIL = 0x80004005;
inline constexpr HRESULT E_INVALIDARG = 0x80070057;
inline constexpr HRESULT DISP_E_TYPEMISMATCH = 0x80020005;
inline constexpr HRESULT DISP_E_OVERFLOW = 0x8002000A;

inline constexpr bool Failed(HRESULT hr) { return (hr & 0x80000000u) != 0; }

} // namespace opcserver
