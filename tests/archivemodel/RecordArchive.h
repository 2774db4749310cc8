#pragma once
// An archive of records for the record exports: two recorders with their
// channels and event logs as the download's writer stores them, three
// views, totaliser report rows of every period and labels with and
// without recorder, channel and tag number.
//
// Recorder 1 (serial 1234, model M1, named `Котёл; "А"`): АВ1, АВ2
// ("Температура"), ДВ1, СМ1, СМ2, СЧ1 ("Газ"), СЧ2 ("Расход").
// Recorder 2 (serial 3000000000, model M2, no name): АВ1, СЧ1, СЧ2.
// View 1 holds the events of both and the totalisers СМ1 (2 decimals),
// СМ2, СЧ1 (7 decimals), СЧ2 (no precision) of recorder 1 and СЧ1
// (0 decimals) of recorder 2; view 2 the events of recorder 1 again; view
// 3 the events of recorder 2 and its СЧ2.

#include <cstdint>
#include <limits>
#include <string>

#include "archive/Archiveschema.h"
#include "archive/Database.h"
#include "archive/Regsyncdb.h"
#include "archive/Tapechannelmap.h"
#include "archivemodel/Archivetime.h"
#include "platform/DateTime.h"
#include "records/Regeventlog.h"
#include "support/DeviceBuilder.h"

namespace archivemodeltest {

struct TRecordArchive {
    std::int64_t Dev1 = -1, Dev2 = -1;
    // chinfo ids.
    std::int64_t Sum1 = -1, Sum2 = -1, Gas = -1, Flow = -1, Dev2Cnt1 = -1, Dev2Cnt2 = -1;
    // An analog input of an unknown kind, whose short name "0.0 / 9.0" holds a '/'.
    std::int64_t Odd = -1;

    explicit TRecordArchive(Db::TConnection& c) : FConn(c) {
        c.SetProviderName("SQLite");
        RegArchive::CreateDatabase(c);
        RegSync::TRegSyncDB writer;
        writer.SetConnection(&c);
        RegSync::TChannelMap map1, map2;
        writer.AddDevice(0, 1234, "M1", Dev1);
        writer.AddChannels(*testsupport::DeviceBuilder(Firmware).AI(2).DI(1).Blocks(2, 2, 0, 0, 0).Make(), &map1,
                           Dev1);
        writer.AddDevice(0, 3000000000u, "M2", Dev2);
        writer.AddChannels(*testsupport::DeviceBuilder(Firmware).AI(1).Blocks(0, 2, 0, 0, 0).Make(), &map2, Dev2);
        Exec("UPDATE device SET name='Котёл; \"А\"' WHERE id=" + S(Dev1) + ";UPDATE device SET name='' WHERE id=" +
             S(Dev2) + ";UPDATE chinfo SET name=NULL");
        Sum1 = Chinfo(Dev1, 4, 0);
        Sum2 = Chinfo(Dev1, 4, 1);
        Gas = Chinfo(Dev1, 5, 0);
        Flow = Chinfo(Dev1, 5, 1);
        Dev2Cnt1 = Chinfo(Dev2, 5, 0);
        Dev2Cnt2 = Chinfo(Dev2, 5, 1);
        Odd = Chinfo(Dev2, 0, 0);
        Exec("UPDATE chinfo SET s_type=9 WHERE id=" + S(Odd));
        Exec("UPDATE chinfo SET name='Температура' WHERE id=" + S(Chinfo(Dev1, 0, 1)) +
             ";UPDATE chinfo SET name='Газ' WHERE id=" + S(Gas) + ";UPDATE chinfo SET name='Расход' WHERE id=" +
             S(Flow));
        Exec("INSERT INTO history (id, name) VALUES (1, 'Котельная'), (2, 'Дубль'), (3, 'Второй');"
             "INSERT INTO history_event (history_id, vindex, device_id) VALUES (1, 0, " + S(Dev1) + "), (1, 1, " +
             S(Dev2) + "), (2, 0, " + S(Dev1) + "), (3, 0, " + S(Dev2) + ");"
             "INSERT INTO history_ch (history_id, vindex, chinfo_id, prec) VALUES (1, 0, " + S(Chinfo(Dev1, 0, 0)) +
             ", 1), (1, 1, " + S(Sum1) + ", 2), (1, 2, " + S(Sum2) + ", 2), (1, 3, " + S(Gas) + ", 7), (1, 4, " +
             S(Flow) + ", NULL), (1, 5, " + S(Dev2Cnt1) + ", 0), (3, 0, " + S(Dev2Cnt2) + ", 1)");
        WriteEvents(writer, map1, map2);
        WriteReports();
        WriteLabels();
        writer.SetConnection(nullptr);
    }

    // Days since 1899-12-30 of a local (standard) time.
    static double When(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
        return rtl::EncodeDateTime(y, mo, d, h, mi, s, ms);
    }

private:
    static constexpr std::uint32_t Firmware = 0x02015000;

    static std::string S(std::int64_t v) { return std::to_string(v); }
    static std::string Stamp(double when) {
        return S(RegArchive::ArchiveTime(MbTimeStampFromDateTime(when)).ColumnValue());
    }
    static std::string Minutes(double when) {
        return S(RegArchive::PackMinuteTime(RegArchive::ArchiveTime(MbTimeStampFromDateTime(when))));
    }
    void Exec(const std::string& sql) { FConn.ExecSQL(sql); }
    std::int64_t Chinfo(std::int64_t device, int type, int index) {
        Db::TQuery q(&FConn);
        q.SetSQL("SELECT id FROM chinfo WHERE device_id=:d AND ch_type=:t AND ch_index=:i");
        q.ParamByName("d").SetLargeInt(device);
        q.ParamByName("t").SetInteger(type);
        q.ParamByName("i").SetInteger(index);
        return Db::ReadQuery(q, [&] { return q.Eof() ? std::int64_t{-1} : q.Fields(0).AsLargeInt(); });
    }

