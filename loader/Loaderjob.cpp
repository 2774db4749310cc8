#include "loader/Loaderjob.h"

#include "archive/Dbprovider.h"

TRegSync::TRegSync()
    : channels(std::make_unique<rtl::TStringList>()),
      connection(std::make_unique<Db::TConnection>()),
      query(std::make_unique<Db::TQuery>(connection.get())),
      sql1(std::make_unique<Db::TQuery>(connection.get())),
      sql2(std::make_unique<Db::TQuery>(connection.get())),
      lock(std::make_unique<RegSync::TRegSyncObj0>()) {
    channels->SetDelimiter(',');
    channels->SetStrictDelimiter(true);
    connection->SpecificOptions().SetValue("SQL Server.OLEDBProvider", "prNativeClient");
    connection->SpecificOptions().SetValue("SQLite.Direct", "True");
}

TRegSync::~TRegSync() {
    connection->Disconnect();
    sql2.reset();
    sql1.reset();
    query.reset();
    connection.reset();
    channels.reset();
    // The loader's lock never blocks; the time-out matters only for a lock
    // some other thread could hold.
    if (lock->TryLock(10000)) {
        db.reset();
        lock->Unlock();
    }
    db.reset();
    lock.reset();
}

const TCsvEncoding& TRegSync::GetEncoding() const {
    switch (encoding) {
        case encANSI:
            return TCsvEncoding::ANSI();
        case encASCII:
            return TCsvEncoding::ASCII();
        case encUnicode:
            return TCsvEncoding::Unicode();
        case encUTF8:
            return TCsvEncoding::UTF8();
        default:
            return TCsvEncoding::Default();
    }
}

void TRegSync::ConnectDB() {
    SetSQLiteOpenOptions(*connection);
    connection->Connect();
    SetSQLiteSyncOff(*connection);
}
