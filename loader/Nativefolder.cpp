#include "loader/Nativefolder.h"

#include <cstdio>

#include "model/Registratorinfo.h"
#include "operations/Tapefile.h"
#include "platform/FileSystem.h"

std::string DeviceFolderName(std::uint32_t factoryNumber) {
    char text[16];
    std::snprintf(text, sizeof text, "%.8u", static_cast<unsigned>(factoryNumber));
    return text;
}

std::string DeviceFolderPath(const std::string& target, std::uint32_t factoryNumber) {
    return rtl::IncludeTrailingPathDelimiter(target) + DeviceFolderName(factoryNumber);
}

std::string TapeFileName(std::uint32_t tapeId) {
    char text[16];
    std::snprintf(text, sizeof text, "%.8X.540", static_cast<unsigned>(tapeId));
    return text;
}

std::string RecordFileBaseName(TRecordFileKind kind, rtl::TDateTime time) {
    return rtl::FormatDateTime(kind == TRecordFileKind::Report ? "yymmddhh" : "mmddhhnn", time);
}

const char* RecordFileExt(TRecordFileKind kind) {
    switch (kind) {
        case TRecordFileKind::EventLog: return ".evt";
        case TRecordFileKind::Report: return ".rpt";
        case TRecordFileKind::Tags: break;
    }
    return ".tag";
}

TTapeTrailer TapeFileTrailer(std::uint32_t firmwareVersion, std::uint16_t dataCrc) {
    TTapeTrailer trailer;
    if (firmwareVersion < RegVersion(1, 9, 0, 0)) {
        trailer.Bytes = LegacyTapeCrcBytes(dataCrc);
        trailer.Size = 2;
    } else if (firmwareVersion < RegVersion(2, 0, 0, 0)) {
        trailer.Bytes = {0xFF, 0xFF};
        trailer.Size = 2;
    }
    return trailer;
}

bool CommitTempFile(const std::string& tempName, const std::string& finalName) {
    // rename() replaces the old file atomically: deleting it first would
    // lose it whenever the move then fails.
    return std::rename(tempName.c_str(), finalName.c_str()) == 0;
}
