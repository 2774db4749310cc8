"use strict";
// The gateway's history reads, over a stand-in for the server's feed that
// pages raw values as the server does: at most "max" a reply, and a
// continuation stamp behind the last one of a full page.
const test = require("node:test");
const assert = require("node:assert/strict");
const {
    StatusCodes, ReadRawModifiedDetails, ReadAtTimeDetails, ReadProcessedDetails, HistoryReadRequest,
    TimestampsToReturn, AggregateFunction, AggregateConfiguration, AttributeIds, AccessLevelFlag, DataType,
    HistoryUpdateRequest, DataValue, Variant,
} = require("node-opcua-client");
const { UpdateDataDetails } = require("node-opcua-types");
const codes = require("../../../opc/gateway/codes.js");
const { openGateway } = require("./feed-stub.js");

const Start = 133000000000000000n; // a FILETIME on a whole second
const Step = 600000000n; // a minute
const Samples = Array.from({ length: 35 }, (_, i) => ({
    value: 10 + ((i * 7) % 11) / 4, quality: 0x000400c0, stamp: String(Start + BigInt(i) * Step),
}));

const Hour = 36000000000n;
// An hourly totaliser report: doubles a Float would not hold.
const Reports = Array.from({ length: 5 }, (_, i) => ({
    value: 1234567.0123456789 + i * 17.25, quality: 0x000400c0, stamp: String(Start + BigInt(i) * Hour),
}));

const Items = [
    { handle: 1, network: "com1", device: "rec", folder: "CTL01", item: "CH01", type: "R4", rights: "read",
      history: 5 },
    { network: "com1", device: "rec", folder: "", item: "SM01_Hourly_Value", type: "R8", history: 6 },
];

function answer(m, reply) {
    if (m.op === "historyRaw") {
        const from = BigInt(m.continuation ?? m.start), to = BigInt(m.end);
        let values = (m.handle === 6 ? Reports : Samples).filter((v) => BigInt(v.stamp) >= from && BigInt(v.stamp) <= to);
        if (m.max > 0)
            values = values.slice(0, m.max);
        reply.values = values;
        if (values.length === 0)
            reply.result = codes.OPC_S_NODATA;
        if (m.max > 0 && values.length >= m.max)
            reply.continuation = String(BigInt(values[values.length - 1].stamp) + 1n);
    } else if (m.op === "historyAtTime") {
        reply.values = m.times.map((t) => {
            // the sample at or before the time, with its own stamp
            const before = Samples.filter((v) => BigInt(v.stamp) <= BigInt(t));
            return before[before.length - 1] ?? { value: null, quality: 0x00200040, stamp: t };
        });
    }
}

const at = (i) => codes.fromFileTime(String(Start + BigInt(i) * Step)).date;

async function historyRead(session, details, continuationPoint = null, nodeId = "ns=1;s=com1/rec/CTL01/CH01") {
    const response = await session.performMessageTransaction(new HistoryReadRequest({
        historyReadDetails: details, timestampsToReturn: TimestampsToReturn.Source,
        nodesToRead: [{ nodeId, continuationPoint }],
    }));
    return response.results[0];
}

