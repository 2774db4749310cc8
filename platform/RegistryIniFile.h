#pragma once
// The settings-store back ends of the ini interface: sections are subkeys
// of one key under HKEY_CURRENT_USER, named values live in them. Integers
// are kept as integer values and booleans as the strings "1" and "0"; an
// integer read from a string value is converted, and a value that is no
// number reads as the default.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/IniFile.h"
#include "platform/Registry.h"

namespace rtl {

// Every write goes to the store as it is made.
class TRegistryIniFile : public TCustomIniFile {
public:
    TRegistryIniFile(const std::string& KeyPath, std::uint32_t Access);
    ~TRegistryIniFile() override;

    // The subkeys in the store's order (by name, so "10" comes before "2").
    void ReadSections(TStringList& Strings) const override;
    // A string value as it stands, an integer value as decimal text.
    std::string ReadString(const std::string& Section, const std::string& Ident,
                           const std::string& Default) const override;
    // Raise ERegistryException when the section cannot be created.
    void WriteString(const std::string& Section, const std::string& Ident,
                     const std::string& Value) override;
    std::int32_t ReadInteger(const std::string& Section, const std::string& Ident,
                             std::int32_t Default) const override;
    void WriteInteger(const std::string& Section, const std::string& Ident,
                      std::int32_t Value) override;

private:
    // Runs Read on the section's key when it exists; Default otherwise.
    template <class T, class F>
    T WithSection(const std::string& Section, T Default, F&& Read) const;
    // False for a store refused whole (see FindSettingsDamage): the
    // program was told at its start that it keeps no settings, so the
    // write is left out rather than failing the window that makes it.
    bool OpenForWrite(const std::string& Section);

    std::string FKeyPath;
    std::unique_ptr<TRegistry> FRegistry;
};

// Starts empty and gathers what is written; Commit replaces the key with
// everything below it by that content in one write of the store, so a
// list saved this way is never seen half written nor mixed with the old.
class TRegistryIniStage : public TCustomIniFile {
public:
    explicit TRegistryIniStage(std::string KeyPath);

    void ReadSections(TStringList& Strings) const override;
    std::string ReadString(const std::string& Section, const std::string& Ident,
                           const std::string& Default) const override;
    void WriteString(const std::string& Section, const std::string& Ident,
                     const std::string& Value) override;
    std::int32_t ReadInteger(const std::string& Section, const std::string& Ident,
                             std::int32_t Default) const override;
    void WriteInteger(const std::string& Section, const std::string& Ident,
                      std::int32_t Value) override;

    // Raises ERegistryException when the store cannot be written.
    void Commit() const;
    const TRegTree& Tree() const noexcept { return FTree; }

private:
    std::string FKeyPath;
    TRegTree FTree;
};

}  // namespace rtl
