#include "archive/Archiveschema.h"

#include "archive/Dbprovider.h"

namespace RegArchive {

namespace {

constexpr const char* SQLiteScript = R"(CREATE TABLE params (
  name VARCHAR NOT NULL,
  value VARCHAR
);
/
CREATE UNIQUE INDEX IF NOT EXISTS iParamsName ON params (name);
/
INSERT INTO params (name, value)   VALUES ('version', %u);
/
CREATE TABLE device (
  ID INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,
  vendor INTEGER NOT NULL,
  serial INTEGER NOT NULL,
  model VARCHAR,
  swver INTEGER,
  hwver INTEGER,
  info_id INTEGER,
  chinfo BOOLEAN,
  name VARCHAR
);
/
CREATE TABLE chinfo (
  ID INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,
  device_id INTEGER NOT NULL,
  ch_type INTEGER NOT NULL,
  ch_index INTEGER NOT NULL,
  s_type INTEGER,
  s_index INTEGER,
  data INTEGER,
  name VARCHAR,
  FOREIGN KEY (device_id) REFERENCES device (ID) ON DELETE CASCADE ON UPDATE CASCADE
);
/
CREATE INDEX IF NOT EXISTS iChInfoDevID ON chinfo (device_id);
/
CREATE INDEX IF NOT EXISTS chinfo_ch_type ON chinfo (ch_type);
/
CREATE INDEX IF NOT EXISTS chinfo_ch_index ON chinfo (ch_index);
/
CREATE TABLE tape (
  ID INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,
  device_id INTEGER NOT NULL,
  tape_id INTEGER NOT NULL,
  filesize INTEGER NOT NULL,
  tstart BIGINT NOT NULL,
  tstop BIGINT NOT NULL,
  gmc INTEGER NOT NULL,
  tstime FLOAT NOT NULL,
  swver INTEGER NOT NULL,
  info_id INTEGER,
  cfg_id INTEGER,
  FOREIGN KEY (device_id) REFERENCES device (ID) ON DELETE CASCADE ON UPDATE CASCADE
);
/
CREATE INDEX IF NOT EXISTS iTapeDevice ON tape (device_id);
/
CREATE TABLE tapeinfo (
  id INTEGER NOT NULL PRIMARY KEY,
  data BLOB
);
/
CREATE TABLE tapecfg (
  id INTEGER NOT NULL PRIMARY KEY,
  data BLOB
);
/
CREATE TABLE data (
  ID INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,
  tape_id INTEGER NOT NULL,
  chinfo_id INTEGER NOT NULL,
  ch_type INTEGER NOT NULL,
  ch_index INTEGER NOT NULL,
  s_type INTEGER,
  s_index INTEGER,
  vmin FLOAT,
  v0 FLOAT,
  v100 FLOAT,
  vmax FLOAT,
  vfmt INTEGER,
  mcnt INTEGER,
  tdata BLOB,
  FOREIGN KEY (tape_id) REFERENCES tape (ID) ON DELETE CASCADE ON UPDATE CASCADE
);
/
CREATE INDEX IF NOT EXISTS iDataTape ON data (tape_id);
/
CREATE INDEX IF NOT EXISTS data_ch_type ON data (ch_type);
/
CREATE INDEX IF NOT EXISTS data_ch_index ON data (ch_index);
/
CREATE INDEX IF NOT EXISTS data_chinfo_id ON data (chinfo_id);
/
CREATE TABLE eventlog (
  ID INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,
  device_id INTEGER NOT NULL,
  event_id INTEGER,
  tape_id INTEGER,
  tape INTEGER,
  gmc INTEGER,
  alarm BOOLEAN,
  ack BOOLEAN,
  type INTEGER,
  src_type INTEGER,
  ai_type INTEGER,
  src_channel INTEGER,
  chinfo_id INTEGER,
  tstart BIGINT,
  tstop BIGINT,
  value FLOAT,
  prec INTEGER,
  comment VARCHAR,
  FOREIGN KEY (device_id) REFERENCES device (ID) ON DELETE CASCADE ON UPDATE CASCADE
);
/
CREATE INDEX IF NOT EXISTS iEventDevice ON eventlog (device_id);
/
CREATE INDEX IF NOT EXISTS iEventChannel ON eventlog (chinfo_id);
/
CREATE TABLE report (
  ID INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,
  chinfo_id INTEGER NOT NULL,
  period INTEGER,
  ntime BIGINT,
  value FLOAT,
  counter INTEGER,
  FOREIGN KEY (chinfo_id) REFERENCES chinfo (ID) ON DELETE CASCADE ON UPDATE CASCADE
);
/
CREATE INDEX IF NOT EXISTS iReportChannel ON report (chinfo_id);
/
CREATE INDEX IF NOT EXISTS iReportPeriod ON report (period);
/
CREATE TABLE history (
  ID INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,
  name VARCHAR,
  trenddirection INTEGER,
  timedirection INTEGER,
  trendmode INTEGER,
  tagfmt VARCHAR,
  anaxisfmt VARCHAR,
  dnaxisfmt VARCHAR
);
/
CREATE TABLE history_ch (
  ID INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,
  history_id INTEGER NOT NULL,
  vindex INTEGER,
  chinfo_id INTEGER NOT NULL,
  lowvalue FLOAT,
  highvalue FLOAT,
  prec INTEGER,
  units VARCHAR,
  description VARCHAR,
  color INTEGER,
  gridmode INTEGER,
  gridparam FLOAT,
  gridstcount INTEGER,
  axispos FLOAT,
  loff FLOAT,
  uoff FLOAT,
  FOREIGN KEY (history_id) REFERENCES history (ID) ON DELETE CASCADE ON UPDATE CASCADE
);
/
CREATE INDEX IF NOT EXISTS iHistoryChID ON history_ch (history_id);
/
CREATE INDEX IF NOT EXISTS iHistoryChChannelID ON history_ch (chinfo_id);
/
CREATE TABLE history_event (
  ID INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,
  history_id INTEGER NOT NULL,
  vindex INTEGER,
  device_id INTEGER NOT NULL,
  FOREIGN KEY (history_id) REFERENCES history (ID) ON DELETE CASCADE ON UPDATE CASCADE
);
/
CREATE INDEX IF NOT EXISTS iHistoryEventID ON history_event (history_id);
/
CREATE INDEX IF NOT EXISTS iHistoryEventDeviceID ON history_event (device_id);
/
CREATE TABLE labels (
  ID INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,
  device_id INTEGER,
  chinfo_id INTEGER,
  type INTEGER,
  tagid INTEGER,
  rtime BIGINT,
  username VARCHAR,
  description VARCHAR
);
/
CREATE INDEX IF NOT EXISTS iLabelsDevID ON labels (device_id);
/
CREATE INDEX IF NOT EXISTS iLabelsChInfoID ON labels (chinfo_id);
/
CREATE INDEX IF NOT EXISTS iLabelsType ON labels (type);
/
CREATE INDEX IF NOT EXISTS iLabelsTime ON labels (rtime);
/
)";