test("history through the gateway", async (t) => {
    const { session, close } = await openGateway({ items: Items, answer });
    t.after(close);

    await t.test("raw over four pages of ten, in order and equal to the samples", async () => {
        const details = new ReadRawModifiedDetails({ startTime: at(0), endTime: at(40), numValuesPerNode: 10 });
        const seen = [];
        let pages = 0;
        let point = null;
        do {
            const r = await historyRead(session, details, point);
            assert.equal(r.statusCode.name, "Good");
            seen.push(...r.historyData.dataValues);
            point = r.continuationPoint;
            ++pages;
        } while (point && pages < 10);
        assert.equal(pages, 4);
        assert.equal(seen.length, Samples.length);
        seen.forEach((dv, i) => {
            assert.equal(codes.toFileTime(dv.sourceTimestamp, dv.sourcePicoseconds), Samples[i].stamp);
            assert.equal(dv.value.value, Math.fround(Samples[i].value));
        });
    });

    await t.test("a report item has history only, its totals as doubles", async () => {
        const nodeId = "ns=1;s=com1/rec/SM01_Hourly_Value";
        const attributes = await session.read([AttributeIds.AccessLevel, AttributeIds.UserAccessLevel,
            AttributeIds.Historizing, AttributeIds.DataType, AttributeIds.Value].map((attributeId) => ({
            nodeId, attributeId })));
        const [access, userAccess, historizing, dataType, value] = attributes;
        assert.equal(access.value.value, AccessLevelFlag.HistoryRead);
        assert.equal(userAccess.value.value, AccessLevelFlag.HistoryRead);
        assert.equal(historizing.value.value, true);
        assert.equal(dataType.value.value.value, DataType.Double);
        assert.equal(value.statusCode.name, "BadNotReadable");

        const r = await historyRead(session, new ReadRawModifiedDetails({
            startTime: at(0), endTime: new Date(at(0).getTime() + 10 * 3600000) }), null, nodeId);
        assert.equal(r.statusCode.name, "Good");
        assert.deepEqual(r.historyData.dataValues.map((dv) => [dv.value.value, dv.statusCode.name,
            codes.toFileTime(dv.sourceTimestamp, dv.sourcePicoseconds)]),
        Reports.map((v) => [v.value, "Good", v.stamp]));
    });

    await t.test("an empty span is GoodNoData", async () => {
        const r = await historyRead(session, new ReadRawModifiedDetails({ startTime: at(100), endTime: at(200) }));
        assert.equal(r.statusCode.name, "GoodNoData");
        assert.equal(r.historyData.dataValues?.length ?? 0, 0);
    });

    await t.test("updates and modified reads are operations the server does not do", async () => {
        const update = await session.performMessageTransaction(new HistoryUpdateRequest({
            historyUpdateDetails: [1, 2].map((performInsertReplace) => new UpdateDataDetails({
                nodeId: "ns=1;s=com1/rec/CTL01/CH01", performInsertReplace,
                updateValues: [new DataValue({ value: new Variant({ dataType: DataType.Float, value: 1 }),
                    sourceTimestamp: at(1) })],
            })),
        }));
        assert.equal(update.responseHeader.serviceResult.name, "Good");
        assert.deepEqual(update.results.map((r) => r.statusCode.name),
            ["BadHistoryOperationUnsupported", "BadHistoryOperationUnsupported"]);
        const modified = await historyRead(session, new ReadRawModifiedDetails({
            isReadModified: true, startTime: at(0), endTime: at(10) }));
        assert.equal(modified.statusCode.name, "BadHistoryOperationUnsupported");
    });

    await t.test("a continuation point serves once", async () => {
        const details = new ReadRawModifiedDetails({ startTime: at(0), endTime: at(40), numValuesPerNode: 10 });
        const first = await historyRead(session, details);
        await historyRead(session, details, first.continuationPoint);
        const again = await historyRead(session, details, first.continuationPoint);
        assert.equal(again.statusCode.name, "BadContinuationPointInvalid");
    });

    await t.test("at-time: Raw on a sample, Interpolated between, stamped as asked", async () => {
        const between = new Date(at(3).getTime() + 30000);
        const r = await historyRead(session, new ReadAtTimeDetails({ reqTimes: [at(3), between] }));
        assert.equal(r.statusCode.name, "Good", r.toString());
        const [onSample, interpolated] = r.historyData.dataValues;
        assert.equal(onSample.statusCode.value, StatusCodes.Good.value, "a sample is Raw");
        assert.equal(interpolated.statusCode.value, StatusCodes.Good.value | 0x2, "between samples: Interpolated");
        assert.equal(interpolated.sourceTimestamp.getTime(), between.getTime());
    });

    const processed = (aggregate, processingInterval, aggregateConfiguration) => new ReadProcessedDetails({
        startTime: at(0), endTime: at(60), processingInterval, aggregateType: [AggregateFunction[aggregate]],
        aggregateConfiguration: aggregateConfiguration
            ?? new AggregateConfiguration({ useServerCapabilitiesDefaults: true }),
    });
    const stored = Samples.map((v) => Math.fround(v.value));

    await t.test("processed over the hour: one value per aggregate, from the raw values", async () => {
        const mean = stored.reduce((a, b) => a + b, 0) / stored.length;
        const cases = [
            ["Average", mean], ["Minimum", Math.min(...stored)], ["Maximum", Math.max(...stored)],
            ["Count", stored.length],
        ];
        for (const [aggregate, expected] of cases) {
            const r = await historyRead(session, processed(aggregate, 0));
            assert.equal(r.statusCode.name, "Good", `${aggregate}: ${r.statusCode.toString()}`);
            const values = r.historyData.dataValues;
            assert.equal(values.length, 1, aggregate);
            assert.equal(values[0].statusCode.value >>> 30, 0, `${aggregate} is Good: ${values[0].statusCode.toString()}`);
            assert.ok(Math.abs(values[0].value.value - expected) < 1e-9, `${aggregate}: ${values[0].value.value}`);
            assert.equal(values[0].sourceTimestamp.getTime(), at(0).getTime(), aggregate);
        }
    });

    await t.test("processed in ten-minute intervals: each holds its own samples", async () => {
        const r = await historyRead(session, processed("Average", 10 * 60000));
        const values = r.historyData.dataValues;
        assert.equal(values.length, 6);
        for (let k = 0; k < 4; ++k) {
            // a value on an interval's end belongs to the next one
            const part = stored.slice(k * 10, k * 10 + 10);
            const mean = part.reduce((a, b) => a + b, 0) / part.length;
            assert.ok(Math.abs(values[k].value.value - mean) < 1e-9, `interval ${k}: ${values[k].value.value}`);
            assert.equal(values[k].sourceTimestamp.getTime(), at(k * 10).getTime());
        }
        assert.equal(values[4].statusCode.name, "BadNoData", "no samples from minute 40 on");
    });

    await t.test("processed with limits that contradict each other is refused", async () => {
        // An all-zero configuration without the server's defaults asks for
        // less than none good and none bad.
        const r = await historyRead(session, processed("Average", 0, new AggregateConfiguration({
            useServerCapabilitiesDefaults: false, percentDataGood: 0, percentDataBad: 0,
        })));
        assert.equal(r.statusCode.name, "BadAggregateInvalidInputs");
    });
});
