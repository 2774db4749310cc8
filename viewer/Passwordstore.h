#pragma once
// The viewer's one store of SQL Server passwords: the desktop's keyring
// (Secret Service), one entry per server, database and user. Nothing is
// kept in the settings store.

#include <optional>
#include <string>

namespace Viewer {

class TPasswordStore {
public:
    // The stored password; nothing when there is none. Without a running
    // keyring `error` gets a sentence for the user and nothing comes back.
    static std::optional<std::string> Read(const std::string& server, const std::string& database,
                                           const std::string& user, std::string& error);
    // False with `error` set when the keyring refuses it.
    static bool Write(const std::string& server, const std::string& database, const std::string& user,
                      const std::string& password, std::string& error);
    // An absent entry is no error.
    static bool Remove(const std::string& server, const std::string& database, const std::string& user,
                       std::string& error);
};

}  // namespace Viewer
