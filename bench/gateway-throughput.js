"use strict";
// The gateway's throughput: values a second from update lines on the item
// feed to a client subscribed to every item, beside a bare node-opcua server
// fed the same lines and serving the same items to the same client load (what
// a user would set up instead), in alternating rounds; "gateway ÷ bare" is
// the gateway's time for the lines over the bare server's, a median over the
// rounds. A bare Node reader of the same feed (what reading and parsing the
// lines alone allows) is shown too. Each server runs in a process of its own,
// as the gateway does under the server; the feed, the reader and the client
// share this one.
//   NODE_PATH=opc/gateway/node_modules node bench/gateway-throughput.js [ITEMS [LINES [ROUNDS]]]
// The client takes a line only when it has every value of the line before,
// so the figure is what the server sustains, not what it drops. A line
// takes at least the publishing interval, which bounds small item counts.
const fs = require("node:fs");
const net = require("node:net");
const os = require("node:os");
const path = require("node:path");
const { performance } = require("node:perf_hooks");
const {
    AttributeIds, TimestampsToReturn, ClientSubscription, ClientMonitoredItemGroup,
} = require("node-opcua-client");
const { serveFeed } = require("../tests/opc/gateway/feed-stub.js");
const { Sides, openSide, inRounds, median } = require("./opcua-sides.js");

const ItemCount = Number(process.argv[2] ?? 10000);
const LineCount = Number(process.argv[3] ?? 40);
const Rounds = Number(process.argv[4] ?? 4);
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

// Lines 1 to LineCount through a side to its subscribed client, as values a second.
async function throughput(side) {
    const { feed, session, close } = await openSide(side, Items);
    const subscription = ClientSubscription.create(session, {
        requestedPublishingInterval: 10, requestedMaxKeepAliveCount: 100, publishingEnabled: true,
        maxNotificationsPerPublish: 0,
    });
    const seen = { values: 0, waiting: null };
    const counted = (monitoredItem, dv) => {
        if (dv.value.value > 0) {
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
            group.once("err", (e) => reject(new Error(`${side}: cannot monitor the items: ${e}`)));
        });
    }
    await sleep(1000);
    const start = performance.now();
    for (let k = 1; k <= LineCount; ++k) {
        feed.send(line(k));
        await reached(seen, ItemCount * k);
    }
    const rate = (ItemCount * LineCount) / ((performance.now() - start) / 1000);
    const interval = subscription.publishingInterval;
    await subscription.terminate();
    await close();
    return { rate, interval };
}

async function main() {
    // The bare reader alone, on a feed of its own: every line at once, to the last value parsed.
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), "gateway-bench-"));
    const feedPath = path.join(dir, "feed.sock");
    const feed = serveFeed(feedPath, Items);
    const { counter: reader, socket } = await bareReader(feedPath);
    const start = performance.now();
    for (let k = 1; k <= LineCount; ++k)
        feed.send(line(k));
    const readerEnd = await reached(reader, ItemCount * LineCount);
    const readerRate = (ItemCount * LineCount) / ((readerEnd - start) / 1000);
    socket.end();
    feed.server.close();
    fs.rmSync(dir, { recursive: true, force: true });

    const figures = await inRounds(Rounds, throughput);
    const rates = Object.fromEntries(Sides.map((side) => [side, figures[side].map((f) => f.rate)]));
    // Time for the same lines: the bare server's rate over the gateway's, round by round.
    const ratios = rates[Sides[1]].map((bare, r) => bare / rates[Sides[0]][r]);
    console.log(`${LineCount} lines of ${ItemCount} values, publishing interval ${figures[Sides[0]][0].interval} ms`
        + ` (bare: ${figures[Sides[1]][0].interval} ms), ${Rounds} rounds:`);
    console.log(`  bare Node reader of the feed: ${readerRate.toFixed(0)} values/s`);
    for (const side of Sides)
        console.log(`  ${side} server to a subscribed client: ${median(rates[side]).toFixed(0)} values/s`
            + ` (rounds: ${rates[side].map((r) => r.toFixed(0)).join(", ")})`);
    console.log(`  gateway ÷ bare node-opcua server (time): ${median(ratios).toFixed(3)}`
        + ` (rounds: ${ratios.map((r) => r.toFixed(3)).join(", ")})`);
    console.log(`  gateway ÷ bare reader of the feed (time): ${(readerRate / median(rates[Sides[0]])).toFixed(3)}`);
}

main().then(() => process.exit(0), (e) => {
    console.error(e);
    process.exit(1);
});
