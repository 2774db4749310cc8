// The remote indicator set-up without its window: the checks before an
// exchange, the stored values, and both exchanges against the emulator's
// indicator on a pseudo-terminal.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "ModbusMaster/MBErrors.h"
#include "ModbusMaster/ModbusRTU.h"
#include "configurator/core/Kvd2setup.h"
#include "platform/IniFile.h"
#include "support/EmulatorSession.h"
#include "tools/recorder-emulator/RemoteIndicator.h"

using namespace Configurator;

namespace {

TKVD2SetupForm GoodKVD2Form() {
    TKVD2SetupForm f;
    f.Port = "ttyUSB0";
    f.ConnBaudIndex = 1;
    f.ConnAddress = "3";
    f.ParamBaudIndex = 1;
    f.ParamAddress = "8";
    f.ParamFontSize = "9";
    f.ParamBrightness = "255";
    return f;
}

}  // namespace

TEST(KVD2SetupChecks, RefusalsNameTheControl) {
    const struct {
        const char* What;
        void (*Spoil)(TKVD2SetupForm&);
        bool OnRead;  // refused by the connection check already
        TKVD2Field Field;
        const char* Text;
    } cases[] = {
        {"no port", [](TKVD2SetupForm& f) { f.Port.clear(); }, true, TKVD2Field::Port,
         "Выберите COM-порт для связи с табло"},
        {"address 0", [](TKVD2SetupForm& f) { f.ConnAddress = "0"; }, true, TKVD2Field::ConnAddress,
         "Выберите адрес табло в сети Modbus"},
        {"address 9", [](TKVD2SetupForm& f) { f.ConnAddress = "9"; }, true, TKVD2Field::ConnAddress,
         "Выберите адрес табло в сети Modbus"},
        {"address x", [](TKVD2SetupForm& f) { f.ConnAddress = "x"; }, true, TKVD2Field::ConnAddress,
         "Выберите адрес табло в сети Modbus"},
        {"address blank", [](TKVD2SetupForm& f) { f.ConnAddress.clear(); }, true, TKVD2Field::ConnAddress,
         "Выберите адрес табло в сети Modbus"},
        {"address -1", [](TKVD2SetupForm& f) { f.ConnAddress = "-1"; }, true, TKVD2Field::ConnAddress,
         "Выберите адрес табло в сети Modbus"},
        {"no speed", [](TKVD2SetupForm& f) { f.ParamBaudIndex = -1; }, false, TKVD2Field::ParamBaudrate,
         "Выберите скорость обмена табло"},
        {"indicator address 9", [](TKVD2SetupForm& f) { f.ParamAddress = "9"; }, false, TKVD2Field::ParamAddress,
         "Выберите адрес табло в сети Modbus"},
        {"font 10", [](TKVD2SetupForm& f) { f.ParamFontSize = "10"; }, false, TKVD2Field::FontSize,
         "Выберите номер шрифта (от 0 до 9)"},
        {"brightness 256", [](TKVD2SetupForm& f) { f.ParamBrightness = "256"; }, false, TKVD2Field::Brightness,
         "Выберите значение яркости (от 0 до 255)"},
        {"brightness $10", [](TKVD2SetupForm& f) { f.ParamBrightness = "$10"; }, false, TKVD2Field::Brightness,
         "Выберите значение яркости (от 0 до 255)"},
        // The first failure wins.
        {"font and brightness", [](TKVD2SetupForm& f) { f.ParamFontSize = "11"; f.ParamBrightness = "999"; }, false,
         TKVD2Field::FontSize, "Выберите номер шрифта (от 0 до 9)"},
    };
    for (const auto& c : cases) {
        TKVD2SetupForm form = GoodKVD2Form();
        c.Spoil(form);
        TKVD2Connection connection;
        TKVD2Settings settings;
        const auto onRead = CheckKVD2Connection(form, connection);
        EXPECT_EQ(onRead.has_value(), c.OnRead) << c.What;
        const auto onWrite = CheckKVD2Write(form, connection, settings);
        ASSERT_TRUE(onWrite) << c.What;
        EXPECT_EQ(onWrite->Field, c.Field) << c.What;
        EXPECT_EQ(onWrite->Text, c.Text) << c.What;
    }
}

TEST(KVD2SetupChecks, GoodFormGivesConnectionAndRegisters) {
    TKVD2Connection connection;
    TKVD2Settings settings;
    ASSERT_FALSE(CheckKVD2Write(GoodKVD2Form(), connection, settings));
    EXPECT_EQ(connection.Port, "ttyUSB0");
    EXPECT_EQ(connection.BaudRate, 19200u);
    EXPECT_EQ(connection.Unit, 3);
    EXPECT_EQ(settings.Address, 8);
    EXPECT_EQ(settings.BaudCode, 1);
    EXPECT_EQ(settings.FontSize, 9);
    EXPECT_EQ(settings.Brightness, 255);
}

