"use strict";
// The gateway's cost per update: the time from an update line on the item
// feed to the subscribed client's DataChange (p50, p99), at the shortest
// publishing interval the server grants.
//   NODE_PATH=opc/gateway/node_modules node bench/gateway-latency.js
const { performance } = require("node:perf_hooks");
const {
    AttributeIds, TimestampsToReturn, ClientSubscription, ClientMonitoredItem,
} = require("node-opcua-client");
const { openGateway } = require("../tests/opc/gateway/feed-stub.js");

const Count = 200;
const Items = [{ handle: 1, network: "eth", device: "io", item: "AI01Value", type: "R4", rights: "read" }];
const Stamp0 = 133000000000000000n;
const update = (i) => ({ handle: 1, value: i, quality: 0xc0, stamp: String(Stamp0 + BigInt(i) * 10000n) });
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function percentile(sorted, p) {
    return sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * p))];
}

async function main() {
    const { feed, session, close } = await openGateway({ items: Items, minSampling: 0 });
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
    const latencies = [];
    for (let i = 1; i <= Count; ++i) {
        const arrived = new Promise((resolve) => { waiting = { value: i, resolve }; });
        const sent = performance.now();
        feed.send({ update: [update(i)] });
        latencies.push((await arrived) - sent);
        await sleep(5);
    }
    latencies.sort((a, b) => a - b);
    console.log(`publishing interval ${subscription.publishingInterval} ms;`
        + ` feed update to DataChange over ${Count}: p50 ${percentile(latencies, 0.5).toFixed(2)} ms,`
        + ` p99 ${percentile(latencies, 0.99).toFixed(2)} ms`);

    await subscription.terminate();
    await close();
}

main().then(() => process.exit(0), (e) => {
    console.error(e);
    process.exit(1);
});
