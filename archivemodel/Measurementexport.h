#pragma once
// The measurement export: chosen channels of one view, over a time range,
// on a regular time grid, as one text table or one table per channel. It
// builds its own channel items and pieces from the archive and unpacks a
// tape's samples only while a channel's cursor is on it, so at most one
// unpacked tape per channel is held however long the range. Runs on the
// export thread with its own queries on the archive connection.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "archive/Database.h"
#include "archivemodel/Channelitems.h"
#include "operations/Mbtimestampformat.h"

class TCsvTextWriter;

namespace RegArchive {

class TExportCtx;
class TExportValueCtx;

// ChannelFormat expanded for the item, through the settings' QuoteField:
// %d device, %v view, %c short name, %e channel name, %t description;
// analog only %h and %l (the display range with the item's decimals) and
// %u units; %% one "%"; "%" with any other character nothing, a final "%"
// ends the text.
std::string FormatChannelHeader(const TExportValueCtx& settings, const TRegChannelItem& item);
// FileNameFormat expanded alike, with %f the base name; not quoted.
std::string FormatChannelFileName(const TExportValueCtx& settings, const TRegChannelItem& item,
                                  const std::string& baseName);

// Writes the export the settings describe (which must be a
// TExportValueCtx, else ERegArchive "?"). Nothing happens on a closed
// connection. Each file is written as its ".tmp" and renamed onto its
// name when complete; progress becomes 100 only when everything is
// written. Setting cancel stops at the next row or channel: the current
// ".tmp" stays, finished files stay, progress is not set. An empty or
// reversed range, a Period below 1 and two channels that would write one
// file raise ERegArchive before any file is made; a failed rename raises
// the system's error and keeps the ".tmp".
void ExportMeasurements(Db::TConnection& connection, const TExportCtx& settings, std::atomic<std::int32_t>* progress,
                        const std::atomic<bool>* cancel);

// The work of one ExportMeasurements call, for that call and its tests.
class TMeasurementExport {
public:
    TMeasurementExport(Db::TConnection& connection, const TExportValueCtx& settings,
                       const std::atomic<bool>* cancel);
    TMeasurementExport(const TMeasurementExport&) = delete;
    TMeasurementExport& operator=(const TMeasurementExport&) = delete;

    // The chosen channels of the view, in kind and index order, each with
    // one piece (fields only, no samples) per tape touching the range.
    void LoadChannels();
    // Writes the file or files; false when cancelled.
    bool Write();

    std::vector<TRegChannelItemPtr> Items;
    // Called after each data row is written; tests watch the pieces.
    std::function<void(const TMeasurementExport&)> OnRow;

private:
    bool Cancelled() const { return FCancel && FCancel->load(std::memory_order_relaxed); }
    void LoadPieces();
    // The piece the cursor is on gets its samples when it has none.
    void LoadCursorPiece(TRegChannelItem& item);
    void StartCursor(TRegChannelItem& item);
    void StepCursor(TRegChannelItem& item);
    void AppendRowStart(std::string& line, std::int64_t row, ArchiveTime grid) const;
    std::int64_t RowCount() const;
    // One table of the given items into path; false when cancelled.
    bool WriteTable(const std::vector<TRegChannelItem*>& items, const std::string& tmpPath,
                    const std::string& finalPath);
    // The final file of each item of a per-channel export; two alike raise.
    std::vector<std::string> ChannelPaths() const;

    Db::TConnection& FConnection;
    const TExportValueCtx& FSettings;
    const std::atomic<bool>* FCancel;
    ArchiveTime FStart;
    ArchiveTime FEnd;
    std::string FSeparator;
    // The date and time pictures read once; their texts go into the row
    // as they are when no text of theirs is ever quoted.
    TMbTimeStampPicture FDatePicture;
    TMbTimeStampPicture FTimePicture;
    bool FStampsUnquoted;
    Db::TQuery FBlobQuery;
};

}  // namespace RegArchive