TEST(KVD2SetupChecks, UnknownSpeedCodeReadThenWriteIsRefused) {
    TKVD2SetupForm form = GoodKVD2Form();
    ShowKVD2Settings({17, 4, 2, 5}, form);
    EXPECT_EQ(form.ParamBrightness, "17");
    EXPECT_EQ(form.ParamFontSize, "4");
    EXPECT_EQ(form.ParamAddress, "2");
    EXPECT_EQ(form.ParamBaudIndex, -1);
    TKVD2Connection connection;
    TKVD2Settings settings;
    const auto refusal = CheckKVD2Write(form, connection, settings);
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->Field, TKVD2Field::ParamBaudrate);
    ShowKVD2Settings({17, 4, 2, 1}, form);
    EXPECT_EQ(form.ParamBaudIndex, 1);
}

TEST(KVD2SetupStore, HandedAddressWinsOverTheStoredOnes) {
    rtl::TIniDocument ini;
    SaveKVD2Setup(ini, GoodKVD2Form());
    EXPECT_EQ(ini.ReadInteger(KVD2SetupSection, "ConnBaudrate", 0), 19200);
    EXPECT_EQ(ini.ReadInteger(KVD2SetupSection, "ParamBaudrate", 0), 19200);
    EXPECT_EQ(ini.ReadString(KVD2SetupSection, "ConnPort", ""), "ttyUSB0");

    TKVD2SetupForm stored;
    LoadKVD2Setup(ini, std::nullopt, stored);
    EXPECT_EQ(stored.Port, "ttyUSB0");
    EXPECT_EQ(stored.ConnBaudIndex, 1);
    EXPECT_EQ(stored.ConnAddress, "3");
    EXPECT_EQ(stored.ParamBaudIndex, 1);
    EXPECT_EQ(stored.ParamAddress, "8");
    EXPECT_EQ(stored.ParamFontSize, "9");
    EXPECT_EQ(stored.ParamBrightness, "255");

    TKVD2SetupForm handed;
    LoadKVD2Setup(ini, 6, handed);
    EXPECT_EQ(handed.ConnAddress, "6");
    EXPECT_EQ(handed.ParamAddress, "6");
    EXPECT_EQ(handed.ParamFontSize, "9");

    // Nothing stored: the form keeps what it shows.
    rtl::TIniDocument empty;
    TKVD2SetupForm fresh;
    LoadKVD2Setup(empty, std::nullopt, fresh);
    EXPECT_EQ(fresh.ConnAddress, "1");
    EXPECT_EQ(fresh.ParamBrightness, "0");
    EXPECT_EQ(fresh.ConnBaudIndex, 0);
}

TEST(KVD2SetupStore, NonNumbersAndNoSpeedKeepTheStoredValue) {
    rtl::TIniDocument ini;
    SaveKVD2Setup(ini, GoodKVD2Form());
    TKVD2SetupForm form = GoodKVD2Form();
    form.ConnAddress = "";
    form.ParamFontSize = "x";
    form.ParamBaudIndex = -1;
    form.ParamBrightness = "12";
    SaveKVD2Setup(ini, form);
    EXPECT_EQ(ini.ReadString(KVD2SetupSection, "ConnAddress", ""), "3");
    EXPECT_EQ(ini.ReadString(KVD2SetupSection, "ParamFontSize", ""), "9");
    EXPECT_EQ(ini.ReadInteger(KVD2SetupSection, "ParamBaudrate", 0), 19200);
    EXPECT_EQ(ini.ReadString(KVD2SetupSection, "ParamBrightness", ""), "12");

    // A speed the lists lack selects their first entry.
    ini.WriteInteger(KVD2SetupSection, "ConnBaudrate", 4800);
    TKVD2SetupForm loaded;
    loaded.ConnBaudIndex = 1;
    LoadKVD2Setup(ini, std::nullopt, loaded);
    EXPECT_EQ(loaded.ConnBaudIndex, 0);
}

class KVD2SetupExchange : public ::testing::Test {
protected:
    KVD2SetupExchange() : Session(testsupport::EmulatorOn({testsupport::Link::Pty}, 1, "kvd2")) {
        emulator::InstallIndicator(Session.Dev(), 0);
        Connection.Port = Session.Emulator().PtyLink();
        Connection.BaudRate = 9600;
        Connection.Unit = 1;
    }

