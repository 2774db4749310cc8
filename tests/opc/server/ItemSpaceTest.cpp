#include <gtest/gtest.h>

#include <vector>

#include "opc/server/ItemSpace.h"

using namespace opcserver;

namespace {

// Records what reaches the server and refuses the writes of one cookie.
class RecordingHandlers : public DAHandlers {
public:
    int clients = 0;
    void* refuse = nullptr;
    std::vector<std::pair<void*, Value>> written;
    std::vector<void*> read, activated, deactivated;

    HRESULT OnClientConnect() override { return ++clients, S_OK; }
    HRESULT OnClientDisconnect() override { return --clients, S_OK; }
    HRESULT OnWriteItems(std::span<ItemRef> items, std::span<const Value> values, std::span<HRESULT> results,
                         bool& failure, std::uint32_t) override
    {
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (!items[i].selected)
                continue;
            if (items[i].cookie == refuse) {
                // As the devices do: a success code, and the flag cleared.
                results[i] = S_FALSE;
                items[i].selected = false;
                failure = true;
                continue;
            }
            written.emplace_back(items[i].cookie, values[i]);
            results[i] = S_OK;
        }
        return 2;
    }
    HRESULT OnDeviceRead(std::span<ItemRef> items) override { return Collect(items, read), 1; }
    HRESULT OnItemsActivated(std::span<ItemRef> items) override { return Collect(items, activated); }
    HRESULT OnItemsDeactivated(std::span<ItemRef> items) override { return Collect(items, deactivated); }
    HRESULT ErrorStringId(HRESULT, std::uint32_t&) override { return E_FAIL; }
    std::span<const std::uint32_t> AvailableLocales() override { return {}; }

private:
    static HRESULT Collect(std::span<ItemRef> items, std::vector<void*>& into)
    {
        for (const ItemRef& r : items)
            into.push_back(r.cookie);
        return S_OK;
    }
};

class Watcher : public ItemObserver {
public:
    std::vector<std::pair<ItemUpdate, bool>> seen;
    bool shutDown = false;
    void OnItemsUpdated(std::span<const ItemUpdate> updates, bool onDemand) override
    {
        for (const ItemUpdate& u : updates)
            seen.emplace_back(u, onDemand);
    }
    void OnShutdown() override { shutDown = true; }
};

struct ItemSpaceFixture : ::testing::Test {
    RecordingHandlers handlers;
    ItemSpace space{&handlers};
    int cookies[4]{};
    ItemHandle dout = 0, aout = 0, ain = 0, serial = 0;

    void SetUp() override
    {
        ASSERT_EQ(space.CreateItem(dout, &cookies[0], {"Net1", "IO1", "", "DO03"}, AccessRights::ReadWrite,
                                   Value::FromBool(false)),
                  S_OK);
        ASSERT_EQ(space.CreateItemAnalog(aout, &cookies[1], {"Net1", "IO1", "", "AO02"}, AccessRights::ReadWrite,
                                         Value::FromR4(0), -10, 10),
                  S_OK);
        ASSERT_EQ(space.CreateItem(ain, &cookies[2], {"Net1", "Rec", "CH01", "Value"}, AccessRights::Read,
                                   Value::FromR4(0)),
                  S_OK);
        ASSERT_EQ(space.CreateItem(serial, &cookies[3], {"Net1", "IO1", "", "Serial"}, AccessRights::Read,
                                   Value::FromString("")),
                  S_OK);
    }
};

} // namespace

TEST_F(ItemSpaceFixture, ItemsKeepTheirNamePartsAndRange) {
    EXPECT_EQ(space.Find("Net1.Rec.CH01.Value"), ain);
    EXPECT_EQ(space.Find("Net1.IO1.AO02"), aout);
    EXPECT_FALSE(space.Find("Net1.IO1"));
    auto state = space.Read(ain);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->name, (ItemName{"Net1", "Rec", "CH01", "Value"}));
    EXPECT_FALSE(state->eu);
    auto analog = space.Read(aout);
    ASSERT_TRUE(analog && analog->eu);
    EXPECT_EQ(analog->eu->low, -10);
    EXPECT_EQ(analog->eu->high, 10);
    EXPECT_EQ(analog->quality, QualityBad); // nothing published yet

    ItemHandle dup = 0;
    EXPECT_EQ(space.CreateItem(dup, nullptr, {"Net1", "IO1", "", "DO03"}, AccessRights::Read, Value::FromBool(true)),
              E_INVALIDARG);
    EXPECT_EQ(space.CreateItem(dup, nullptr, {"Net1", "IO1", "", "X"}, AccessRights::Read, Value()), E_INVALIDARG);
    EXPECT_EQ(space.Handles().size(), 4u);
    EXPECT_FALSE(space.Read(0));
    EXPECT_FALSE(space.Read(5));
}

