"use strict";
// Checks a server with recorders through its endpoint, one part a run:
//   node recorder-client.js ENDPOINT EXPECTED.json browse|history|read|refused|writes|quality
// The server has network "line" with recorder "rec" (one forged tape of
// analog input 1, hourly reports of totaliser 1), transmitter "tx" and
// module "io", and network "eth" with recorder "rec2". EXPECTED.json holds
// the forged samples and reports. Prints "ok NAME" for each check that
// held; exits 1 with the first that failed.

const assert = require("node:assert/strict");
const fs = require("node:fs");
const {
    OPCUAClient, AttributeIds, StatusCodes, DataType, AccessLevelFlag, TimestampsToReturn, HistoryReadRequest,
    ReadRawModifiedDetails, ReadAtTimeDetails, ReadProcessedDetails, AggregateFunction, AggregateConfiguration,
    ClientSubscription, ClientMonitoredItem,
} = require("node-opcua-client");
const codes = require("../../../opc/gateway/codes.js");

const [endpoint, expectedFile, part] = process.argv.slice(2);
const expected = JSON.parse(fs.readFileSync(expectedFile, "utf8"));
const rec = "ns=1;s=line/rec";
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function ok(name) {
    process.stdout.write(`ok ${name}\n`);
}

async function attribute(session, nodeId, attributeId) {
    const dv = await session.read({ nodeId, attributeId });
    assert.equal(dv.statusCode.name, "Good", `${nodeId} attribute ${attributeId}: ${dv.statusCode}`);
    return dv.value.value;
}

async function names(session, nodeId) {
    const r = await session.browse(nodeId);
    assert.equal(r.statusCode.name, "Good", `browse ${nodeId}: ${r.statusCode}`);
    return r.references.map((ref) => ref.browseName.name);
}

async function browse(session) {
    // The devices' items are there from the start; the tree is the networks'.
    assert.deepEqual((await names(session, "i=85")).filter((n) => n === "line" || n === "eth").sort(), ["eth", "line"]);
    assert.deepEqual((await names(session, "ns=1;s=line")).sort(), ["io", "rec", "tx"]);
    assert.deepEqual(await names(session, "ns=1;s=eth"), ["rec2"]);
    const recorder = await names(session, rec);
    for (const want of ["AI01Value", "AO02Value", "DO03Value", "Vendor", "CTL01", "SM01_Hourly_Value"])
        assert.ok(recorder.includes(want), `${want} not under line/rec`);
    assert.deepEqual((await names(session, `${rec}/CTL01`)).sort(), ["RemoteMode", "RemoteOutput", "RemoteSP"]);
    ok("browse");

    const { CurrentRead: R, CurrentWrite: W, HistoryRead: H } = AccessLevelFlag;
    const table = [
        // item, data type, access level, historizing
        ["AI01Value", DataType.Float, R | W | H, true],
        ["AO02Value", DataType.Float, R | W | H, true],
        ["DO03Value", DataType.Boolean, R | W | H, true],
        ["Vendor", DataType.String, R, false],
        ["RegTime", DataType.DateTime, R, false],
        ["TTL01Value", DataType.Double, R, false],
        ["CTL01/RemoteMode", DataType.Byte, R | W, false],
        ["CTL01/RemoteSP", DataType.Float, R | W, false],
        ["SM01_Hourly_Value", DataType.Double, H, true],
    ];
    for (const [item, type, access, historizing] of table) {
        const nodeId = `${rec}/${item}`;
        assert.equal((await attribute(session, nodeId, AttributeIds.DataType)).value, type, `${item}: data type`);
        assert.equal(await attribute(session, nodeId, AttributeIds.AccessLevel), access, `${item}: access level`);
        assert.equal(await attribute(session, nodeId, AttributeIds.Historizing), historizing, `${item}: historizing`);
        // the store's MINUPDATERATE
        assert.equal(await attribute(session, nodeId, AttributeIds.MinimumSamplingInterval), 250, `${item}: sampling`);
    }
    ok("attributes");

    const properties = await session.browse(`${rec}/CTL01/RemoteSP`);
    const euRange = properties.references.find((r) => r.browseName.name === "EURange");
    assert.ok(euRange, "RemoteSP has no EURange");
    const range = await attribute(session, euRange.nodeId, AttributeIds.Value);
    assert.deepEqual([range.low, range.high], [-999999.875, 999999.875]);
    ok("eurange");
}

