#include "platform/RegistryIniFile.h"

#include "platform/Format.h"
#include "platform/StringList.h"

namespace rtl {

namespace {

std::string RootedPath(const std::string& path) {
    return !path.empty() && path.front() == '\\' ? path : "\\" + path;
}

std::int32_t IntegerOf(const std::string& data) {
    std::uint32_t d = 0;
    for (int b = 3; b >= 0; --b) d = (d << 8) | static_cast<unsigned char>(data[static_cast<std::size_t>(b)]);
    return static_cast<std::int32_t>(d);
}

// The two back ends read values alike, whatever holds them.
std::string TextOf(TRegDataType type, const std::string& data, const std::string& def) {
    switch (type) {
        case rdString:
        case rdExpandString: return data;
        case rdInteger: return data.size() == 4 ? Format("%d", IntegerOf(data)) : def;
        default: return def;
    }
}

std::int32_t NumberOf(TRegDataType type, const std::string& data, std::int32_t def) {
    std::int32_t value = def;
    switch (type) {
        case rdInteger: return data.size() == 4 ? IntegerOf(data) : def;
        case rdString:
        case rdExpandString: return ParseIniInteger(data, value) ? value : def;
        default: return def;
    }
}

}  // namespace

TRegistryIniFile::TRegistryIniFile(const std::string& KeyPath, std::uint32_t Access)
    : FKeyPath(RootedPath(KeyPath)), FRegistry(std::make_unique<TRegistry>(Access)) {
    FRegistry->SetRootKey(HKEY_CURRENT_USER);
}

TRegistryIniFile::~TRegistryIniFile() {
    try {
        FRegistry->CloseKey();
    } catch (...) {
        // A destructor cannot report it; the writes themselves raised already.
    }
}

template <class T, class F>
T TRegistryIniFile::WithSection(const std::string& Section, T Default, F&& Read) const {
    if (!FRegistry->OpenKeyReadOnly(FKeyPath + "\\" + Section)) return Default;
    struct Close {
        TRegistry& r;
        ~Close() {
            try {
                r.CloseKey();
            } catch (...) {
                // Nothing was written through this key.
            }
        }
    } close{*FRegistry};
    return Read(*FRegistry);
}

void TRegistryIniFile::ReadSections(TStringList& Strings) const {
    Strings.Clear();
    if (!FRegistry->OpenKeyReadOnly(FKeyPath)) return;
    FRegistry->GetKeyNames(Strings);
    FRegistry->CloseKey();
}

std::string TRegistryIniFile::ReadString(const std::string& Section, const std::string& Ident,
                                         const std::string& Default) const {
    return WithSection(Section, Default, [&](TRegistry& r) {
        const TRegDataType type = r.GetDataType(Ident);
        if (type == rdInteger) return Format("%d", r.ReadInteger(Ident));
        if (type == rdString || type == rdExpandString) return r.ReadString(Ident);
        return Default;
    });
}

std::int32_t TRegistryIniFile::ReadInteger(const std::string& Section, const std::string& Ident,
                                           std::int32_t Default) const {
    return WithSection(Section, Default, [&](TRegistry& r) {
        const TRegDataType type = r.GetDataType(Ident);
        if (type == rdInteger) return r.ReadInteger(Ident);
        if (type == rdString || type == rdExpandString) return NumberOf(type, r.ReadString(Ident), Default);
        return Default;
    });
}

bool TRegistryIniFile::OpenForWrite(const std::string& Section) {
    const std::string key = FKeyPath + "\\" + Section;
    if (FRegistry->OpenKey(key, true)) return true;
    if (FindSettingsDamage(HKEY_CURRENT_USER).Refused) return false;
    throw ERegistryException(Format("Failed to create key %s", key));
}

void TRegistryIniFile::WriteString(const std::string& Section, const std::string& Ident,
                                   const std::string& Value) {
    if (!OpenForWrite(Section)) return;
    FRegistry->WriteString(Ident, Value);
    FRegistry->CloseKey();
}

void TRegistryIniFile::WriteInteger(const std::string& Section, const std::string& Ident,
                                    std::int32_t Value) {
    if (!OpenForWrite(Section)) return;
    FRegistry->WriteInteger(Ident, Value);
    FRegistry->CloseKey();
}

TRegistryIniStage::TRegistryIniStage(std::string KeyPath) : FKeyPath(std::move(KeyPath)) {}

void TRegistryIniStage::ReadSections(TStringList& Strings) const {
    Strings.Clear();
    for (const auto& k : FTree.Keys) Strings.Add(k.Name);
}

std::string TRegistryIniStage::ReadString(const std::string& Section, const std::string& Ident,
                                          const std::string& Default) const {
    const TRegTree* key = FTree.FindKey(Section);
    const TRegTree::Value* v = key ? key->FindValue(Ident) : nullptr;
    return v ? TextOf(v->Type, v->Data, Default) : Default;
}

void TRegistryIniStage::WriteString(const std::string& Section, const std::string& Ident,
                                    const std::string& Value) {
    FTree.AddKey(Section).SetString(Ident, Value);
}

std::int32_t TRegistryIniStage::ReadInteger(const std::string& Section, const std::string& Ident,
                                            std::int32_t Default) const {
    const TRegTree* key = FTree.FindKey(Section);
    const TRegTree::Value* v = key ? key->FindValue(Ident) : nullptr;
    return v ? NumberOf(v->Type, v->Data, Default) : Default;
}

void TRegistryIniStage::WriteInteger(const std::string& Section, const std::string& Ident,
                                     std::int32_t Value) {
    FTree.AddKey(Section).SetInteger(Ident, Value);
}

void TRegistryIniStage::Commit() const { RegReplaceKey(HKEY_CURRENT_USER, FKeyPath, FTree); }

}  // namespace rtl
