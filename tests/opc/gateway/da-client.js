"use strict";
// Drives the gateway's DA half as a client would:
//   node da-client.js ENDPOINT MINUPDATERATE
// The server runs an I/O module "io" on network "eth" whose input 1 is on.
// Exits 0 when every check holds, else names the first that failed.

const assert = require("node:assert/strict");
const {
    OPCUAClient, AttributeIds, StatusCodes, DataType, AccessLevelFlag, TimestampsToReturn,
    ClientSubscription, ClientMonitoredItem,
} = require("node-opcua-client");

const endpoint = process.argv[2];
const minUpdateRate = Number(process.argv[3]);
const io = "ns=1;s=eth/io";

async function read(session, item, attributeId = AttributeIds.Value, maxAge = 0) {
    return session.read({ nodeId: `${io}/${item}`, attributeId }, maxAge);
}

async function checkBrowse(session) {
    const objects = await session.browse("i=85");
    assert.ok(objects.references.some((r) => r.browseName.name === "eth"), "no network folder under Objects");
    const device = await session.browse(io);
    const names = device.references.map((r) => r.browseName.name);
    for (const want of ["DI01Value", "DO03Value"])
        assert.ok(names.includes(want), `${want} not under eth/io: ${names.join(", ")}`);
}

async function checkAttributes(session) {
    const table = [
        // item, data type, writable
        ["DI01Value", DataType.Boolean, false],
        ["DO03Value", DataType.Boolean, true],
    ];
    for (const [item, type, writable] of table) {
        const dataType = await read(session, item, AttributeIds.DataType);
        assert.equal(dataType.value.value.value, type, `${item}: data type`);
        const access = (await read(session, item, AttributeIds.AccessLevel)).value.value;
        assert.equal(!!(access & AccessLevelFlag.CurrentRead), true, `${item}: not readable`);
        assert.equal(!!(access & AccessLevelFlag.CurrentWrite), writable, `${item}: write access`);
        const sampling = (await read(session, item, AttributeIds.MinimumSamplingInterval)).value.value;
        assert.equal(sampling, minUpdateRate, `${item}: minimum sampling interval`);
    }
}

async function checkDeviceRead(session) {
    // The module's link may still be coming up when the first read goes out.
    let dv;
    let before;
    for (let attempt = 0; attempt < 10; ++attempt) {
        before = Date.now();
        dv = await read(session, "DI01Value", AttributeIds.Value, 0);
        if (dv.statusCode.value === StatusCodes.Good.value)
            break;
        await new Promise((resolve) => setTimeout(resolve, 200));
    }
    assert.equal(dv.statusCode.value, StatusCodes.Good.value, `device read: ${dv.statusCode}`);
    assert.equal(dv.value.value, true, "input 1 reads off");
    assert.ok(dv.sourceTimestamp.getTime() >= before - 1000, `stale source time ${dv.sourceTimestamp.toISOString()}`);
}

async function checkWrites(session) {
    const cases = [
        // item, value, data type, expected status
        ["DO03Value", true, DataType.Boolean, StatusCodes.Good],
        ["DI01Value", false, DataType.Boolean, StatusCodes.BadNotWritable],
        ["DO03Value", 1.5, DataType.Double, StatusCodes.BadTypeMismatch],
    ];
    for (const [item, value, dataType, want] of cases) {
        const status = await session.write({
            nodeId: `${io}/${item}`, attributeId: AttributeIds.Value, value: { value: { dataType, value } },
        });
        assert.equal(status.name, want.name, `write ${value} to ${item}`);
    }
}

async function checkSubscription(session) {
    const subscription = ClientSubscription.create(session, {
        requestedPublishingInterval: 100, requestedMaxKeepAliveCount: 20, publishingEnabled: true,
    });
    const item = ClientMonitoredItem.create(subscription, { nodeId: `${io}/DI01Value`, attributeId: AttributeIds.Value },
        { samplingInterval: 100, queueSize: 1, discardOldest: true }, TimestampsToReturn.Both);
    const seen = await new Promise((resolve, reject) => {
        const timer = setTimeout(() => reject(new Error("no data change within 5 s")), 5000);
        item.on("changed", (dv) => {
            if (dv.statusCode.value === StatusCodes.Good.value && dv.value.value === true) {
                clearTimeout(timer);
                resolve(dv);
            }
        });
    });
    assert.equal(seen.value.value, true);
    await subscription.terminate();
}

async function main() {
    const client = OPCUAClient.create({ endpointMustExist: false, connectionStrategy: { maxRetry: 3 } });
    await client.connect(endpoint);
    const session = await client.createSession();
    try {
        for (const check of [checkBrowse, checkAttributes, checkDeviceRead, checkWrites, checkSubscription])
            await check(session);
    } finally {
        await session.close();
        await client.disconnect();
    }
}

main().then(() => process.exit(0), (e) => {
    process.stderr.write(`${e.message}\n`);
    process.exit(1);
});
