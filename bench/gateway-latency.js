"use strict";
// The gateway's cost per update: the time from an update line on the item
// feed to the subscribed client's DataChange (p50, p99), at the shortest
// publishing interval the server grants, beside a bare node-opcua server fed
// the same lines for the same client (what a user would set up instead), in
// alternating rounds; "gateway ÷ bare" is the median over the rounds of the
// gateway's percentile over the bare server's. Each server runs in a process
// of its own, as the gateway does under the server.
//   NODE_PATH=opc/gateway/node_modules node bench/gateway-latency.js [ROUNDS]
const { performance } = require("node:perf_hooks");
const {
    AttributeIds, TimestampsToReturn, ClientSubscription, ClientMonitoredItem,
} = require("node-opcua-client");
const { Sides, openSide, inRounds, median } = require("./opcua-sides.js");

const Count = 200;
const Rounds = Number(process.argv[2] ?? 4);
const Items = [{ handle: 1, network: "eth", device: "io", item: "AI01Value", type: "R4", rights: "read" }];
const Stamp0 = 133000000000000000n;
const update = (i) => ({ handle: 1, value: i, quality: 0xc0, stamp: String(Stamp0 + BigInt(i) * 10000n) });
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function percentile(sorted, p) {
    return sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * p))];
}

async function latencies(side) {
    const { feed, session, close } = await openSide(side, Items);
    const subscription = ClientSubscription.create(session, {
        requestedPublishingInterval: 10, requestedMaxKeepAliveCount: 100, publishingEnabled: true,
    });
    const item = ClientMonitoredItem.create(subscription,
        { nodeId: "ns=1;s=eth/io/AI01Value", attributeId: AttributeIds.Value },
        { samplingInterval: 0, queueSize: 100000, discardOldest: true }, TimestampsToReturn.Both);
    await new Promise((resolve) => item.once("initialized", resolve));

    let waiting = null;
    item.on("changed", (dv) => {
        if (waiting && dv.value.value === waiting.value)
            waiting.resolve(performance.now());
    });
    const times = [];
    for (let i = 1; i <= Count; ++i) {
        const arrived = new Promise((resolve) => { waiting = { value: i, resolve }; });
        const sent = performance.now();
        feed.send({ update: [update(i)] });
        times.push((await arrived) - sent);
        await sleep(5);
    }
    times.sort((a, b) => a - b);
    const interval = subscription.publishingInterval;
    await subscription.terminate();
    await close();
    return { p50: percentile(times, 0.5), p99: percentile(times, 0.99), interval };
}

async function main() {
    const figures = await inRounds(Rounds, latencies);
    console.log(`feed update to DataChange over ${Count} updates, ${Rounds} rounds:`);
    for (const side of Sides) {
        const f = figures[side];
        console.log(`  ${side} server, publishing interval ${f[0].interval} ms:`
            + ` p50 ${median(f.map((x) => x.p50)).toFixed(2)} ms, p99 ${median(f.map((x) => x.p99)).toFixed(2)} ms`
            + ` (p50 by round: ${f.map((x) => x.p50.toFixed(2)).join(", ")})`);
    }
    for (const p of ["p50", "p99"]) {
        const ratios = figures[Sides[0]].map((g, r) => g[p] / figures[Sides[1]][r][p]);
        console.log(`  gateway ÷ bare node-opcua server, ${p}: ${median(ratios).toFixed(3)}`
            + ` (rounds: ${ratios.map((x) => x.toFixed(3)).join(", ")})`);
    }
}

main().then(() => process.exit(0), (e) => {
    console.error(e);
    process.exit(1);
});