#define RS_IX_OPTIONS \
    " WITH (PAD_INDEX  = OFF, SORT_IN_TEMPDB = OFF, DROP_EXISTING = OFF, IGNORE_DUP_KEY = OFF, ONLINE = OFF) ON [PRIMARY]"
#define RS_IX(name, table, column) "CREATE NONCLUSTERED INDEX [" name "] ON [dbo].[" table "] ([" column "] ASC)" RS_IX_OPTIONS
#define RS_FK(name, column, table) \
    "  CONSTRAINT " name " FOREIGN KEY (" column ") REFERENCES " table " (ID) ON DELETE CASCADE ON UPDATE CASCADE\n"

// The recorder's unsigned 32-bit numbers (serial, tape id, file size, gmc)
// are BIGINT here: SQL Server's INT would refuse those of 2^31 and above.
constexpr const char* SQLServerScript =
    "CREATE TABLE params (\n"
    "  name VARCHAR(31) NOT NULL,\n"
    "  value VARCHAR(255)\n"
    ")\n/\n"
    "CREATE NONCLUSTERED INDEX [params_name] ON [dbo].[params] ([name] ASC)"
    " WITH (PAD_INDEX  = OFF, IGNORE_DUP_KEY = OFF) ON [PRIMARY]\n/\n"
    "INSERT INTO params (name, value)   VALUES ('version', %u);\n/\n"
    "CREATE TABLE device (\n"
    "  ID INT IDENTITY(1,1) NOT NULL PRIMARY KEY,\n"
    "  vendor INT NOT NULL,\n"
    "  serial BIGINT NOT NULL,\n"
    "  model NVARCHAR(255),\n"
    "  swver INT,\n"
    "  hwver INT,\n"
    "  info_id INT,\n"
    "  chinfo bit,\n"
    "  name NVARCHAR(255)\n"
    ")\n/\n"
    "CREATE TABLE chinfo (\n"
    "  ID INT IDENTITY(1,1) NOT NULL PRIMARY KEY,\n"
    "  device_id INT NOT NULL,\n"
    "  ch_type INT NOT NULL,\n"
    "  ch_index INT NOT NULL,\n"
    "  s_type INT,\n"
    "  s_index INT,\n"
    "  data INT DEFAULT NULL,\n"
    "  name NVARCHAR(255),\n" RS_FK("chinfo_fk1", "device_id", "device") ")\n/\n"
    RS_IX("chinfo_device_id", "chinfo", "device_id") "\n/\n"
    RS_IX("chinfo_ch_type", "chinfo", "ch_type") "\n/\n"
    RS_IX("chinfo_ch_index", "chinfo", "ch_index") "\n/\n"
    "CREATE TABLE tape (\n"
    "  ID INT IDENTITY(1,1) NOT NULL PRIMARY KEY,\n"
    "  device_id INT NOT NULL,\n"
    "  tape_id BIGINT NOT NULL,\n"
    "  filesize BIGINT NOT NULL,\n"
    "  tstart BIGINT NOT NULL,\n"
    "  tstop BIGINT NOT NULL,\n"
    "  gmc BIGINT NOT NULL,\n"
    "  tstime float NOT NULL,\n"
    "  swver INT NOT NULL,\n"
    "  info_id INT,\n"
    "  cfg_id INT,\n" RS_FK("tape_fk1", "device_id", "device") ")\n/\n"
    RS_IX("tape_device_id", "tape", "device_id") "\n/\n"
    "CREATE TABLE tapeinfo (\n"
    "  ID INT NOT NULL PRIMARY KEY,\n"
    "  data IMAGE\n"
    ")\n/\n"
    "CREATE TABLE tapecfg (\n"
    "  ID INT NOT NULL PRIMARY KEY,\n"
    "  data IMAGE\n"
    ")\n/\n"
    "CREATE TABLE data (\n"
    "  ID INT IDENTITY(1,1) NOT NULL PRIMARY KEY,\n"
    "  tape_id INT NOT NULL,\n"
    "  chinfo_id INT,\n"
    "  ch_type INT NOT NULL,\n"
    "  ch_index INT NOT NULL,\n"
    "  s_type INT,\n"
    "  s_index INT,\n"
    "  vmin float,\n"
    "  v0 float,\n"
    "  v100 float,\n"
    "  vmax float,\n"
    "  vfmt INT,\n"
    "  mcnt INT,\n"
    "  tdata IMAGE,\n" RS_FK("data_fk1", "tape_id", "tape") ");\n"
    RS_IX("data_tape_id", "data", "tape_id") "\n/\n"
    RS_IX("data_ch_type", "data", "ch_type") "\n/\n"
    RS_IX("data_ch_index", "data", "ch_index") "\n/\n"
    RS_IX("data_chinfo_id", "data", "chinfo_id") "\n/\n"
    "CREATE TABLE eventlog (\n"
    "  ID INT IDENTITY(1,1) NOT NULL PRIMARY KEY,\n"
    "  device_id INT NOT NULL,\n"
    "  event_id INT,\n"
    "  tape_id BIGINT,\n"
    "  tape INT,\n"
    "  gmc BIGINT,\n"
    "  alarm BIT,\n"
    "  ack BIT,\n"
    "  type INT,\n"
    "  src_type INT,\n"
    "  ai_type INT,\n"
    "  src_channel INT,\n"
    "  chinfo_id INT,\n"
    "  tstart BIGINT,\n"
    "  tstop BIGINT,\n"
    "  value FLOAT,\n"
    "  prec INT,\n"
    "  comment NVARCHAR(255),\n" RS_FK("eventlog_fk1", "device_id", "device") ")\n/\n"
    RS_IX("eventlog_device_id", "eventlog", "device_id") "\n/\n"
    RS_IX("eventlog_chinfo_id", "eventlog", "chinfo_id") "\n/\n"
    "CREATE TABLE report (\n"
    "  ID INT IDENTITY(1,1) NOT NULL PRIMARY KEY,\n"
    "  chinfo_id INT NOT NULL,\n"
    "  period INT,\n"
    "  ntime BIGINT,\n"
    "  value FLOAT,\n"
    "  counter INT,\n" RS_FK("report_fk1", "chinfo_id", "chinfo") ")\n/\n"
    RS_IX("report_chinfo_id", "report", "chinfo_id") "\n/\n"
    "CREATE TABLE history (\n"
    "  ID INT IDENTITY(1,1) NOT NULL PRIMARY KEY,\n"
    "  name NVARCHAR(255),\n"
    "  trenddirection INT,\n"
    "  timedirection INT,\n"
    "  trendmode INT,\n"
    "  tagfmt NVARCHAR(255),\n"
    "  anaxisfmt NVARCHAR(255),\n"
    "  dnaxisfmt NVARCHAR(255)\n"
    ")\n/\n"
    "CREATE TABLE history_ch (\n"
    "  ID INT IDENTITY(1,1) NOT NULL PRIMARY KEY,\n"
    "  history_id INT NOT NULL,\n"
    "  vindex INT,\n"
    "  chinfo_id INT NOT NULL,\n"
    "  lowvalue FLOAT,\n"
    "  highvalue FLOAT,\n"
    "  prec INT,\n"
    "  units NVARCHAR(255),\n"
    "  description NVARCHAR(255),\n"
    "  color INT,\n"
    "  gridmode INT,\n"
    "  gridparam FLOAT,\n"
    "  gridstcount INT,\n"
    "  axispos FLOAT,\n"
    "  loff FLOAT,\n"
    "  uoff FLOAT,\n" RS_FK("history_ch_fk1", "history_id", "history") ")\n/\n"
    RS_IX("history_ch_history_id", "history_ch", "history_id") "\n/\n"
    RS_IX("history_ch_chinfo_id", "history_ch", "chinfo_id") "\n/\n"
    "CREATE TRIGGER history_ch_aft_ins ON history_ch AFTER INSERT AS\n"
    "BEGIN\n"
    "  SET NOCOUNT ON;\n"
    "  UPDATE history_ch SET vindex = ((SELECT ISNULL(max(vindex),0) FROM history_ch)+1)\n"
    "  FROM history_ch INNER JOIN inserted ON history_ch.id = inserted.id;\n"
    "END\n/\n"
    "CREATE TABLE history_event (\n"
    "  ID INT IDENTITY(1,1) NOT NULL PRIMARY KEY,\n"
    "  history_id INT NOT NULL,\n"
    "  vindex INT,\n"
    "  device_id INT NOT NULL,\n" RS_FK("history_event_fk1", "history_id", "history") ")\n/\n"
    RS_IX("history_event_history_id", "history_event", "history_id") "\n/\n"
    RS_IX("history_event_device_id", "history_event", "device_id") "\n/\n"
    "CREATE TABLE labels (\n"
    "  ID INT IDENTITY(1,1) NOT NULL PRIMARY KEY,\n"
    "  device_id INT,\n"
    "  chinfo_id INT,\n"
    "  type INT,\n"
    "  tagid INT,\n"
    "  rtime BIGINT,\n"
    "  username NVARCHAR(255),\n"
    "  description NVARCHAR(255)\n"
    ")\n/\n"
    RS_IX("labels_device_id", "labels", "device_id") "\n/\n"
    RS_IX("labels_chinfo_id", "labels", "chinfo_id") "\n/\n"
    RS_IX("labels_type", "labels", "type") "\n/\n"
    RS_IX("labels_rtime", "labels", "rtime") "\n/\n";

