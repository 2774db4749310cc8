"use strict";
// A subscription at 100 ms on eth/io/DI01Value, in steps the caller follows
// on standard output:
//   node subscribe-client.js ENDPOINT
// "subscribed" once the input reads on; "changed" once it reads off (the
// caller turns it off); "removed" once the subscription is gone; the
// session then stays open three seconds, so the caller can see the polling end.

const { OPCUAClient, AttributeIds, StatusCodes, TimestampsToReturn, ClientSubscription, ClientMonitoredItem } =
    require("node-opcua-client");

const endpoint = process.argv[2];
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function awaitValue(item, want, what) {
    return new Promise((resolve, reject) => {
        const timer = setTimeout(() => reject(new Error(`${what} not seen within 10 s`)), 10000);
        const onChange = (dv) => {
            if (dv.statusCode.value === StatusCodes.Good.value && dv.value.value === want) {
                clearTimeout(timer);
                item.removeListener("changed", onChange);
                resolve();
            }
        };
        item.on("changed", onChange);
    });
}

async function main() {
    const client = OPCUAClient.create({ endpointMustExist: false, connectionStrategy: { maxRetry: 3 } });
    await client.connect(endpoint);
    const session = await client.createSession();
    try {
        const subscription = ClientSubscription.create(session, {
            requestedPublishingInterval: 100, requestedMaxKeepAliveCount: 20, publishingEnabled: true,
        });
        const item = ClientMonitoredItem.create(subscription,
            { nodeId: "ns=1;s=eth/io/DI01Value", attributeId: AttributeIds.Value },
            { samplingInterval: 100, queueSize: 10, discardOldest: true }, TimestampsToReturn.Both);
        const off = awaitValue(item, false, "the input turned off");
        await awaitValue(item, true, "the input on");
        process.stdout.write("subscribed\n");
        await off;
        process.stdout.write("changed\n");
        await subscription.terminate();
        process.stdout.write("removed\n");
        await sleep(3000);
    } finally {
        await session.close();
        await client.disconnect();
    }
}

main().then(() => process.exit(0), (e) => {
    process.stderr.write(`${e.message}\n`);
    process.exit(1);
});
