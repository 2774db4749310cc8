"use strict";
// The gateway's throughput: values a second from update lines on the item
// feed to a client subscribed to every item, beside a bare Node reader of
// the same feed in the same run (what reading and parsing the lines alone
// allows). The gateway runs in a process of its own, as under the server;
// the feed, the reader and the client share this one.
//   NODE_PATH=opc/gateway/node_modules node bench/gateway-throughput.js [ITEMS [LINES]]
// The client takes a line only when it has every value of the line before,
// so the figure is what the gateway sustains, not what it drops. A line
// takes at least the publishing interval, which bounds small item counts.
const { spawn } = require("node:child_process");
const fs = require("node:fs");
const net = require("node:net");
const os = require("node:os");
const path = require("node:path");
const { performance } = require("node:perf_hooks");
const {
    OPCUAClient, AttributeIds, TimestampsToReturn, ClientSubscription, ClientMonitoredItemGroup,
} = require("node-opcua-client");
const { serveFeed, freePort } = require("../tests/opc/gateway/feed-stub.js");

const ItemCount = Number(process.argv[2] ?? 10000);
const LineCount = Number(process.argv[3] ?? 40);
const LineTimeoutMs = 20000;
const ItemsPerCall = 1000;
const Stamp0 = 133000000000000000n;
const Items = Array.from({ length: ItemCount }, (_, i) => ({
    handle: i + 1, network: "eth", device: "io", item: `AI${String(i + 1).padStart(5, "0")}Value`, type: "R4",
    rights: "read",
}));
// Line k sets every item to k, so each value differs from the one before.
const line = (k) => ({
    update: Items.map((it) => ({ handle: it.handle, value: k, quality: 0xc0, stamp: String(Stamp0 + BigInt(k)) })),
});
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// A second connection to the feed that counts the update values it parses.
function bareReader(socketPath) {
    const counter = { values: 0, waiting: null };
    return new Promise((resolve) => {
        const s = net.createConnection(socketPath);
        s.setEncoding("utf8");
        let buffer = "";
        s.on("data", (chunk) => {
            buffer += chunk;
            for (let end; (end = buffer.indexOf("\n")) >= 0; buffer = buffer.slice(end + 1)) {
                const m = JSON.parse(buffer.slice(0, end));
                if (m.items)
                    resolve({ counter, socket: s });
                else if (m.update) {
                    counter.values += m.update.length;
                    if (counter.waiting && counter.values >= counter.waiting.count)
                        counter.waiting.resolve(performance.now());
                }
            }
        });
    });
}

function reached(counter, count) {
    if (counter.values >= count)
        return Promise.resolve(performance.now());
    return new Promise((resolve, reject) => {
        const timer = setTimeout(() => reject(new Error(`stuck at ${counter.values} of ${count} values`)),
            LineTimeoutMs);
        counter.waiting = { count, resolve: (t) => { clearTimeout(timer); counter.waiting = null; resolve(t); } };
    });
}

async function startGateway(dir, feedPath, port) {
    const child = spawn(process.execPath, [path.join(__dirname, "../opc/gateway/gateway.js"), "--feed", feedPath,
        "--port", String(port), "--min-sampling", "0"], {
        env: { ...process.env, RS_DELVORIN_UA: path.join(dir, "delvorin-ua.json") },
        stdio: ["ignore", "pipe", "inherit"],
    });
    await new Promise((resolve, reject) => {
        child.once("exit", (code) => reject(new Error(`the gateway ended with ${code}`)));
        child.stdout.on("data", (chunk) => {
            if (String(chunk).includes("serving"))
                resolve();
        });
    });
    return child;
}

async function main() {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), "gateway-bench-"));
    const feedPath = path.join(dir, "feed.sock");
    const feed = serveFeed(feedPath, Items);
    const port = await freePort();
    const gateway = await startGateway(dir, feedPath, port);
    const { counter: reader, socket } = await bareReader(feedPath);

    // The bare reader alone: every line at once, to the last value parsed.
    // The gateway gets them too and has them behind it before the client subscribes.
    let start = performance.now();
    for (let k = 1; k <= LineCount; ++k)
        feed.send(line(k));
    const readerEnd = await reached(reader, ItemCount * LineCount);
    const readerRate = (ItemCount * LineCount) / ((readerEnd - start) / 1000);
    await sleep(2000);

    const client = OPCUAClient.create({ endpointMustExist: false });
    await client.connect(`opc.tcp://127.0.0.1:${port}`);
    const session = await client.createSession();
    const subscription = ClientSubscription.create(session, {
        requestedPublishingInterval: 10, requestedMaxKeepAliveCount: 100, publishingEnabled: true,
        maxNotificationsPerPublish: 0,
    });
    const seen = { values: 0, waiting: null };
    const base = LineCount; // the value every item holds now
    const counted = (monitoredItem, dv) => {
        if (dv.value.value > base) {
            ++seen.values;
            if (seen.waiting && seen.values >= seen.waiting.count)
                seen.waiting.resolve(performance.now());
        }
    };
    // In calls of a size a client would make.
    for (let from = 0; from < ItemCount; from += ItemsPerCall) {
        const group = ClientMonitoredItemGroup.create(subscription,
            Items.slice(from, from + ItemsPerCall).map((it) => ({
                nodeId: `ns=1;s=eth/io/${it.item}`, attributeId: AttributeIds.Value })),
            { samplingInterval: 0, queueSize: 4, discardOldest: true }, TimestampsToReturn.Both);
        group.on("changed", counted);
        await new Promise((resolve, reject) => {
            group.once("initialized", resolve);
            group.once("err", (e) => reject(new Error(`cannot monitor the items: ${e}`)));
        });
    }
    await sleep(1000);

    start = performance.now();
    for (let k = 1; k <= LineCount; ++k) {
        feed.send(line(base + k));
        await reached(seen, ItemCount * k);
    }
    const gatewayRate = (ItemCount * LineCount) / ((performance.now() - start) / 1000);

    console.log(`${LineCount} lines of ${ItemCount} values, publishing interval ${subscription.publishingInterval} ms:`);
    console.log(`  bare Node reader of the feed: ${readerRate.toFixed(0)} values/s`);
    console.log(`  gateway to a subscribed client: ${gatewayRate.toFixed(0)} values/s`);

    await subscription.terminate();
    await session.close();
    await client.disconnect();
    socket.end();
    gateway.kill("SIGTERM");
    feed.server.close();
    fs.rmSync(dir, { recursive: true, force: true });
}

main().then(() => process.exit(0), (e) => {
    console.error(e);
    process.exit(1);
});
