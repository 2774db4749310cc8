#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/OpcConfigFixture.h"
#include "opc/configurator/model/Quandrelounit.h"
#include "platform/Exception.h"
#include "support/NonFiles.h"
#include "support/TempDir.h"
#include "support/TestData.h"

namespace {

std::string ReadBytes(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteBytes(const std::string& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
}

std::string Reference() {
    return ReadBytes((testsupport::TestDataFolder() / "opccfg" / "plant.opccfg").string());
}

TEST(OpcFile, TheExportIsTheReferenceFile) {
    testsupport::TempDir dir;
    const std::string file = dir.File("plant.opccfg");
    opcfixture::Plant().SaveToFile(file);
    const std::string expected = Reference();
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(ReadBytes(file), expected);

    // A second export keeps the first as the backup when asked.
    TQuandrelo other;
    other.SaveToFile(file, true);
    EXPECT_EQ(ReadBytes(file + ".bak"), expected);
    EXPECT_EQ(ReadBytes(file),
              "<!--Varnoko-TL OPC server configuration file-->\r\n<CONFIG>\r\n    <KL_MODBUS_OPC scanrate=\"75\" "
              "min_updaterate=\"150\" service=\"no\" syncdir=\"\" TimeSync=\"no\" tsmin=\"0\" tshour=\"0\" "
              "tsdom=\"*\" tsmonth=\"*\" tsdow=\"*\" />\r\n</CONFIG>\r\n");
}

TEST(OpcFile, AnImportGivesBackTheModelButTheOtherLineKindsFields) {
    TQuandrelo plant = opcfixture::Plant();
    // Fields the file does not hold for the line kind.
    plant.Network(0).eth_host = "10.9.9.9";
    plant.Network(0).eth_port = 1;
    plant.Network(1).port = "/dev/ttyS3";
    plant.Network(1).parity = 0;
    plant.Network(1).baudrate = 1200;
    TQuandrelo read;
    read.LoadFromText(plant.SaveToText());

    TQuandrelo expected = opcfixture::Plant();
    EXPECT_EQ(expected.Network(0).eth_host, "192.168.1.2");
    EXPECT_EQ(expected.Network(1).parity, 1);
    EXPECT_EQ(opcfixture::Dump(read), opcfixture::Dump(expected));
}

TEST(OpcFile, AFileOfTheOldProgramInCodePage1251IsRead) {
    const std::string cp1251 =
        "<CONFIG><KL_MODBUS_OPC scanrate=\"75\" min_updaterate=\"150\" service=\"no\" syncdir=\"C:\\\xC0\xF0\xF5\xE8\xE2\" "
        "tsmonth=\"\xDF\xCD\xC2\"/></CONFIG>";
    TQuandrelo q;
    q.LoadFromText(cp1251);
    EXPECT_EQ(q.syncdir, "C:\\Архив");
    EXPECT_EQ(q.schedule[3], "ЯНВ");
}

struct Failure {
    const char* name;
    std::string text;  // the file's bytes
    std::string message;
};

std::string Head(const std::string& opc = "scanrate=\"75\" min_updaterate=\"150\" service=\"no\"") {
    return "<CONFIG><KL_MODBUS_OPC " + opc + ">";
}
const std::string Tail = "</KL_MODBUS_OPC></CONFIG>";
const std::string Serial = "<REG_NETWORK name=\"n1\" type=\"0\" port=\"p\" baudrate=\"9600\" parity=\"odd\" exclusive=\"yes\"";
std::string Device(const std::string& attrs) {
    return Head() + Serial + "><DEVICE " + attrs + "/></REG_NETWORK>" + Tail;
}
const std::string GoodDevice = "address=\"1\" data_updaterate=\"1000\" retry_count=\"2\" timeout=\"500\"";
std::string Invalid(const char* attr, const char* tag) {
    return rtl::Format("Атрибут '%s' тэга <%s> имеет некорректное значение.", attr, tag);
}
std::string Missing(const char* attr, const char* tag) {
    return rtl::Format("Отсутствует обязательный атрибут '%s' тэга <%s>.", attr, tag);
}

TEST(OpcFile, AFailedImportNamesTheFaultAndLeavesTheModel) {
    const std::string name256(256, 'a'), name257(257, 'a');
    const Failure failures[] = {
        {"empty file", "", "Отсутствует обязательная секция <CONFIG>."},
        {"blanks only", "  \r\n", "[13] Error document empty.\rстрока 0, позиция 0."},
        {"comment only", "<!-- x -->", "Отсутствует обязательная секция <CONFIG>."},
        {"another root", "<SETTINGS><KL_MODBUS_OPC/></SETTINGS>", "Отсутствует обязательная секция <CONFIG>."},
        {"no KL_MODBUS_OPC", "<CONFIG><OPC/></CONFIG>", "Отсутствует обязательная секция <KL_MODBUS_OPC>."},
        {"unclosed element", "<CONFIG>\r\n<KL_MODBUS_OPC>\r\n", "[9] Error reading end tag.\rстрока 2, позиция 0."},
        {"bad attribute", "<CONFIG>\n\n<KL_MODBUS_OPC a=1/></CONFIG>", "[7] Невозможно определить атрибуты.\rстрока 3, позиция 0."},
        {"unknown construct", "<CONFIG>\n<!DOCTYPE", "[10] Error parsing Unknown.\rстрока 2, позиция 0."},
        {"malformed element", "<CONFIG></CONFIG", "[4] Ошибка обработки атрибута.\rстрока 1, позиция 0."},
        {"bad comment", "<CONFIG><!-- x </CONFIG>", "[11] Error parsing Comment.\rстрока 1, позиция 0."},
        {"bad declaration", "<?xml version", "[12] Error parsing Declaration.\rстрока 1, позиция 0."},
        {"no scanrate", Head("min_updaterate=\"150\" service=\"no\"") + Tail, Missing("scanrate", "KL_MODBUS_OPC")},
        {"scanrate 0", Head("scanrate=\"0\" min_updaterate=\"150\" service=\"no\"") + Tail, Invalid("scanrate", "KL_MODBUS_OPC")},
        {"scanrate x", Head("scanrate=\"x\" min_updaterate=\"150\" service=\"no\"") + Tail, Invalid("scanrate", "KL_MODBUS_OPC")},
        {"service true", Head("scanrate=\"75\" min_updaterate=\"150\" service=\"true\"") + Tail, Invalid("service", "KL_MODBUS_OPC")},
        {"syncdir 261", Head("scanrate=\"75\" min_updaterate=\"150\" service=\"no\" syncdir=\"" + std::string(261, 'd') + "\"") + Tail,
         Invalid("syncdir", "KL_MODBUS_OPC")},
        {"syncdir no UTF-8", Head("scanrate=\"75\" min_updaterate=\"150\" service=\"no\" syncdir=\"&#xD800;\"") + Tail,
         Invalid("syncdir", "KL_MODBUS_OPC")},
        {"bad name before a missing value", Device("name=\"a b\""), Invalid("name", "DEVICE")},
        {"no parity", Head() + "<REG_NETWORK name=\"n1\" type=\"0\" port=\"p\" baudrate=\"9600\" exclusive=\"yes\"/>" + Tail,
         Missing("parity", "REG_NETWORK")},
        {"parity Odd", Head() + "<REG_NETWORK name=\"n1\" type=\"0\" port=\"p\" baudrate=\"9600\" parity=\"Odd\" exclusive=\"yes\"/>" + Tail,
         Invalid("parity", "REG_NETWORK")},
        {"type 2 network", Head() + "<REG_NETWORK name=\"n1\" type=\"2\"/>" + Tail, Invalid("type", "REG_NETWORK")},
        {"no eth_port", Head() + "<REG_NETWORK name=\"n1\" type=\"1\" eth_host=\"h\"/>" + Tail, Missing("eth_port", "REG_NETWORK")},
        {"network name with /", Head() + "<REG_NETWORK name=\"a/../b\" type=\"1\" eth_host=\"h\" eth_port=\"502\"/>" + Tail,
         Invalid("name", "REG_NETWORK")},
        {"network names equal but case",
         Head() + "<REG_NETWORK name=\"Net1\" type=\"1\" eth_host=\"h\" eth_port=\"502\"/>"
                  "<REG_NETWORK name=\"NET1\" type=\"1\" eth_host=\"h\" eth_port=\"502\"/>" + Tail,
         Invalid("name", "REG_NETWORK")},
        {"address 248", Device("name=\"d\" address=\"248\" data_updaterate=\"1000\" retry_count=\"2\" timeout=\"500\""),
         Invalid("address", "DEVICE")},
        {"address 0", Device("name=\"d\" address=\"0\" data_updaterate=\"1000\" retry_count=\"2\" timeout=\"500\""),
         Invalid("address", "DEVICE")},
        {"name of 257 bytes", Device("name=\"" + name257 + "\" " + GoodDevice), Invalid("name", "DEVICE")},
        {"empty device name", Device("name=\"\" " + GoodDevice), Invalid("name", "DEVICE")},
        {"device name with /", Device("name=\"a/b\" " + GoodDevice), Invalid("name", "DEVICE")},
        {"type 12", Device("name=\"d\" type=\"12\" " + GoodDevice), Invalid("type", "DEVICE")},
        {"type -1", Device("name=\"d\" type=\"-1\" " + GoodDevice), Invalid("type", "DEVICE")},
        {"no timeout", Device("name=\"d\" address=\"1\" data_updaterate=\"1000\" retry_count=\"2\""), Missing("timeout", "DEVICE")},
        {"sync 1", Device("name=\"d\" " + GoodDevice + " sync=\"1\""), Invalid("sync", "DEVICE")},
    };
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.name);
        TQuandrelo q = opcfixture::Plant();
        const std::string before = opcfixture::Dump(q);
        try {
            q.LoadFromText(f.text);
            ADD_FAILURE() << "no error";
        } catch (const rtl::Exception& e) {
            EXPECT_EQ(e.Message(), f.message);
        }
        EXPECT_EQ(opcfixture::Dump(q), before);
    }

