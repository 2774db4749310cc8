"use strict";
// The gateway under a flood of updates to a monitored item whose queue holds
// one value, the oldest one Bad: it keeps serving.
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const {
    OPCUAClient, AttributeIds, StatusCodes, TimestampsToReturn, ClientSubscription, ClientMonitoredItem,
} = require("node-opcua-client");
const { Gateway } = require("../../../opc/gateway/gateway.js");
const { serveFeed } = require("./feed-stub.js");

const Items = [{ handle: 7, network: "eth", device: "io", item: "AI01Value", type: "R4", rights: "read" }];
const Stamp0 = 133000000000000000n;
const update = (i, quality) => ({ handle: 7, value: i, quality, stamp: String(Stamp0 + BigInt(i) * 10000n) });

test("a flooded queue of one with a Bad oldest value leaves the gateway serving", async (t) => {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), "gateway-flood-"));
    const feed = serveFeed(path.join(dir, "feed.sock"), Items);
    const port = 45000 + (process.pid % 9000);
    const gateway = new Gateway({
        feed: path.join(dir, "feed.sock"), port, minSampling: 10, settings: path.join(dir, "delvorin-ua.json"),
    });
    const stopped = [];
    gateway.stop = (code) => stopped.push(code);
    await gateway.start();
    const client = OPCUAClient.create({ endpointMustExist: false, connectionStrategy: { maxRetry: 2 } });
    await client.connect(`opc.tcp://127.0.0.1:${port}`);
    const session = await client.createSession();
    t.after(async () => {
        await session.close();
        await client.disconnect();
        await gateway.server.shutdown(0);
        gateway.feed.close();
        feed.server.close();
        fs.rmSync(dir, { recursive: true, force: true });
    });

    const subscription = ClientSubscription.create(session, {
        requestedPublishingInterval: 500, requestedMaxKeepAliveCount: 10, publishingEnabled: true,
    });
    const item = ClientMonitoredItem.create(subscription,
        { nodeId: "ns=1;s=eth/io/AI01Value", attributeId: AttributeIds.Value },
        { samplingInterval: 0, queueSize: 1, discardOldest: true }, TimestampsToReturn.Both);
    let last;
    item.on("changed", (dv) => { last = dv; });
    await new Promise((resolve) => item.once("initialized", resolve));
    // Bad first, then far more values than the queue and one publishing
    // interval hold, Good and Bad in turn.
    feed.send({ update: [update(0, 0x18)] });
    for (let i = 1; i <= 2000; ++i)
        feed.send({ update: [update(i, i % 3 === 0 ? 0x00 : 0xc0)] });
    feed.send({ update: [update(2001, 0xc0)] });
    const deadline = Date.now() + 10000;
    while (last?.value?.value !== 2001 && Date.now() < deadline)
        await new Promise((resolve) => setTimeout(resolve, 50));
    assert.equal(last?.value?.value, 2001, "the newest value did not arrive");
    assert.equal(last.statusCode.value, StatusCodes.Good.value);
    const read = await session.read({ nodeId: "ns=1;s=eth/io/AI01Value", attributeId: AttributeIds.Value });
    assert.equal(read.value.value, 2001);
    assert.deepEqual(stopped, [], "the gateway stopped");
    await subscription.terminate();
});
