#pragma once
// The cell cipher of "-k": KeeLoq block encryption, 32-bit blocks under a
// 64-bit key, 528 rounds of its nonlinear feedback shift register.

#include <cstdint>

namespace ksc {

std::uint32_t keeloq_encrypt(std::uint32_t block, std::uint64_t key);

}  // namespace ksc
