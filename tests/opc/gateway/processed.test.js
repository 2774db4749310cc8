"use strict";
// Processed history reads with every aggregate the endpoint offers, over
// spans with and without data: each is answered, with a second client's
// session alive throughout, and the library's warnings stay out of the
// server's output.
const test = require("node:test");
const assert = require("node:assert/strict");
const {
    OPCUAClient, StatusCodes, ReadProcessedDetails, HistoryReadRequest, TimestampsToReturn, AggregateConfiguration,
    AttributeIds, BrowseDirection, NodeId,
} = require("node-opcua-client");
const codes = require("../../../opc/gateway/codes.js");
const { openGateway } = require("./feed-stub.js");

const Start = 133000000000000000n; // a FILETIME on a whole second
const Minute = 600000000n;
const Samples = Array.from({ length: 30 }, (_, i) => ({
    value: 20 + (i % 7), quality: 0x000400c0, stamp: String(Start + BigInt(i) * Minute),
}));
const Items = [{ handle: 1, network: "com1", device: "rec", folder: "CTL01", item: "CH01", type: "R4",
    rights: "read", history: 5, quality: 0x000000c0, value: 1, stamp: String(Start) }];
const NodeToRead = "ns=1;s=com1/rec/CTL01/CH01";
const AggregateFunctions = "i=2997"; // Server/ServerCapabilities/AggregateFunctions

function answer(m, reply) {
    if (m.op !== "historyRaw")
        return;
    const from = BigInt(m.continuation ?? m.start), to = BigInt(m.end);
    reply.values = Samples.filter((v) => BigInt(v.stamp) >= from && BigInt(v.stamp) <= to);
    if (reply.values.length === 0)
        reply.result = codes.OPC_S_NODATA;
}

const minutes = (n) => codes.fromFileTime(String(Start + BigInt(n) * Minute)).date;
const Hour = 3600000;

async function processedRead(session, aggregate, startTime, endTime, processingInterval) {
    const response = await session.performMessageTransaction(new HistoryReadRequest({
        historyReadDetails: new ReadProcessedDetails({
            startTime, endTime, processingInterval, aggregateType: [aggregate],
            aggregateConfiguration: new AggregateConfiguration({ useServerCapabilitiesDefaults: true }),
        }),
        timestampsToReturn: TimestampsToReturn.Source,
        nodesToRead: [{ nodeId: NodeToRead }],
    }));
    return response.results[0];
}

// What the server writes to its error stream meanwhile.
function captureStderr() {
    const write = process.stderr.write;
    let text = "";
    process.stderr.write = (chunk, ...rest) => {
        text += chunk;
        return write.call(process.stderr, chunk, ...rest);
    };
    return { text: () => text, restore: () => { process.stderr.write = write; } };
}

test("processed reads through the gateway", async (t) => {
    const captured = captureStderr();
    t.after(() => captured.restore());
    const { feed, session, close } = await openGateway({ items: Items, answer });
    t.after(close);
    const port = session.endpoint.endpointUrl;
    const other = OPCUAClient.create({ endpointMustExist: false, connectionStrategy: { maxRetry: 0 } });
    await other.connect(port);
    const otherSession = await other.createSession();
    t.after(async () => {
        await otherSession.close();
        await other.disconnect();
    });

    const browsed = await session.browse({ nodeId: AggregateFunctions, browseDirection: BrowseDirection.Forward,
        referenceTypeId: "Organizes",
        includeSubtypes: true, resultMask: 63 });
    const aggregates = browsed.references.map((r) => ({ name: r.browseName.name, nodeId: r.nodeId }));
    assert.ok(aggregates.length >= 4, aggregates.map((a) => a.name).join(", "));

    const spans = [
        { name: "an hour before the first sample, in one interval", start: -60, end: 0, interval: 0, data: false },
        { name: "two hours before the first sample, hourly", start: -120, end: 0, interval: Hour, data: false },
        { name: "a span after the last sample, in ten-minute intervals", start: 60, end: 120, interval: Hour / 6,
            data: false },
        { name: "the samples' half hour, hourly", start: 0, end: 60, interval: Hour, data: true },
        { name: "from before the first sample over the samples, in ten-minute intervals", start: -30, end: 30,
            interval: Hour / 6, data: true },
    ];
    for (const aggregate of aggregates) {
        for (const span of spans) {
            await t.test(`${aggregate.name}: ${span.name}`, async () => {
                const r = await processedRead(session, new NodeId(aggregate.nodeId.identifierType,
                    aggregate.nodeId.value, aggregate.nodeId.namespace), minutes(span.start), minutes(span.end),
                span.interval);
                assert.notEqual(r.statusCode.value, StatusCodes.BadInternalError.value, r.toString());
                const values = r.historyData?.dataValues ?? [];
                if (!span.data) {
                    // No data: BadNoData for the read or for every interval.
                    if (r.statusCode.isGood())
                        for (const dv of values)
                            assert.ok(dv.statusCode.isBad(), `${dv.statusCode.toString()} with no data`);
                    else
                        assert.equal(r.statusCode.name, "BadNoData");
                } else {
                    assert.equal(r.statusCode.name, "Good", r.toString());
                    assert.ok(values.some((dv) => !dv.statusCode.isBad()), "an interval with samples has a value");
                }
                // The other client's session goes on.
                const value = await otherSession.read({ nodeId: NodeToRead, attributeId: AttributeIds.Value });
                assert.ok(value.statusCode.isGood(), value.statusCode.toString());
            });
        }
    }

    await t.test("the library's own warnings stay out of the server's output", async () => {
        // Values of a historizing item whose stamps do not rise.
        for (const value of [2, 3, 4])
            feed.send({ update: [{ handle: 1, value, quality: 0xc0, stamp: String(Start) }] });
        const deadline = Date.now() + 5000;
        let read;
        do {
            await new Promise((resolve) => setTimeout(resolve, 50));
            read = await otherSession.read({ nodeId: NodeToRead, attributeId: AttributeIds.Value });
        } while (read.value.value !== 4 && Date.now() < deadline);
        assert.equal(read.value.value, 4);
        const lines = captured.text().split("\n").filter((l) => l.length > 0);
        assert.deepEqual(lines.filter((l) => !l.startsWith("gateway: ")), []);
    });
});
