#pragma once
// An archive with real samples for the tape data window: one recorder of
// two analog inputs and one discrete input, two tapes of 3600 cycles of
// 100 ms one after the other. Analog sample t of input ch reads 7 t + ch.

#include <string>
#include <vector>

#include "archivemodel/ArchiveFixtures.h"
#include "archivemodel/TrendArchive.h"
#include "platform/DateTime.h"
#include "support/TempDir.h"
#include "viewer/core/Tapedata.h"

namespace viewertest {

struct TTapeArchive {
    static constexpr std::uint32_t Cycles = 3600;

    TTapeArchive() {
        {
            archivemodeltest::TTrendArchiveWriter w(Path, archivemodeltest::TrendConfig(2, 0, 1, 0));
            Device = w.AddRecorder(4660);
            w.AddTape(Device, 0x2A, Start, Cycles);
            w.AddTape(Device, 0x2B, rtl::IncMilliSecond(Start, 360000), Cycles);
        }
        archivemodeltest::ExecOn(Path,
                                 "UPDATE chinfo SET s_type=0, s_index=ch_index WHERE ch_type=0;"
                                 "UPDATE chinfo SET name='Температура' WHERE ch_type=0 AND ch_index=0;"
                                 "UPDATE chinfo SET name='' WHERE ch_type<>0 OR ch_index<>0;"
                                 "UPDATE data SET vmin=0, vmax=65532, vfmt=0 WHERE ch_type=0;");
        Connection.SetProviderName("SQLite");
        Connection.SetDatabase(Path);
        Connection.Connect();
        Tapes.SetConnection(&Connection);
        Tapes.SetSQL("SELECT * FROM tape ORDER BY tstart");
        Tapes.Open();
    }
    // The recorder's channel of a kind and index, as the picker gives it.
    Viewer::TTapeChannel Channel(int type, int index) {
        Db::TQuery q(&Connection);
        q.SetSQL("SELECT id, ch_type, ch_index, s_type, s_index, name FROM chinfo WHERE device_id=" +
                 std::to_string(Device) + " AND ch_type=" + std::to_string(type) +
                 " AND ch_index=" + std::to_string(index));
        q.Open();
        Viewer::TTapeChannel c;
        c.ID = q.Fields(0).AsLargeInt();
        c.ch_type = q.Fields(1).AsInteger();
        c.ch_index = q.Fields(2).AsInteger();
        c.s_type = q.Fields(3).AsInteger();
        c.s_index = q.Fields(4).AsInteger();
        c.ChannelName = RegArchive::ChannelShortName(c.ch_type, c.ch_index, c.s_type, c.s_index);
        c.name = q.Fields(5).AsString();
        return c;
    }

    testsupport::TempDir Dir;
    std::string Path = Dir.File("tapes.vtq");
    rtl::TDateTime Start = rtl::EncodeDateTime(2024, 3, 10, 23, 57, 0, 0);  // the first tape crosses midnight
    std::int64_t Device = 0;
    Db::TConnection Connection;
    RegArchive::TRegDataSet Tapes{"Tapes"};
};

}  // namespace viewertest