#undef RS_FK
#undef RS_IX
#undef RS_IX_OPTIONS

// A name as a delimited SQL Server identifier.
std::string BracketName(const std::string& name) {
    std::string r = "[";
    for (char c : name) {
        r += c;
        if (c == ']') r += ']';
    }
    return r + "]";
}

void RunCreation(Db::TConnection& connection, int kind) {
    connection.StartTransaction();
    try {
        ExecuteScript(connection, CreationScript(kind), true);
        connection.Commit();
    } catch (...) {
        if (connection.InTransaction()) connection.Rollback();
        throw;
    }
}

}  // namespace

std::vector<std::string> SplitScript(std::string_view script) {
    std::vector<std::string> out;
    std::string current;
    auto flush = [&] {
        if (current.find_first_not_of(" \t\r\n;") != std::string::npos) {
            std::size_t b = current.find_first_not_of(" \t\r\n");
            std::size_t e = current.find_last_not_of(" \t\r\n");
            out.push_back(current.substr(b, e - b + 1));
        }
        current.clear();
    };
    char quote = 0;
    for (char c : script) {
        if (quote) {
            current += c;
            if (c == quote) quote = 0;  // a doubled quote closes and reopens
            continue;
        }
        if (c == '\'' || c == '"') {
            quote = c;
            current += c;
        } else if (c == '/') {
            flush();
        } else {
            current += c;
        }
    }
    flush();
    return out;
}

