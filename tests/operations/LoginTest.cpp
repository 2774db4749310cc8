// The recorder login against the emulator's own SRP side, over TCP and the
// pseudo-terminal: when a login is needed, right, wrong and remembered
// passwords, what the recorder's replies may not do, and the messages.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ModbusMaster/ModbusMaster.h"
#include "model/Registratorinfo.h"
#include "operations/Regconfigop.h"
#include "support/EmulatorSession.h"
#include "tools/recorder-emulator/LoginFunctions.h"
#include "tools/recorder-emulator/RecorderFunctions.h"

using namespace Registrator;
using emulator::Bytes;

namespace {

// Logs in to an emulated recorder with the SRP exchange and checks who is asked for a password,
// which requests go out and which exception a failure raises. Login reads the protection
// registers, takes the password from the credential cache or the callback, and sends two login
// requests, one for each step. The cache belongs to the class and outlives an operations object,
// so it is cleared before and after a test. The list of callback calls and the device's request
// log show where a password came from, and CloseAll makes a later login need one again.
constexpr std::uint8_t Unit = 2;
// Without this bit in the options Login returns true and sends nothing, not even the register
// read.
constexpr std::uint32_t PasswordProtection = 1u << 16;

enum class Link { Tcp, Pty };

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Link;
// otherwise failures would not print the link's name.
void PrintTo(Link link, std::ostream* out) { *out << (link == Link::Tcp ? "TCP" : "pty"); }

// The result becomes the suffix of the test name, which GoogleTest limits to letters, digits and
// underscores and requires to be unique among the parameters.
std::string LinkName(const ::testing::TestParamInfo<Link>& info) {
    return info.param == Link::Tcp ? "Tcp" : "Pty";
}

// One call of the password callback as the login made it.
struct Asked {
    // The values as Login passed them in, taken before the callback overwrites them.
    bool Remember;
    std::string Password;
    std::uint32_t Level;
};

// One emulator, one operations object and one TRegInfo serve a whole test, so a test can log in
// several times and tell a cached password from a typed one by the growth of FAsked.
class Login : public ::testing::TestWithParam<Link> {
protected:
    void SetUp() override {
        // The cache is static, so entries from another test in the same process could otherwise
        // answer in place of the callback.
        TRegConfigOp::ClearCredentialCache();
        FRecorder.InstallRecorder();
        FLogin = emulator::InstallLogin(Dev(), true);
        FLink = &FRecorder.Connect(GetParam() == Link::Tcp ? testsupport::Link::Tcp : testsupport::Link::Pty);
        // Describes the recorder the cache entries are filed for: changing FactoryNumber makes it
        // another recorder with no entry.
        FInfo.Options = PasswordProtection;
        FInfo.Brand = 2;
        FInfo.ModelCode = 51;
        FInfo.FactoryNumber = 7001;
    }
    void TearDown() override { TRegConfigOp::ClearCredentialCache(); }
    emulator::Device& Dev() { return FRecorder.Dev(); }

    // A callback that answers with the password and remember flag given,
    // and keeps what it was called with.
    TRegPasswordEvent Answer(std::string password, bool remember, std::uint32_t level = 0) {
        // Captures this, so the returned callback must not outlive the fixture.
        return [this, password, remember, level](TRegConfigOp& sender, const TRegInfo& info, bool& r,
                                                  std::string& p, std::uint32_t& l) {
            // Login must hand on the caller's own objects, not copies.
            EXPECT_EQ(&sender, &FOp);
            EXPECT_EQ(&info, &FInfo);
            FAsked.push_back({r, p, l});
            r = remember;
            p = password;
            // 0 leaves the level as Login set it.
            if (level != 0) l = level;
            return true;
        };
    }
    bool Run(const TRegPasswordEvent& callback, std::uint32_t level = 1) {
        return FOp.Login(*FLink, Unit, callback, FInfo, level);
    }
    // Function codes of the requests the device got since the last call.
    std::vector<std::uint8_t> Functions() {
        std::vector<std::uint8_t> out;
        // An empty PDU counts as 0, so it still shows up in a comparison.
        for (const auto& r : Dev().Requests()) out.push_back(r.Pdu.empty() ? 0 : r.Pdu[0]);
        Dev().ClearLog();
        return out;
    }
    // Leaves the log alone, in contrast to Functions, so a second call in one test returns the
    // earlier login requests too unless ClearLog came between.
    std::vector<Bytes> LoginPdus() const {
        std::vector<Bytes> out;
        for (Bytes& pdu : FRecorder.Pdus())
            if (!pdu.empty() && pdu[0] == emulator::LoginFunction) out.push_back(std::move(pdu));
        return out;
    }

