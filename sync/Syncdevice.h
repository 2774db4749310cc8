#pragma once
// The download of one recorder on its host's open link: identification,
// its device row with the channel rows, then the tapes, the event log, the
// totaliser reports and the tags, as the recorder entry asks.

#include <cstdint>
#include <functional>

#include "archive/Tapechannelmap.h"
#include "model/Registratorinfo.h"
#include "operations/Regconfigop.h"

namespace RegSynchronizer {

class TRegSyncHost;
struct TSyncDeviceItem;

// Error numbers of the stages; each names the place of a failure.
inline constexpr int errIdentUnsupported = 613;
inline constexpr int errIdentUnsupportedLine = 614;
inline constexpr int errIdentConfig = 620;
inline constexpr int errIdentConfigLine = 621;
inline constexpr int errIdentException = 627;
inline constexpr int errIdentExceptionLine = 628;
inline constexpr int errIdentLink = 638;
inline constexpr int errIdentLinkLine = 639;
inline constexpr int errChannelMap = 668;
inline constexpr int errAddDevice = 746;
inline constexpr int errTapeList = 766;
inline constexpr int errTapeSize = 897;
inline constexpr int errTapeInfo = 909;
inline constexpr int errTapeStamp = 990;
inline constexpr int errHeadRead = 1040;
inline constexpr int errHeadInvalid = 1047;
inline constexpr int errHeadConvert = 1054;
inline constexpr int errHeadOther = 1061;
inline constexpr int errFirstStatus = 1073;
inline constexpr int errFirstException = 1082;
inline constexpr int errFirstLink = 1094;
inline constexpr int errShortTape = 1260;
inline constexpr int errEmptyReplies = 1266;
inline constexpr int errTransferStatus = 1271;
inline constexpr int errTransferException = 1280;
inline constexpr int errTransferLink = 1292;
inline constexpr int errTapeVersion = 1346;
inline constexpr int errTapeMervane = 1354;
inline constexpr int errTapeModbus = 1366;
inline constexpr int errTapeOther = 1374;
inline constexpr int errStageConfig = 1388;
inline constexpr int errStageOther = 1395;
inline constexpr int errEventInfo = 1414;
inline constexpr int errEventMerge = 1440;
inline constexpr int errEventConfig = 1456;
inline constexpr int errEventRecords = 1463;
inline constexpr int errReportInfo = 1485;
inline constexpr int errReportMerge = 1510;
inline constexpr int errReportConfig = 1526;
inline constexpr int errReportRecords = 1533;
inline constexpr int errTagsInfo = 1552;
inline constexpr int errTagsMerge = 1579;
inline constexpr int errTagsConfig = 1591;
inline constexpr int errTagsRecords = 1598;
inline constexpr int errTagsVersion = 1612;

// The state the stages of one call share; it lives for the call only.
class TDeviceSync {
public:
    TDeviceSync(TRegSyncHost& Host, TSyncDeviceItem& Device);

    // 0 done, -1 terminated or cancelled, 2 to be tried again.
    int Run();

private:
    int Identify();
    // False when the device information read was cancelled.
    bool FindOrAddDevice();
    void LoadMap();
    // 0 or -1.
    int Tapes();
    // Texts and error numbers of a read-and-merge stage.
    struct TStageNumbers {
        int Status, Summary, Error;
        int Info, Merge, Config, Records;
    };
    template <class TRecords, class ERecords, class TRead, class TSync>
    int ReadAndMerge(const TStageNumbers& Numbers, TRead Read, TSync Sync);
    int EventLog();
    int Report();
    int Tags();
    // False when the read was cancelled.
    bool EnsureInfo();
    // One merge in one transaction under the database lock; a failure is
    // counted and logged with its number.
    void Merge(int SummaryId, int ErrorId, int Number,
               const std::function<int(int& Total, int& Added, int& Updated)>& Step);
    void Fail(int TextId, int Number, const std::string& Message, int Kind);

    Registrator::TRegProgressEvent Progress() const;
    std::uint8_t Unit() const;
    bool Terminated() const;

    TRegSyncHost& FHost;
    TSyncDeviceItem& FDevice;
    std::int64_t FDeviceId = -1;
    RegSync::TChannelMap FMap;
    TRegInfo FInfo;
    bool FFound = false;
    // FMap holds every channel of FInfo. A device row made elsewhere (an
    // import of tapes alone) may lack channels the records name.
    bool FChannelsComplete = false;

    friend class TTapeStage;
};

// Whether the version record marks a tag archive (byte 9, bit 5).
bool HasTagArchive(const Registrator::TRegConfigOp& Op);

}  // namespace RegSynchronizer
