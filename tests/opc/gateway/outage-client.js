"use strict";
// A subscription on one item through a device outage, on standard output:
//   node outage-client.js ENDPOINT NODE
// "status NAME" for each status the item shows, in order; ends with 0 once
// it has seen Good, then a Bad status, then Good again, on one session.

const { OPCUAClient, AttributeIds, StatusCodes, TimestampsToReturn, ClientSubscription, ClientMonitoredItem } =
    require("node-opcua-client");

const [endpoint, nodeId] = process.argv.slice(2);
const LimitMs = 90000;

async function main() {
    const client = OPCUAClient.create({ endpointMustExist: false, connectionStrategy: { maxRetry: 3 } });
    client.on("connection_lost", () => process.stdout.write("connection lost\n"));
    await client.connect(endpoint);
    const session = await client.createSession();
    session.on("session_closed", () => process.stdout.write("session closed\n"));
    try {
        const subscription = ClientSubscription.create(session, {
            requestedPublishingInterval: 100, requestedMaxKeepAliveCount: 20, publishingEnabled: true,
        });
        const item = ClientMonitoredItem.create(subscription, { nodeId, attributeId: AttributeIds.Value },
            { samplingInterval: 100, queueSize: 10, discardOldest: true }, TimestampsToReturn.Both);
        await new Promise((resolve, reject) => {
            const timer = setTimeout(() => reject(new Error("no Good, Bad, Good within the limit")), LimitMs);
            let step = 0; // 0: waiting for Good, 1: for Bad, 2: for Good again
            let last;
            item.on("changed", (dv) => {
                const name = dv.statusCode.name;
                if (name !== last)
                    process.stdout.write(`status ${name}\n`);
                last = name;
                const good = dv.statusCode.value === StatusCodes.Good.value;
                if (step === 0 && good)
                    step = 1;
                else if (step === 1 && name.startsWith("Bad"))
                    step = 2;
                else if (step === 2 && good) {
                    clearTimeout(timer);
                    resolve();
                }
            });
        });
        await subscription.terminate();
    } finally {
        await session.close();
        await client.disconnect();
    }
}

main().then(() => process.exit(0), (e) => {
    process.stderr.write(`${e.message}\n`);
    process.exit(1);
});