    using TItem = TRegEventLog::TRegEventItem;
    static TItem Event(std::uint32_t id, int day, int hour, int minute, int second, int hundredths,
                       std::int8_t srcType, std::uint32_t channel, std::int8_t type) {
        TItem e;
        e.EventId = id;
        e.Begin = rdt_stamp{rdt_make_date(24, 1, unsigned(day), 1), rdt_make_time(unsigned(hour), unsigned(minute),
                                                                                 unsigned(second),
                                                                                 unsigned(hundredths))};
        e.SrcType = srcType;
        e.SrcChannel = channel;
        e.Type = type;
        return e;
    }

    // Range of the tests: 2024-01-10 to 2024-01-20. Recorder 1 has events
    // 1, 2, 5 and 6 of the range, recorder 2 events 3 and 4; one event
    // lies just before the range and one at its end.
    void WriteEvents(RegSync::TRegSyncDB& writer, const RegSync::TChannelMap& map1,
                     const RegSync::TChannelMap& map2) {
        TRegEventLog log1;
        log1.Version = Firmware;
        TItem alarm = Event(101, 10, 0, 0, 0, 0, 0, 1, 3);  // АВ2, "В", at the range's start
        alarm.Alarm = true;
        alarm.Value = 1234.5f;
        alarm.Prec = 1;
        TItem schedule = Event(102, 11, 8, 30, 15, 47, 4, 0, 11);
        schedule.Ack = true;
        schedule.End = rdt_stamp{rdt_make_date(24, 1, 11, 4), rdt_make_time(9, 0, 0, 0)};
        TItem overload = Event(103, 14, 12, 0, 0, 99, 2, 0, 4);  // СМ1
        overload.Alarm = overload.Ack = true;
        overload.Value = std::numeric_limits<float>::infinity();  // a positive overload
        overload.Prec = 2;
        TItem recorder = Event(104, 15, 6, 0, 0, 0, 8, 3, 0);
        TItem before = Event(100, 9, 23, 59, 59, 99, 8, 0, 0);
        TItem atEnd = Event(105, 20, 0, 0, 0, 0, 8, 0, 0);
        log1.Items = {alarm, schedule, overload, recorder, before, atEnd};
        log1.LastId = 105;
        log1.Count = 6;
        TRegEventLog log2;
        log2.Version = Firmware;
        log2.Items = {Event(201, 12, 10, 0, 0, 0, 3, 0, 1), Event(202, 13, 0, 0, 0, 0, 3, 1, 2)};
        log2.LastId = 202;
        log2.Count = 2;
        int total = 0, added = 0, updated = 0;
        writer.SyncEventLog(map1, log1, Dev1, total, added, updated);
        writer.SyncEventLog(map2, log2, Dev2, total, added, updated);
    }

    // Range of the tests: 2024-01-01 to 2024-08-01.
    void WriteReports() {
        auto row = [&](std::int64_t channel, int period, double when, const char* value, const char* counter) {
            Exec("INSERT INTO report (chinfo_id, period, ntime, value, counter) VALUES (" + S(channel) + ", " +
                 S(period) + ", " + Minutes(when) + ", " + value + ", " + counter + ")");
        };
        row(Sum1, 1, When(2024, 1, 1), "NULL", "NULL");              // at the range's start
        row(Sum1, 1, When(2024, 1, 5, 10), "12.5", "7");
        row(Sum1, 2, When(2024, 1, 5), "300", "24");                 // daily
        row(Gas, 3, When(2024, 2, 1), "1234.5", "10");
        row(Flow, 0, When(2024, 2, 2, 3), "1", "1");                 // no period
        row(Dev2Cnt1, 1, When(2024, 3, 1, 5), "99.6", "0");
        row(Flow, 4, When(2024, 3, 4, 6), "2", "2");                 // weekly
        row(Sum1, 3, When(2024, 7, 1), "300", "NULL");               // a summer month
        row(Flow, 1, When(2024, 7, 10, 13), "0.125", "3");           // a summer hour
        row(Dev2Cnt2, 1, When(2024, 7, 10, 13), "5", "5");           // of view 3
        row(Sum1, 1, When(2024, 8, 1), "1", "1");                    // at the range's end
    }

    // Range of the tests: 2024-01-10 to 2024-01-20.
    void WriteLabels() {
        Exec("INSERT INTO labels (device_id, chinfo_id, type, tagid, rtime, username, description) VALUES"
             " (" + S(Dev1) + ", " + S(Flow) + ", 2, 0, " + Stamp(When(2024, 1, 10)) +
             ", 'оператор', 'Смена; \"ночь\"'),"
             " (NULL, NULL, 7, NULL, " + Stamp(When(2024, 1, 12, 8, 0, 0, 550)) +
             ", NULL, 'строка1' || char(13) || char(10) || 'строка2'),"
             " (99, 9999, NULL, 41, " + Stamp(When(2024, 1, 13)) + ", 'op', 'x'),"
             " (" + S(Dev1) + ", NULL, 1, 5, " + Stamp(When(2024, 1, 20)) + ", 'op', 'at the end'),"
             " (" + S(Dev1) + ", NULL, 1, 6, " + Stamp(When(2024, 1, 9, 23, 59, 59, 990)) + ", 'op', 'before')");
    }

    Db::TConnection& FConn;
};

}  // namespace archivemodeltest
