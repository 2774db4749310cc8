// The connection a worker of the viewer (export, folder import, archive
// copy, maintenance) opens for itself: the same database reached the same
// way as the window's, the login's password included.

#include <gtest/gtest.h>

#include <string>

#include "archive/Database.h"
#include "support/TempDir.h"
#include "viewer/core/Datamodule.h"

namespace {

struct Source {
    const char* Name;
    const char* Provider;
    const char* Authentication;  // empty: no such option
    const char* User;
    const char* Password;
};

void Configure(Db::TConnection& c, const Source& s) {
    c.SetProviderName(s.Provider);
    c.SetServer("plant-db\\archive");
    c.SetDatabase("Котельная");
    c.SetUsername(s.User);
    c.SetPassword(s.Password);
    if (*s.Authentication) c.SpecificOptions().SetValue("Authentication", s.Authentication);
    c.SpecificOptions().SetValue("ODBCDriver", "Archive Driver");
}

TEST(WorkerConnection, TakesEverythingTheWindowsConnectionConnectsWith) {
    const Source sources[] = {
        {"server login", Db::SQLServerProviderName.data(), "auServer", "operator", "p}w;DRIVER=x"},
        {"server login without password", Db::SQLServerProviderName.data(), "auServer", "operator", ""},
        {"system login", Db::SQLServerProviderName.data(), "auWindows", "", ""},
        {"archive file", Db::SQLiteProviderName.data(), "", "", ""},
    };
    for (const Source& s : sources) {
        SCOPED_TRACE(s.Name);
        Db::TConnection window, worker;
        Configure(window, s);
        worker.SetPassword("an earlier one");
        Viewer::CopyConnectionSettings(window, worker);
        EXPECT_EQ(worker.ProviderName(), window.ProviderName());
        const Db::detail::TConnectParams made = worker.ConnectParams(), wanted = window.ConnectParams();
        EXPECT_EQ(made.Database, wanted.Database);
        EXPECT_EQ(made.Server, wanted.Server);
        EXPECT_EQ(made.Username, wanted.Username);
        EXPECT_EQ(made.Password, wanted.Password);
        EXPECT_EQ(made.Options->Values("Authentication"), wanted.Options->Values("Authentication"));
        EXPECT_EQ(Db::detail::BuildODBCConnectionString(made), Db::detail::BuildODBCConnectionString(wanted));
    }
}

TEST(WorkerConnection, ALoginsPasswordReachesTheWorkersConnectionString) {
    Db::TConnection window, worker;
    Configure(window, {"", Db::SQLServerProviderName.data(), "auServer", "operator", "s3cret"});
    Viewer::CopyConnectionSettings(window, worker);
    EXPECT_EQ(Db::detail::BuildODBCConnectionString(worker.ConnectParams()),
              "DRIVER=Archive Driver;SERVER=plant-db\\archive;DATABASE=Котельная;UID=operator;PWD=s3cret;");
}

TEST(WorkerConnection, AnOpenWorkerConnectionIsClosedFirst) {
    testsupport::TempDir dir;
    Db::TConnection window, worker;
    window.SetProviderName(std::string(Db::SQLiteProviderName));
    window.SetDatabase(dir.File("b.vtq"));
    worker.SetProviderName(std::string(Db::SQLiteProviderName));
    worker.SetDatabase(dir.File("a.vtq"));
    worker.SpecificOptions().SetValue("ForceCreateDatabase", "True");
    worker.Connect();
    Viewer::CopyConnectionSettings(window, worker);
    EXPECT_FALSE(worker.Connected());
    EXPECT_EQ(worker.Database(), dir.File("b.vtq"));
}

}  // namespace