    // The limits themselves pass.
    TQuandrelo q;
    q.LoadFromText(Device("name=\"" + name256 + "\" type=\"11\" " + GoodDevice + " sync=\"yes\""));
    ASSERT_EQ(q.NetworkCount(), 1);
    ASSERT_EQ(q.Network(0).DeviceCount(), 1);
    EXPECT_EQ(q.Network(0).Device(0).name, name256);
    EXPECT_EQ(q.Network(0).Device(0).type, 0);  // 11 is read as a recorder
    EXPECT_TRUE(q.Network(0).Device(0).sync);
    EXPECT_EQ(q.Network(0).stopbits, 0);
    EXPECT_EQ(q.Network(0).rts_control, 2);
}

// 200 000 levels, 50 to a line: the parser stops at its limit, on line 3.
TEST(OpcFile, AFileNestedTooDeepSaysSoAndWhere) {
    std::string text = "<CONFIG>\n";
    for (int i = 1; i <= 200000; ++i) text += i % 50 == 0 ? "<a>\n" : "<a>";
    TQuandrelo config;
    try {
        config.LoadFromText(text);
        FAIL() << "a file nested 200 000 deep was read";
    } catch (const rtl::Exception& e) {
        EXPECT_EQ(e.Message(), "Элементы файла вложены слишком глубоко (больше 100 уровней).\rстрока 3, позиция 0.");
    }
}