TEST_F(ItemSpaceFixture, ClientsAreCountedAndSeeUpdates) {
    Watcher a, b;
    EXPECT_EQ(space.Connect(&a), S_OK);
    EXPECT_EQ(space.Connect(&b), S_OK);
    EXPECT_EQ(handlers.clients, 2);
    ItemUpdate u{ain, Value::FromR4(2.5f), 0xC0, 132000000000000000ull, S_OK};
    ASSERT_EQ(space.UpdateItems(std::span(&u, 1), false), S_OK);
    ASSERT_EQ(a.seen.size(), 1u);
    EXPECT_EQ(a.seen[0].first.value, Value::FromR4(2.5f));
    EXPECT_FALSE(a.seen[0].second);
    EXPECT_EQ(space.Read(ain)->quality, 0xC0);
    EXPECT_EQ(space.Read(ain)->stamp, 132000000000000000ull);

    EXPECT_EQ(space.Disconnect(&b), S_OK);
    EXPECT_EQ(space.Disconnect(&b), E_INVALIDARG);
    EXPECT_EQ(handlers.clients, 1);
    u.quality = 0x18;
    u.result = 0xC0048301;
    ASSERT_EQ(space.UpdateItems(std::span(&u, 1), true), S_OK);
    EXPECT_EQ(a.seen.size(), 2u);
    EXPECT_TRUE(a.seen[1].second);
    EXPECT_EQ(b.seen.size(), 1u);
    EXPECT_EQ(space.Read(ain)->result, 0xC0048301u);

    ItemUpdate bad{9, Value::FromR4(1), 0xC0, 0, S_OK};
    EXPECT_EQ(space.UpdateItems(std::span(&bad, 1), false), E_INVALIDARG);
}

TEST_F(ItemSpaceFixture, SuspendHoldsValuesAndShutdownTellsClients) {
    Watcher w;
    space.Connect(&w);
    space.Suspend();
    ItemUpdate u{ain, Value::FromR4(1), 0xC0, 1, S_OK};
    EXPECT_EQ(space.UpdateItems(std::span(&u, 1), false), S_FALSE);
    EXPECT_TRUE(w.seen.empty());
    EXPECT_EQ(space.Read(ain)->value, Value::FromR4(0));
    space.Resume();
    EXPECT_EQ(space.UpdateItems(std::span(&u, 1), false), S_OK);
    EXPECT_EQ(w.seen.size(), 1u);
    space.Shutdown();
    space.Shutdown();
    EXPECT_TRUE(w.shutDown);
    Watcher late;
    EXPECT_EQ(space.Connect(&late), E_FAIL);
}

TEST_F(ItemSpaceFixture, WritesConvertAndRefuseItemByItem) {
    const ItemHandle handles[] = {dout, aout, ain, aout, 77};
    const Value values[] = {Value::FromBool(true), Value::FromString("1,5"), Value::FromR4(1),
                            Value::FromString("x"), Value::FromR4(1)};
    auto results = space.Write(handles, values, 0x419);
    ASSERT_EQ(results.size(), 5u);
    EXPECT_EQ(results[0], S_OK);
    EXPECT_EQ(results[1], S_OK);
    EXPECT_EQ(results[2], OPC_E_BADRIGHTS);
    EXPECT_EQ(results[3], DISP_E_TYPEMISMATCH);
    EXPECT_EQ(results[4], OPC_E_INVALIDHANDLE);
    ASSERT_EQ(handlers.written.size(), 2u);
    EXPECT_EQ(handlers.written[0], std::make_pair(static_cast<void*>(&cookies[0]), Value::FromBool(true)));
    // The text reaches the device in the item's own type.
    EXPECT_EQ(handlers.written[1], std::make_pair(static_cast<void*>(&cookies[1]), Value::FromR4(1.5f)));

    // A device refusing one item fails that one only.
    handlers.written.clear();
    handlers.refuse = &cookies[0];
    const ItemHandle two[] = {dout, aout};
    const Value twoValues[] = {Value::FromBool(false), Value::FromR8(2)};
    results = space.Write(two, twoValues, 0x409);
    EXPECT_EQ(results[0], E_FAIL);
    EXPECT_EQ(results[1], S_OK);
    ASSERT_EQ(handlers.written.size(), 1u);
    EXPECT_EQ(handlers.written[0].first, &cookies[1]);
}

TEST_F(ItemSpaceFixture, ReadsAndActivationPassCookies) {
    const ItemHandle handles[] = {ain, dout};
    EXPECT_EQ(space.DeviceRead(handles), 1u);
    EXPECT_EQ(handlers.read, (std::vector<void*>{&cookies[2], &cookies[0]}));
    EXPECT_EQ(space.Activate(handles), S_OK);
    EXPECT_EQ(space.Deactivate(std::span(handles, 1)), S_OK);
    EXPECT_EQ(handlers.activated.size(), 2u);
    EXPECT_EQ(handlers.deactivated, (std::vector<void*>{&cookies[2]}));
    const ItemHandle bad[] = {ain, 0};
    EXPECT_EQ(space.Activate(bad), OPC_E_INVALIDHANDLE);
    EXPECT_EQ(handlers.activated.size(), 2u); // nothing passed on
}

TEST(HistItemSpace, CookiesAndValues) {
    HistItemSpace hist;
    ItemHandle a = 0, b = 0;
    ASSERT_EQ(hist.AddItem({"Net1", "Rec", "CH01", "Value"}, 0, a), S_OK);
    ASSERT_EQ(hist.AddItem({"Net1", "Rec", "CH02", "Value"}, 1, b), S_OK);
    EXPECT_EQ(hist.AddItem({"Net1", "Rec", "CH02", "Value"}, 2, b), E_INVALIDARG);
    EXPECT_EQ(hist.Cookie(b), 1u);
    EXPECT_FALSE(hist.Cookie(3));
    EXPECT_EQ(hist.Find("Net1.Rec.CH01.Value"), a);
    EXPECT_EQ(hist.Count(), 2u);

    HistItemValues values;
    values.SetSize(2);
    EXPECT_EQ(values.SetValue(1, Value::FromR4(3), 0xC0, 42), S_OK);
    EXPECT_EQ(values.SetValue(2, Value::FromR4(3), 0xC0, 42), E_INVALIDARG);
    EXPECT_EQ(values.At(1).stamp, 42u);
    EXPECT_EQ(values.At(1).value, Value::FromR4(3));
    EXPECT_TRUE(values.At(0).value.Empty());
}
