#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "archive/Regsyncobj.h"
#include "loader/Loaderjob.h"

namespace {

TEST(LoaderJob, Defaults) {
    TRegSync job;
    EXPECT_EQ(job.types, rkData);
    EXPECT_EQ(job.address, 1);
    EXPECT_FALSE(job.reload);
    EXPECT_EQ(job.startDate, 0.0);
    EXPECT_EQ(job.hours, 0);
    EXPECT_EQ(job.period, 0.0);
    EXPECT_TRUE(job.target.empty());
    EXPECT_EQ(job.targetKind, tkNativeFolder);
    EXPECT_EQ(job.encoding, encANSI);
    EXPECT_FALSE(job.cleanup);
    EXPECT_EQ(job.csvParams.HeaderMode, 0);
    EXPECT_EQ(job.csvParams.DateFormat, "ddddd");

    ASSERT_NE(job.channels, nullptr);
    EXPECT_EQ(job.channels->Count(), 0);
    ASSERT_NE(job.connection, nullptr);
    EXPECT_FALSE(job.connection->Connected());
    EXPECT_EQ(job.connection->SpecificOptions().Values("SQL Server.OLEDBProvider"), "prNativeClient");
    EXPECT_EQ(job.connection->SpecificOptions().Values("SQLite.Direct"), "True");
    for (Db::TQuery* q : {job.query.get(), job.sql1.get(), job.sql2.get()}) {
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(q->Connection(), job.connection.get());
    }
    EXPECT_NE(dynamic_cast<RegSync::TRegSyncObj0*>(job.lock.get()), nullptr);
    EXPECT_EQ(job.db, nullptr);
}

TEST(LoaderJob, ChannelListSplitsOnlyAtCommas) {
    TRegSync job;
    job.channels->SetDelimitedText("AI 1,Давление котла,DI1");
    ASSERT_EQ(job.channels->Count(), 3);
    EXPECT_EQ(job.channels->Strings(0), "AI 1");
    EXPECT_EQ(job.channels->Strings(1), "Давление котла");
    EXPECT_EQ(job.channels->Strings(2), "DI1");
}

TEST(LoaderJob, EncodingByIndex) {
    const struct {
        std::int32_t Index;
        const TCsvEncoding* Encoding;
    } cases[] = {
        {0, &TCsvEncoding::Default()},  {1, &TCsvEncoding::ANSI()},     {2, &TCsvEncoding::ASCII()},
        {3, &TCsvEncoding::Unicode()},  {4, &TCsvEncoding::UTF8()},     {5, &TCsvEncoding::Default()},
        {-1, &TCsvEncoding::Default()}, {1000, &TCsvEncoding::Default()},
    };
    TRegSync job;
    for (const auto& c : cases) {
        job.encoding = c.Index;
        EXPECT_EQ(&job.GetEncoding(), c.Encoding) << c.Index;
    }
}

// A lock that counts what it is asked, its counters outliving the job.
struct LockLog {
    std::vector<std::uint32_t> TryLocks;
    int Unlocks = 0;
    bool Destroyed = false;
};

class CountingLock : public RegSync::TRegSyncObj {
public:
    CountingLock(LockLog& log, bool grant) : FLog(log), FGrant(grant) {}
    ~CountingLock() override { FLog.Destroyed = true; }
    bool TryLock(std::uint32_t timeout) override {
        FLog.TryLocks.push_back(timeout);
        return FGrant;
    }
    bool Lock() override { return FGrant; }
    void Unlock() override { ++FLog.Unlocks; }

private:
    LockLog& FLog;
    bool FGrant;
};

TEST(LoaderJob, DestructionAsksTheLockOnceAndFreesTheWriterEitherWay) {
    for (const bool grant : {true, false}) {
        for (const bool withWriter : {true, false}) {
            SCOPED_TRACE(testing::Message() << "grant " << grant << ", writer " << withWriter);
            LockLog log;
            {
                TRegSync job;
                job.lock = std::make_unique<CountingLock>(log, grant);
                if (withWriter) job.db = std::make_unique<RegSync::TRegSyncDB>();
            }
            EXPECT_EQ(log.TryLocks, std::vector<std::uint32_t>{10000});
            EXPECT_EQ(log.Unlocks, grant ? 1 : 0);
            EXPECT_TRUE(log.Destroyed);
        }
    }
}

}  // namespace