    // The parameter is set before the fixture is constructed, so a member initialiser may read it.
    testsupport::EmulatorSession FRecorder{
        GetParam() == Link::Tcp ? testsupport::Link::Tcp : testsupport::Link::Pty, Unit, "login"};
    std::shared_ptr<emulator::LoginStore> FLogin;
    ModbusMaster::CBaseModbus* FLink = nullptr;
    TRegInfo FInfo;
    TRegConfigOp FOp;
    std::vector<Asked> FAsked;
};

// Modbus function 4 reads input registers, here the ones that tell which levels are protected and
// open.
const std::vector<std::uint8_t> RegisterReadOnly{4};
// The register read, then the two steps of one SRP exchange. A second attempt would make the list
// longer.
const std::vector<std::uint8_t> FullLogin{4, emulator::LoginFunction, emulator::LoginFunction};

// Passes when run throws E or a class derived from it. Another exception is not caught here and
// fails the test through GoogleTest. A code is looked for with its quotation marks, so auth error
// 1 can't match auth error 10; an empty code checks just the type.
template <class E>
void ExpectFailure(const std::function<void()>& run, const std::string& code) {
    try {
        run();
        ADD_FAILURE() << "no failure";
    } catch (const E& e) {
        if (!code.empty()) {
            EXPECT_NE(e.Message().find("\"" + code + "\""), std::string::npos) << e.Message();
        }
    }
}

// Each request is 135 bytes: function, a constant 1, the step, the level in four bytes from the
// lowest up, then a field of 128 bytes that holds A in step 0. In step 1 the first 32 bytes of
// that field are different and the other 96 remain from A.
TEST_P(Login, RightPasswordOpensTheLevelWithoutSendingIt) {
    FLogin->SetPassword(1, "Secret-15");
    ASSERT_TRUE(Run(Answer("Secret-15", false)));
    ASSERT_EQ(FAsked.size(), 1u);
    // The callback starts from no remembering, an empty password and the level asked for.
    EXPECT_FALSE(FAsked[0].Remember);
    EXPECT_EQ(FAsked[0].Password, "");
    EXPECT_EQ(FAsked[0].Level, 1u);
    // The mask has one bit for a level, so level 1 gives 1 and level 2 gives 2.
    EXPECT_EQ(FLogin->OpenMask(), 1u);

    const auto pdus = LoginPdus();
    ASSERT_EQ(pdus.size(), 2u);
    for (const Bytes& pdu : pdus) {
        ASSERT_EQ(pdu.size(), 135u);  // 136 with the unit
        EXPECT_EQ(pdu[1], 1);
        EXPECT_EQ(Bytes(pdu.begin() + 3, pdu.begin() + 7), (Bytes{1, 0, 0, 0}));
        EXPECT_EQ(std::string(pdu.begin(), pdu.end()).find("Secret-15"), std::string::npos);
    }
    EXPECT_EQ(pdus[0][2], 0);
    EXPECT_EQ(pdus[1][2], 1);
    EXPECT_NE(Bytes(pdus[0].begin() + 7, pdus[0].begin() + 39), Bytes(pdus[1].begin() + 7, pdus[1].begin() + 39));
    EXPECT_EQ(Bytes(pdus[0].begin() + 39, pdus[0].end()), Bytes(pdus[1].begin() + 39, pdus[1].end()))
        << "the tail of A stays in the second request";
    Dev().ClearLog();

    // Open now: the registers say so and nobody is asked.
    EXPECT_TRUE(Run(Answer("unused", false)));
    EXPECT_EQ(Functions(), RegisterReadOnly);
    EXPECT_EQ(FAsked.size(), 1u);
}

TEST_P(Login, WrongPasswordIsRefusedAndTheLevelStaysClosed) {
    FLogin->SetPassword(1, "right");
    ExpectFailure<EMBAuthPasswordError>([&] { Run(Answer("wrong", true)); }, "");
    EXPECT_EQ(FLogin->OpenMask(), 0u);
    // Remember was asked for, yet a refused password is not kept.
    FAsked.clear();
    EXPECT_TRUE(Run(Answer("right", false)));
    EXPECT_EQ(FAsked.size(), 1u);
}

// The text "never" is not the password, so a login that succeeds with that callback must have used
// the cache. FAsked therefore counts the misses: one for the first login, one for the other
// factory number, one for level 2 and one after the changed password was refused.
TEST_P(Login, RememberedPasswordServesTheSameRecorderAndLevelOnly) {
    FLogin->SetPassword(1, "first");
    FLogin->SetPassword(2, "second");
    ASSERT_TRUE(Run(Answer("first", true)));
    // Without closing, the open register would satisfy the next login and neither the cache nor
    // the callback would be tried.
    FLogin->CloseAll();
    Dev().ClearLog();

    EXPECT_TRUE(Run(Answer("never", false)));
    EXPECT_EQ(Functions(), FullLogin);
    EXPECT_EQ(FAsked.size(), 1u) << "the cache answered";
    FLogin->CloseAll();

    FInfo.FactoryNumber = 7002;  // another recorder of the same model
    // Remember is false here, so this answer adds no entry for 7002.
    EXPECT_TRUE(Run(Answer("first", false)));
    EXPECT_EQ(FAsked.size(), 2u);
    FInfo.FactoryNumber = 7001;
    FLogin->CloseAll();

    EXPECT_TRUE(Run(Answer("second", false), 2));
    EXPECT_EQ(FAsked.size(), 3u);
    EXPECT_EQ(FAsked.back().Level, 2u);

    // The recorder's password changed: the kept one is refused and dropped.
    FLogin->CloseAll();
    FLogin->SetPassword(1, "changed");
    ExpectFailure<EMBAuthPasswordError>([&] { Run(Answer("never", false)); }, "");
    // The count stays at three: Login reports the refusal and doesn't fall back to the callback
    // within the same call.
    EXPECT_EQ(FAsked.size(), 3u);
    EXPECT_TRUE(Run(Answer("changed", false)));
    EXPECT_EQ(FAsked.size(), 4u);
}

// The callback is asked for level 1 and answers with level 2, which then goes into the request and
// is the one opened. The password is still filed under level 1.
TEST_P(Login, ExchangeUsesTheLevelTheCallbackLeavesAndCachesUnderTheAskedOne) {
    FLogin->SetPassword(2, "two");
    // Register 75 marks protected levels by bit, 3 being levels 1 and 2. Login for level 1 would
    // return true without asking if its bit were clear.
    Dev().SetInputRegister(75, 3);
    ASSERT_TRUE(Run(Answer("two", true, 2)));
    const auto pdus = LoginPdus();
    ASSERT_EQ(pdus.size(), 2u);
    EXPECT_EQ(pdus[0][3], 2);
    EXPECT_EQ(FLogin->OpenMask(), 2u);

    // From the cache the exchange runs with the level asked for, which
    // this recorder does not know.
    Dev().ClearLog();
    Dev().SetInputRegister(75, 3);
    // Register 76 holds the open levels; 0 makes sure the exchange is needed.
    Dev().SetInputRegister(76, 0);
    // The password is found under level 1 and sent with level 1, for which none was set, so the
    // recorder refuses the level and not the password.
    ExpectFailure<EMBAuthUserError>([&] { Run(Answer("never", false)); }, "");
    EXPECT_EQ(FAsked.size(), 1u) << "the entry was under level 1";
}

// SRP works in both directions: the recorder accepts the password, but its own proof doesn't check
// out, so the login must fail. The entry goes even though the password was right.
TEST_P(Login, WrongRecorderProofFailsAndForgetsThePassword) {
    FLogin->SetPassword(1, "pw");
    ASSERT_TRUE(Run(Answer("pw", true)));
    FLogin->CloseAll();
    FLogin->SpoilServerProof(true);
    ExpectFailure<EMBAuthGeneralError>([&] { Run(Answer("never", false)); }, "auth error 4");
    EXPECT_EQ(FAsked.size(), 1u);
    FLogin->SpoilServerProof(false);
    FLogin->CloseAll();
    EXPECT_TRUE(Run(Answer("pw", false)));
    EXPECT_EQ(FAsked.size(), 2u) << "the refused proof forgot the password";
}

// A remembered password that no longer unprotects must not go out as an
// empty one: the entry is dropped, the user is asked, and the answer opens
// the level (the recorder checks the proof, so it was the right password).
TEST_P(Login, CachedPasswordThatCannotBeUnprotectedIsAskedForAgain) {
    // The switch lies outside the fixture, so the destructor puts it back even when a fatal
    // assertion leaves the test early.
    struct TRestore {
        ~TRestore() { SetCachedPasswordUnprotectFails(false); }
    } restore;
    FLogin->SetPassword(1, "kept");
    ASSERT_TRUE(Run(Answer("kept", true)));
    FLogin->CloseAll();
    Dev().ClearLog();

    SetCachedPasswordUnprotectFails(true);
    // Remember has to be false here: a stored answer would serve the last login and hide whether
    // the old entry had been dropped.
    EXPECT_TRUE(Run(Answer("kept", false)));
    ASSERT_EQ(FAsked.size(), 2u);
    EXPECT_EQ(FAsked[1].Password, "");
    EXPECT_EQ(FAsked[1].Level, 1u);
    EXPECT_EQ(Functions(), FullLogin) << "one exchange, with the answer";
    EXPECT_EQ(FLogin->OpenMask(), 1u);

    // Dropped, not only passed over: with the protection back the cache
    // has nothing for the key.
    SetCachedPasswordUnprotectFails(false);
    FLogin->CloseAll();
    EXPECT_TRUE(Run(Answer("kept", false)));
    EXPECT_EQ(FAsked.size(), 3u);
}

// Runs the Login tests twice, by socket and by pseudo-terminal. LoginRules below derives from the
// fixture to get a suite of its own, which can then be bound to one link.
INSTANTIATE_TEST_SUITE_P(Links, Login, ::testing::Values(Link::Tcp, Link::Pty), LinkName);

// The remaining rules do not depend on the link.
class LoginRules : public Login {};

// Protected and Open are masks, bit 0 for level 1. With Protected 2 level 1 is free and with Open
// 1 it is already open, so both rows return true after the register read. Levels 0 and 3 are
// refused before a request goes out, while a missing callback is noticed after the read, when a
// password turns out to be needed.
TEST_P(LoginRules, WhenNoExchangeIsNeeded) {
    struct Case {
        const char* Name;
        std::uint32_t Options;
        std::uint16_t Protected, Open;
        std::uint32_t Level;
        bool Callback;
        std::vector<std::uint8_t> Sent;
        const char* Code;  // nullptr: true
    } cases[] = {
        {"no protection", 0, 3, 0, 1, true, {}, nullptr},
        {"other level protected", PasswordProtection, 2, 0, 1, true, {4}, nullptr},
        {"already open", PasswordProtection, 1, 1, 1, true, {4}, nullptr},
        {"level 0", PasswordProtection, 3, 0, 0, true, {}, "auth error 3"},
        {"level 3", PasswordProtection, 3, 0, 3, true, {}, "auth error 3"},
        {"no callback", PasswordProtection, 1, 0, 1, false, {4}, "auth needed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        FInfo.Options = c.Options;
        Dev().SetInputRegister(75, c.Protected);
        Dev().SetInputRegister(76, c.Open);
        Dev().ClearLog();
        // A default-constructed event stands for no callback.
        const TRegPasswordEvent callback = c.Callback ? Answer("x", false) : TRegPasswordEvent{};
        if (c.Code)
            ExpectFailure<EMBInternalError>([&] { Run(callback, c.Level); }, c.Code);
        else
            EXPECT_TRUE(Run(callback, c.Level));
        EXPECT_EQ(Functions(), c.Sent);
        // FAsked isn't cleared between rows, so a call in an earlier row would fail the later ones
        // too.
        EXPECT_TRUE(FAsked.empty());
    }
}

// The accepted length is 1 to 15 characters: 0 and 16 give !ps and 15 logs in. The check comes
// after the callback has answered and before the first login request.
TEST_P(LoginRules, PasswordLengthAndCancel) {
    FLogin->SetPassword(1, "fifteen-chars-x");
    const std::string fifteen = "fifteen-chars-x";
    ExpectFailure<EMBInternalError>([&] { Run(Answer("", false)); }, "!ps");
    ExpectFailure<EMBInternalError>([&] { Run(Answer(fifteen + "y", false)); }, "!ps");
    EXPECT_TRUE(LoginPdus().empty()) << "nothing sent for a refused password";

    const TRegPasswordEvent cancel = [](TRegConfigOp&, const TRegInfo&, bool&, std::string&, std::uint32_t&) {
        return false;
    };
    // A cancel is a false result, not an exception, so callers have to handle both.
    EXPECT_FALSE(Run(cancel));
    EXPECT_TRUE(LoginPdus().empty());

    EXPECT_TRUE(Run(Answer(fifteen, false)));
}

// Replies the recorder might give, and what each is taken for. Step 0 is
// answered by the script when Start is set, else by the login store.
TEST_P(LoginRules, RepliesOfTheRecorder) {
    FLogin->SetPassword(1, "pw");
    // Copied so that the handlers hold the store themselves and don't reach through the fixture.
    auto login = FLogin;
    // Function code plus 137 bytes. The status is zero, so the reply is not a refusal, and B is
    // zero, a value an SRP client has to abort on.
    Bytes zeroB(1 + 137, 0);
    zeroB[0] = emulator::LoginFunction;
    struct Case {
        const char* Name;
        bool Start;  // the script answers step 0, else step 1
        Bytes Reply;
        // Byte 1 of the reply is the status: 1 is a refused level at both steps, 2 a wrong
        // password at step 1, and the other non-zero values here, like short replies, are internal
        // errors. Their code tells the step: auth error 1 for step 0 and auth error 3 for step 1.
        int Kind;    // 0 internal, 1 user, 2 password, 3 general
        const char* Code;
    } cases[] = {
        {"step 0 level refused", true, {110, 1}, 1, ""},
        {"step 0 other status", true, {110, 7}, 0, "auth error 1"},
        {"step 0 short", true, {110, 0, 0, 0, 0, 0, 1, 2, 3, 4}, 0, "auth error 1"},
        {"step 0 empty", true, {110}, 0, "auth error 1"},
        {"step 0 B zero", true, zeroB, 3, "auth error 2"},
        {"step 1 level refused", false, {110, 1}, 1, ""},
        {"step 1 wrong password", false, {110, 2}, 2, ""},
        {"step 1 other status", false, {110, 9}, 0, "auth error 3"},
        {"step 1 short", false, {110, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2}, 0, "auth error 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Remember the password first, so the failure's effect on the cache shows.
        Dev().SetHandler(emulator::LoginFunction, [login](const Bytes& r) { return login->Serve(r); });
        // The row before ended with the level open; left so, the next login would make no exchange
        // and store nothing.
        login->CloseAll();
        ASSERT_TRUE(Run(Answer("pw", true)));
        login->CloseAll();
        Dev().SetHandler(emulator::LoginFunction, [login, c](const Bytes& r) {
            // r[2] is the step. With Start true, step 0 matches and gets the scripted reply. With
            // Start false, step 0 goes to the store and step 1, where both sides are false, gets
            // the script.
            if ((r[2] == 0) == c.Start) return c.Reply;
            return login->Serve(r);
        });
        FAsked.clear();
        const auto run = [&] { Run(Answer("pw", false)); };
        switch (c.Kind) {
            case 0: ExpectFailure<EMBInternalError>(run, c.Code); break;
            case 1: ExpectFailure<EMBAuthUserError>(run, ""); break;
            case 2: ExpectFailure<EMBAuthPasswordError>(run, ""); break;
            default: ExpectFailure<EMBAuthGeneralError>(run, c.Code); break;
        }
        EXPECT_TRUE(FAsked.empty()) << "the cache answered";
        Dev().SetHandler(emulator::LoginFunction, [login](const Bytes& r) { return login->Serve(r); });
        // Remember is false in this login, so the row leaves no entry behind for the next one.
        EXPECT_TRUE(Run(Answer("pw", false)));
        EXPECT_EQ(FAsked.size(), 1u) << "the failure forgot the password";
    }
}

// A Modbus exception says nothing about the password, so the entry stays, in contrast to the
// replies in the table above.
TEST_P(LoginRules, TransportFailureKeepsTheRememberedPassword) {
    FLogin->SetPassword(1, "pw");
    ASSERT_TRUE(Run(Answer("pw", true)));
    FLogin->CloseAll();
    Dev().AddFault({emulator::FaultKind::Exception, emulator::LoginFunction, 2, 1, emulator::ServerFailure});
    EXPECT_THROW(Run(Answer("never", false)), ModbusMaster::EMBServerException);
    EXPECT_TRUE(Run(Answer("never", false)));
    EXPECT_EQ(FAsked.size(), 1u) << "the kept password served again";
}

// Only TCP: these look at the exchange, not the line.
INSTANTIATE_TEST_SUITE_P(Tcp, LoginRules, ::testing::Values(Link::Tcp), LinkName);

// A transport that passes every exchange on and notes its reply wait.
class WaitProbe : public ModbusMaster::CBaseModbus {
public:
    // Keeps a reference, so the wrapped link has to outlive the probe.
    explicit WaitProbe(ModbusMaster::CBaseModbus& inner) : FInner(inner) {}
    bool IsOpen() const override { return FInner.IsOpen(); }
    void Transact(std::uint8_t unit, ModbusMaster::TBaseModbusMessage& message) override {
        // ExchangeTimeout is taken on the probe, so it reflects the probe's own reply timeout, not
        // the inner link's. It is noted before the exchange, which keeps the entry even if
        // Transact throws.
        Waits.push_back({message.RequestFunction(), ExchangeTimeout(message)});
        FInner.Transact(unit, message);
    }
    std::string GetName() const override { return FInner.GetName(); }
    std::string GetDescription(std::uint8_t unit) const override { return FInner.GetDescription(unit); }
    bool GetHostAddress(const std::string& url, std::uint32_t& address) override {
        return FInner.GetHostAddress(url, address);
    }
    // Function code and wait in milliseconds, in the order of sending.
    std::vector<std::pair<std::uint8_t, std::uint32_t>> Waits;

private:
    ModbusMaster::CBaseModbus& FInner;
};

// The login wait is the larger of the link's own and 4000: 1000 is raised, 6000 stays. The
// register read in front keeps the link's own value in both rounds.
TEST_P(LoginRules, LoginExchangesWaitAtLeastFourSeconds) {
    FLogin->SetPassword(1, "pw");
    for (const auto& [own, expected] : {std::pair{1000u, 4000u}, std::pair{6000u, 6000u}}) {
        SCOPED_TRACE(own);
        // A level left open would reduce the second round to the register read.
        FLogin->CloseAll();
        WaitProbe probe(*FLink);
        probe.SetReplyTimeout(own);
        ASSERT_TRUE(FOp.Login(probe, Unit, Answer("pw", false), FInfo, 1));
        const std::vector<std::pair<std::uint8_t, std::uint32_t>> want{
            {4, own}, {emulator::LoginFunction, expected}, {emulator::LoginFunction, expected}};
        EXPECT_EQ(probe.Waits, want);
    }
}

// Conversations on several threads log in to their own recorders at once,
// each keeping its password in the one cache, and each is later served by
// the cache with its own password.
TEST(LoginCache, ServesSeveralThreadsAtOnce) {
    // A plain test has no fixture to clear the cache for it.
    TRegConfigOp::ClearCredentialCache();
    constexpr int Threads = 4;
    // Sized before the threads start, with one element for each thread, so they write to different
    // elements and need no lock.
    std::vector<int> asked(Threads, 0);
    std::vector<int> opened(Threads, 0);
    std::vector<std::thread> workers;
    for (int t = 0; t < Threads; ++t)
        workers.emplace_back([t, &asked, &opened] {
            emulator::EmulatorOptions o;
            o.Unit = Unit;
            // Port 0 lets the system choose a free port, so the emulators don't collide; the link
            // address reads it back after Start.
            o.TcpPort = 0;
            emulator::RecorderEmulator emu(o);
            emu.Start();
            emulator::InstallRecorder(emu.GetDevice(), std::make_shared<emulator::RecorderStore>());
            auto login = emulator::InstallLogin(emu.GetDevice(), true);
            // Different for each thread, so an entry mixed up between recorders fails the login.
            // In UTF-8 it is 14 bytes with a one-digit number, within the limit of 15.
            const std::string password = "пароль " + std::to_string(t);
            login->SetPassword(1, password);
            ModbusMaster::CModbusEth link("mbtcp://127.0.0.1:" + std::to_string(emu.TcpPort()));
            link.Open();
            TRegInfo info;
            info.Options = PasswordProtection;
            info.Brand = 2;
            info.ModelCode = 51;
            // The one field of info that differs between the threads, and so what keeps their
            // cache entries apart.
            info.FactoryNumber = 8000 + t;
            const TRegPasswordEvent answer = [&, t](TRegConfigOp&, const TRegInfo&, bool& remember, std::string& p,
                                                    std::uint32_t&) {
                ++asked[t];
                remember = true;
                // The right password comes once. A second call would give a wrong one, so a lost
                // cache entry shows in both counters.
                p = asked[t] == 1 ? password : "не тот";
                return true;
            };
            TRegConfigOp op;
            for (int round = 0; round < 3; ++round) {
                // An exception leaving a thread function would end the process. A failed login is
                // seen instead as fewer than three openings.
                try {
                    if (op.Login(link, Unit, answer, info, 1)) ++opened[t];
                } catch (const rtl::Exception&) {
                }
                // Closes the level so that the next round needs the password again, this time from
                // the cache.
                login->CloseAll();
            }
            link.Close();
            emu.Stop();
        });
    // Joining makes the counters written by the threads visible here before they are read.
    for (auto& w : workers) w.join();
    for (int t = 0; t < Threads; ++t) {
        SCOPED_TRACE(t);
        EXPECT_EQ(asked[t], 1) << "the cache answered the later rounds";
        EXPECT_EQ(opened[t], 3);
    }
    TRegConfigOp::ClearCredentialCache();
}

}  // namespace