async function historyRead(session, item, details, continuationPoint = null) {
    const response = await session.performMessageTransaction(new HistoryReadRequest({
        historyReadDetails: details, timestampsToReturn: TimestampsToReturn.Source,
        nodesToRead: [{ nodeId: `${rec}/${item}`, continuationPoint }],
    }));
    return response.results[0];
}

const dateOf = (stamp) => codes.fromFileTime(stamp).date;
const stampOf = (dv) => codes.toFileTime(dv.sourceTimestamp, dv.sourcePicoseconds);
const valuesOf = (dataValues) => dataValues.map((dv) => ({ stamp: stampOf(dv), value: dv.value.value }));

// Raw pages from the first read on; the server lists the tapes once a history client came.
async function rawPages(session, item, startTime, endTime, numValuesPerNode) {
    const details = new ReadRawModifiedDetails({ startTime, endTime, numValuesPerNode });
    for (let attempt = 0; attempt < 60; ++attempt) {
        const pages = [];
        let point = null;
        do {
            const r = await historyRead(session, item, details, point);
            assert.ok(r.statusCode.isGood(), `raw read of ${item}: ${r.statusCode}`);
            pages.push(r.historyData?.dataValues ?? []);
            point = r.continuationPoint;
        } while (point && pages.length < 20);
        if (pages[0].length > 0)
            return pages;
        await sleep(500);
    }
    assert.fail(`no history of ${item} within 30 s`);
}

async function history(session) {
    const samples = expected.samples;
    const first = dateOf(samples[0].stamp), last = dateOf(samples[samples.length - 1].stamp);
    const pages = await rawPages(session, "AI01Value", first, last, 10);
    assert.deepEqual(pages.map((p) => p.length), [10, 10, 10, 5]);
    assert.deepEqual(valuesOf(pages.flat()), samples);
    assert.ok(pages.flat().every((dv) => dv.statusCode.value === StatusCodes.Good.value));
    ok("raw");

    const between = new Date(dateOf(samples[3].stamp).getTime() + 30000);
    const at = await historyRead(session, "AI01Value", new ReadAtTimeDetails({
        reqTimes: [dateOf(samples[7].stamp), between] }));
    assert.equal(at.statusCode.name, "Good", `at-time: ${at.statusCode}`);
    const [onSample, interpolated] = at.historyData.dataValues;
    assert.equal(onSample.statusCode.value, StatusCodes.Good.value, "a sample is Raw");
    assert.equal(onSample.value.value, samples[7].value);
    assert.equal(interpolated.statusCode.value, StatusCodes.Good.value | 0x2, "between samples: Interpolated");
    assert.equal(interpolated.sourceTimestamp.getTime(), between.getTime());
    ok("attime");

    const empty = await historyRead(session, "AI01Value", new ReadRawModifiedDetails({
        startTime: new Date(last.getTime() + 3600000), endTime: new Date(last.getTime() + 7200000) }));
    assert.equal(empty.statusCode.name, "GoodNoData");
    assert.equal(empty.historyData?.dataValues?.length ?? 0, 0);
    ok("empty");

    const hourStart = first, hourEnd = new Date(first.getTime() + 3600000);
    const processed = await historyRead(session, "AI01Value", new ReadProcessedDetails({
        startTime: hourStart, endTime: hourEnd, processingInterval: 0,
        aggregateType: [AggregateFunction.Average],
        aggregateConfiguration: new AggregateConfiguration({ useServerCapabilitiesDefaults: true }),
    }));
    assert.equal(processed.statusCode.name, "Good", `processed: ${processed.statusCode}`);
    const [average] = processed.historyData.dataValues;
    const mean = samples.reduce((sum, s) => sum + s.value, 0) / samples.length;
    assert.ok(Math.abs(average.value.value - mean) < 1e-9, `average ${average.value.value}, mean ${mean}`);
    ok("processed");

    const reports = expected.reports;
    // Without bounds a report on either end of the span is left out.
    const span = [new Date(dateOf(reports[0].stamp).getTime() - 1000),
        new Date(dateOf(reports[reports.length - 1].stamp).getTime() + 1000)];
    const whole = await rawPages(session, "SM01_Hourly_Value", ...span, 0);
    assert.deepEqual(whole.map((p) => p.length), [reports.length]);
    assert.deepEqual(valuesOf(whole.flat()), reports);
    // More than a page holds goes on behind a continuation point.
    const paged = await rawPages(session, "SM01_Hourly_Value", ...span, 2);
    assert.deepEqual(paged.map((p) => p.length), [2, 1]);
    assert.deepEqual(valuesOf(paged.flat()), reports);
    ok("reports");
}

