#pragma once
// The loader's job: what one run loads and where it goes, filled from the
// command line and read by every later stage. It owns the archive database
// objects of a database target; the writer exists only once the database
// passed its version check.

#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "archive/Database.h"
#include "archive/Regsyncdb.h"
#include "archive/Regsyncobj.h"
#include "records/Csvtextwriter.h"
#include "platform/DateTime.h"
#include "platform/StringList.h"
#include "records/Regcsvexport.h"

// Kinds of records in TRegSync::types.
inline constexpr std::uint8_t rkData = 1;
inline constexpr std::uint8_t rkEvent = 2;
inline constexpr std::uint8_t rkReport = 4;
inline constexpr std::uint8_t rkTags = 8;

// TRegSync::targetKind
inline constexpr std::int32_t tkNativeFolder = 0;
inline constexpr std::int32_t tkCsvFolder = 1;
inline constexpr std::int32_t tkDatabase = 2;

// TRegSync::encoding
inline constexpr std::int32_t encDefault = 0;
inline constexpr std::int32_t encANSI = 1;
inline constexpr std::int32_t encASCII = 2;
inline constexpr std::int32_t encUnicode = 3;
inline constexpr std::int32_t encUTF8 = 4;

class TRegSync {
public:
    std::uint8_t types = rkData;
    std::int32_t address = 1;
    bool reload = false;
    // data.csv is written afresh beside the old one (-r) until the run commits it.
    bool csvAfresh = false;
    rtl::TDateTime startDate = 0;  // 0: from the start of the archive
    std::int32_t hours = 0;        // 0: to the end of the archive
    double period = 0;             // CSV output period in seconds; 0: every sample
    std::string target;
    std::int32_t targetKind = tkNativeFolder;
    TRegTapeExportToCSVParams csvParams;
    std::int32_t encoding = encANSI;
    bool cleanup = false;
    std::unique_ptr<rtl::TStringList> channels;
    std::set<std::string> unknownChannels;  // of "channels", each told once a run
    std::unique_ptr<Db::TConnection> connection;
    std::unique_ptr<Db::TQuery> query;
    std::unique_ptr<Db::TQuery> sql1;
    std::unique_ptr<Db::TQuery> sql2;
    std::unique_ptr<RegSync::TRegSyncObj> lock;
    std::unique_ptr<RegSync::TRegSyncDB> db;

    TRegSync();
    ~TRegSync();
    TRegSync(const TRegSync&) = delete;
    TRegSync& operator=(const TRegSync&) = delete;

    // 1 ANSI, 2 ASCII, 3 Unicode, 4 UTF-8; anything else the default.
    const TCsvEncoding& GetEncoding() const;

    // Opens the connection as the caller configured it; failures are raised.
    void ConnectDB();
};