TEST(OpcFile, AFileThatCannotBeOpenedGivesTheParsersOpenMessage) {
    testsupport::TempDir dir;
    TQuandrelo q = opcfixture::Plant();
    // A name that is there but no file says what it is, and a pipe does not
    // hold the read.
    std::vector<std::pair<std::string, std::string>> cases = {
        {dir.File("missing.opccfg"), "[2] Невозможно открыть файл.\rстрока 0, позиция 0."}};
    for (const auto& other : testsupport::MakeNonFiles(dir.Path.string(), ".opccfg"))
        cases.push_back({other.Path, std::string("[2] Невозможно открыть файл (") + other.Reason});
    for (const auto& [file, message] : cases) {
        SCOPED_TRACE(file);
        testsupport::TFifoWatchdog watchdog(file);
        try {
            q.LoadFromFile(file);
            ADD_FAILURE() << "no error";
        } catch (const rtl::Exception& e) {
            EXPECT_EQ(e.Message().rfind(message, 0), 0u) << e.Message();
            EXPECT_TRUE(e.Message().ends_with(".\rстрока 0, позиция 0.")) << e.Message();
        }
        EXPECT_FALSE(watchdog.Stop()) << "the read blocked";
        EXPECT_EQ(q.NetworkCount(), 2);
    }
    // A file that can be read replaces the model.
    const std::string file = dir.File("plant.opccfg");
    WriteBytes(file, Reference());
    TQuandrelo read;
    read.LoadFromFile(file);
    EXPECT_EQ(opcfixture::Dump(read), opcfixture::Dump(opcfixture::Plant()));
}

TEST(OpcFile, AFileThatCannotBeWrittenRaisesAndLeavesNoFile) {
    testsupport::TempDir dir;
    const std::string file = dir.File("no-such-folder/plant.opccfg");
    EXPECT_THROW(opcfixture::Plant().SaveToFile(file), rtl::Exception);
    EXPECT_FALSE(std::filesystem::exists(file));
}

}  // namespace