async function write(session, item, dataType, value) {
    return session.write({ nodeId: `${rec}/${item}`, attributeId: AttributeIds.Value, value: { value: { dataType, value } } });
}

async function refused(session) {
    assert.equal((await write(session, "Vendor", DataType.String, "x")).name, "BadNotWritable");
    ok("readonly");
    assert.equal((await write(session, "AO02Value", DataType.String, "many")).name, "BadTypeMismatch");
    ok("wrongtype");
}

async function writes(session) {
    assert.equal((await write(session, "AO02Value", DataType.Float, 42.625)).name, "Good");
    assert.equal((await write(session, "DO03Value", DataType.Boolean, true)).name, "Good");
    ok("writes");
}

// A read with maxAge 0; a device's first reads may go to learning what it
// is, so a few are allowed before its value is Good.
async function deviceRead(session, nodeId) {
    let dv;
    for (let attempt = 0; attempt < 10; ++attempt) {
        dv = await session.read({ nodeId, attributeId: AttributeIds.Value }, 0);
        if (dv.statusCode.name === "Good")
            break;
        await sleep(200);
    }
    assert.equal(dv.statusCode.name, "Good", `device read of ${nodeId}: ${dv.statusCode}`);
    return dv;
}

// A device read: the value the test set, Good, stamped now.
async function read(session) {
    const before = Date.now();
    const dv = await deviceRead(session, `${rec}/AI01Value`);
    assert.equal(dv.value.value, 12.5);
    assert.ok(Math.abs(dv.sourceTimestamp.getTime() - before) < 5000, `source time ${dv.sourceTimestamp.toISOString()}`);
    // The other devices of both networks answer their device reads too.
    for (const [nodeId, type] of [["ns=1;s=line/tx/PV", "number"], ["ns=1;s=line/io/DI01Value", "boolean"],
        ["ns=1;s=eth/rec2/Vendor", "string"]]) {
        const other = await deviceRead(session, nodeId);
        assert.equal(typeof other.value.value, type, `${nodeId}: ${other.value.value}`);
    }
    ok("read");
}

// Prints each status input 1 takes while the test drives the recorder
// through its faults; ends once Good follows a communication error.
async function quality(session) {
    const subscription = ClientSubscription.create(session, {
        requestedPublishingInterval: 100, requestedMaxKeepAliveCount: 20, publishingEnabled: true,
    });
    const item = ClientMonitoredItem.create(subscription, { nodeId: `${rec}/AI01Value`, attributeId: AttributeIds.Value },
        { samplingInterval: 100, queueSize: 10, discardOldest: true }, TimestampsToReturn.Both);
    let silent = false;
    await new Promise((resolve, reject) => {
        const timer = setTimeout(() => reject(new Error("the statuses did not come round within 90 s")), 90000);
        item.on("changed", (dv) => {
            process.stdout.write(`status ${dv.statusCode.toString()} ${dv.value.value}\n`);
            if (dv.statusCode.name === "BadCommunicationError")
                silent = true;
            else if (silent && dv.statusCode.name === "Good") {
                clearTimeout(timer);
                resolve();
            }
        });
    });
    await subscription.terminate();
}

const Parts = { browse, history, refused, writes, read, quality };

// The endpoint may still be coming up.
async function connect() {
    for (let attempt = 0; ; ++attempt) {
        const client = OPCUAClient.create({ endpointMustExist: false, connectionStrategy: { maxRetry: 0 } });
        try {
            await client.connect(endpoint);
            return client;
        } catch (e) {
            await client.disconnect().catch(() => {});
            if (attempt >= 40)
                throw e;
            await sleep(500);
        }
    }
}

async function main() {
    const run = Parts[part];
    if (!run)
        throw new Error(`no part "${part}"`);
    const client = await connect();
    const session = await client.createSession();
    try {
        await run(session);
    } finally {
        await session.close();
        await client.disconnect();
    }
}

main().then(() => process.exit(0), (e) => {
    process.stderr.write(`${e.stack ?? e.message}\n`);
    process.exit(1);
});
