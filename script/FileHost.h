#pragma once
// The host over the file system: sources and written files on disk, the
// temporary file in the system's temporary folder, the image and the
// messages kept in memory for the caller.

#include "script/Host.h"

namespace ksc {

class FileHost : public KscHost {
public:
    SourceHandle ksc_srcopen(const std::string& name) override;
    SourceHandle ksc_srccreate(const std::string& name) override;
    // mkstemp in the temporary folder: prefix and six random characters.
    SourceHandle ksc_srctemp(const std::string& prefix) override;
    bool ksc_srcclose(SourceHandle file) override;
    void ksc_srcremove(const std::string& name) override;

protected:
    bool StoreFile(const std::string& name, std::string_view bytes) override;
};

}  // namespace ksc