    // A link of a short time-out, for the exchanges that are to fail by silence.
    TKVD2Settings ReadQuickly(std::uint8_t unit) {
        ModbusMaster::CModbusRTU link(Connection.Port, 9600, ModbusMaster::mbpNone, ModbusMaster::mbsOne);
        link.SetReplyTimeout(100);
        link.Open();
        return ReadKVD2Settings(link, unit);
    }

    std::vector<emulator::LoggedRequest> Log() { return Session.Dev().Requests(); }

    testsupport::EmulatorSession Session;
    TKVD2Connection Connection;
};

TEST_F(KVD2SetupExchange, ReadTakesTheFourRegistersOfOneBlock) {
    Session.Dev().SetHoldingRegister(100, 31);
    Session.Dev().SetHoldingRegister(101, 7);
    Session.Dev().SetHoldingRegister(105, 0xEEEE);
    Session.Dev().SetHoldingRegister(107, 1);
    const TKVD2Settings s = ReadKVD2Settings(Connection);
    EXPECT_EQ(s.Brightness, 31);
    EXPECT_EQ(s.FontSize, 7);
    EXPECT_EQ(s.Address, 1);
    EXPECT_EQ(s.BaudCode, 1);
    const auto log = Log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].Unit, 1);
    EXPECT_EQ(log[0].Pdu, (emulator::Bytes{0x03, 0x00, 0x64, 0x00, 0x0D}));
    // The frame's CRC held: the device took it.
    EXPECT_EQ(Session.Dev().DiscardedFrames(), 0u);
}

TEST_F(KVD2SetupExchange, WriteSendsBothPairsToTheOldAddressThenItMoves) {
    WriteKVD2Settings(Connection, {150, 2, 4, 1});
    const auto log = Log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].Unit, 1);
    EXPECT_EQ(log[0].Pdu, (emulator::Bytes{0x10, 0x00, 0x64, 0x00, 0x02, 0x04, 0x00, 0x96, 0x00, 0x02}));
    EXPECT_EQ(log[1].Unit, 1);
    EXPECT_EQ(log[1].Pdu, (emulator::Bytes{0x10, 0x00, 0x6A, 0x00, 0x02, 0x04, 0x00, 0x04, 0x00, 0x01}));
    EXPECT_GE(log[1].At - log[0].At, std::chrono::milliseconds(100));
    EXPECT_TRUE(log[0].Answered && log[1].Answered);
    EXPECT_EQ(Session.Dev().LineBaud(), 19200u);

    EXPECT_THROW(ReadQuickly(1), ModbusMaster::EMBError);
    const TKVD2Settings s = ReadQuickly(4);
    EXPECT_EQ(s.Brightness, 150);
    EXPECT_EQ(s.FontSize, 2);
    EXPECT_EQ(s.Address, 4);
    EXPECT_EQ(s.BaudCode, 1);
}

TEST_F(KVD2SetupExchange, FailuresReachTheCaller) {
    // One byte short of the 26 data bytes: an incorrect reply each time.
    Session.Dev().AddFault({emulator::FaultKind::ShortReply, 3, 1, 0, 1});
    EXPECT_THROW(ReadQuickly(1), ModbusMaster::EMBCommError);
    Session.Dev().ClearFaults();

    Session.Dev().AddFault({emulator::FaultKind::Exception, 3, 1, 1, 2});
    try {
        ReadQuickly(1);
        ADD_FAILURE() << "no error";
    } catch (const ModbusMaster::EMBServerException& e) {
        EXPECT_EQ(e.ExceptionCode(), 2);
        EXPECT_NE(std::string(e.what()).find(ModbusMaster::EMBDeviceError::ExceptionCodeText(2)), std::string::npos)
            << e.what();
    }

    Session.Dev().ClearLog();
    Session.Dev().AddFault({emulator::FaultKind::NoReply, 3, 1, 0, 0});
    EXPECT_THROW(ReadQuickly(1), ModbusMaster::EMBReplyTimeoutError);
    // The first attempt and the three retries.
    EXPECT_EQ(Log().size(), 4u);
}

TEST_F(KVD2SetupExchange, SecondWriteFailingLeavesTheFirstInEffect) {
    Session.Dev().AddFault({emulator::FaultKind::Exception, 16, 2, 1, 4});
    EXPECT_THROW(WriteKVD2Settings(Connection, {99, 5, 6, 1}), ModbusMaster::EMBServerException);
    EXPECT_EQ(Session.Dev().HoldingRegister(100), 99);
    EXPECT_EQ(Session.Dev().HoldingRegister(101), 5);
    EXPECT_EQ(Session.Dev().HoldingRegister(106), 1);
    EXPECT_EQ(Session.Dev().HoldingRegister(107), 0);
    EXPECT_EQ(Session.Dev().Unit(), 1);
}