bool ExecuteScript(Db::TConnection& connection, std::string_view script, bool raiseOnError) {
    for (const std::string& statement : SplitScript(script)) {
        try {
            connection.ExecSQL(statement);
        } catch (const Db::EDatabaseError&) {
            if (raiseOnError) throw;
            return false;
        }
    }
    return true;
}

std::string CreationScript(int providerKind) {
    return rtl::Format(providerKind == 1 ? SQLServerScript : SQLiteScript, ArchiveSchemaVersion);
}

void CreateDatabase(Db::TConnection& connection) {
    const std::string& provider = connection.ProviderName();
    if (provider == Db::SQLServerProviderName) {
        const std::string name = connection.Database();
        connection.Disconnect();
        connection.SetDatabase("master");
        try {
            connection.Connect();
            connection.ExecSQL("CREATE DATABASE " + BracketName(name));
        } catch (...) {
            connection.Disconnect();
            connection.SetDatabase(name);
            throw;
        }
        connection.Disconnect();
        connection.SetDatabase(name);
        SetSQLiteCreateOptions(connection);
        connection.Connect();
        SetSQLiteSyncOn(connection);
        RunCreation(connection, 1);
    } else if (provider == Db::SQLiteProviderName) {
        SetSQLiteCreateOptions(connection);
        connection.Connect();
        SetSQLiteSyncOn(connection);
        RunCreation(connection, 0);
    }
}

}  // namespace RegArchive
