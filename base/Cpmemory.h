#pragma once
// Small secrets kept enciphered in the process's memory.
//
// Protect enciphers a buffer in place, in 16-byte blocks, with a key drawn
// at random once per process; only this process can turn it back. The key
// lives in locked memory that core dumps leave out, and every scratch copy
// of key or text is wiped. Secrets themselves belong in a TLockedMemory.

#include <cstddef>
#include <cstdint>

// Memory for secrets: whole pages, locked against swapping where the
// system allows it, left out of core dumps, zeroed with explicit_bzero
// when released.
class TLockedMemory {
public:
    // At least Size bytes (a multiple of 16); rtl::EOSError without memory.
    explicit TLockedMemory(std::size_t Size);
    TLockedMemory(TLockedMemory&& Other) noexcept;
    TLockedMemory& operator=(TLockedMemory&& Other) noexcept;
    TLockedMemory(const TLockedMemory&) = delete;
    TLockedMemory& operator=(const TLockedMemory&) = delete;
    ~TLockedMemory();

    std::uint8_t* Data() const noexcept { return FData; }
    std::size_t Size() const noexcept { return FSize; }
    // False when the system refused to lock the pages (a memory-lock limit).
    bool Locked() const noexcept { return FLocked; }

private:
    void Release() noexcept;

    std::uint8_t* FData = nullptr;
    std::size_t FSize = 0;
    std::size_t FMapped = 0;
    bool FLocked = false;
};

// AES-128, the block cipher behind the protection.
class TAes128 {
public:
    explicit TAes128(const std::uint8_t Key[16]) noexcept;
    TAes128(const TAes128&) = delete;
    TAes128& operator=(const TAes128&) = delete;
    ~TAes128();

    void EncryptBlock(std::uint8_t Block[16]) const noexcept;
    void DecryptBlock(std::uint8_t Block[16]) const noexcept;

private:
    std::uint8_t FRoundKeys[176];
};

class TCryptProtectMemory {
public:
    static constexpr std::uint32_t BlockSize = 16;
    // The only protection offered: readable by this process alone.
    static constexpr std::uint32_t SameProcess = 0;

    // In place; Size must be a multiple of BlockSize. False for another
    // size, a null buffer, flags other than SameProcess, or when no key
    // could be made.
    bool Protect(void* Buffer, std::uint32_t Size, std::uint32_t Flags);
    bool Unprotect(void* Buffer, std::uint32_t Size, std::uint32_t Flags);
};
