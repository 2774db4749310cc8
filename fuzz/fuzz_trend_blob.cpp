// Sample blobs and stored tape blocks as the archive model decodes them:
// straight from a stream, through the blob query of a data row, and a
// tape row's information and configuration blocks with the row's firmware
// word. A refused blob leaves the piece without samples, the query path
// decodes exactly what the stream path does, and a refused tape row leaves
// the tape reference as it was.

#include <cstring>
#include <memory>
#include <vector>

#include "archive/Database.h"
#include "archivemodel/Channeldata.h"
#include "archivemodel/Trenddata.h"
#include "fuzz/FuzzInput.h"
#include "model/Regconfig.h"
#include "model/Registratorinfo.h"

using fuzz::Require;
using RegArchive::TRegChannelData;

namespace {

Db::TConnection& Archive() {
    static Db::TConnection* connection = [] {
        auto* c = new Db::TConnection;
        c->SetProviderName(std::string(Db::SQLiteProviderName));
        c->SetDatabase(":memory:");
        c->SpecificOptions().SetValue("ForceCreateDatabase", "True");
        c->Connect();
        c->ExecSQL(
            "create table data (id integer primary key, tdata blob);"
            "create table tapeinfo (id integer primary key, data blob);"
            "create table tapecfg (id integer primary key, data blob);"
            "create table tape (id integer primary key, swver integer, tape_id integer, info_id integer, cfg_id integer);"
            "insert into tape values (1, 0, 0, 1, 1)");
        return c;
    }();
    return *connection;
}

std::unique_ptr<TRegChannelData> Piece(bool analog) {
    std::unique_ptr<TRegChannelData> piece;
    if (analog) piece = std::make_unique<RegArchive::TRegAnChannelData>();
    else piece = std::make_unique<RegArchive::TRegDnChannelData>();
    piece->DataId = 1;
    // Earlier samples must go whatever the blob holds.
    piece->SetByteSize(8);
    piece->Loaded = true;
    return piece;
}

// The decoded bytes, or nothing with the piece not loaded.
std::vector<std::uint8_t> Outcome(TRegChannelData& piece, bool ok) {
    Require(piece.Loaded == ok, "a decode's result and the piece's state disagree");
    if (!ok) {
        Require(piece.SampleCount() == 0, "a refused blob left samples in the piece");
        return {};
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(piece.ByteSize()));
    if (bytes.empty()) return bytes;
    if (auto* an = dynamic_cast<RegArchive::TRegAnChannelData*>(&piece))
        std::memcpy(bytes.data(), an->Codes.data(), std::min(bytes.size(), an->Codes.size() * 2));
    else if (auto* dn = dynamic_cast<RegArchive::TRegDnChannelData*>(&piece))
        std::memcpy(bytes.data(), dn->Words.data(), std::min(bytes.size(), dn->Words.size() * 4));
    fuzz::Touch(bytes.data(), bytes.size());
    return bytes;
}

void Blob(bool analog, const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint32_t> scratch;
    auto direct = Piece(analog);
    bool ok = false;
    fuzz::TInputStream stream(data, size);
    try {
        ok = RegArchive::DecodeTrendData(stream, scratch, *direct);
    } catch (const rtl::Exception&) {
        direct->Clear();
        Require(analog, "a discrete piece refused a decoded length");
    }
    const std::vector<std::uint8_t> want = Outcome(*direct, ok);

    Db::TQuery put(&Archive());
    put.SetSQL("insert or replace into data (id, tdata) values (1, :b)");
    put.ParamByName("b").SetBlob(data, size);
    put.Execute();
    Db::TQuery blob(&Archive());
    blob.SetSQL("select tdata from data where id=:id");
    auto viaQuery = Piece(analog);
    const bool queried = RegArchive::ReadPieceSamples(blob, *viaQuery);
    Require(Outcome(*viaQuery, queried) == want, "the blob query decodes other samples than the stream");
}

void Tape(const std::uint8_t* data, std::size_t size) {
    fuzz::TCursor in(data, size);
    const std::uint32_t swver = in.Word32();
    const std::size_t infoSize = in.Byte() | std::size_t{in.Byte()} << 8;
    const std::string info = in.Text(infoSize);
    const std::string cfg = in.Text(in.Size());
    Db::TQuery put(&Archive());
    put.SetSQL("insert or replace into tapeinfo values (1, :i)");
    put.ParamByName("i").SetBlob(info.data(), info.size());
    put.Execute();
    put.SetSQL("insert or replace into tapecfg values (1, :c)");
    put.ParamByName("c").SetBlob(cfg.data(), cfg.size());
    put.Execute();
    put.SetSQL("update tape set swver=:v, tape_id=:t where id=1");
    put.ParamByName("v").SetLargeInt(swver);
    put.ParamByName("t").SetLargeInt(swver ^ 0x5A5A);
    put.Execute();

    TRegConfig config;
    TRegTapeRef ref;
    try {
        Require(RegArchive::LoadTapeConfig(Archive(), config, ref, 1), "the tape row was not found");
    } catch (const rtl::Exception& e) {
        fuzz::TouchText(e.Message());
        Require(ref.Kind == 1 && ref.Number == 0xFFFFFFFF, "a refused tape row changed the tape reference");
        return;
    }
    Require(ref.Kind == 0 && ref.Number == (swver ^ 0x5A5A), "the tape reference is not the row's");
    TRegConfig copy(config);
    fuzz::TouchValue(copy == config);
    Require(!RegArchive::LoadTapeConfig(Archive(), copy, ref, 2), "a missing tape row was found");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::TCursor in(data, size);
    const std::uint8_t mode = in.Byte() % 3;
    if (mode == 2) Tape(in.Data(), in.Size());
    else Blob(mode == 0, in.Data(), in.Size());
    return 0;
}
