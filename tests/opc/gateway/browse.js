"use strict";
// Lists the items under Objects of an endpoint, one path a line:
//   node browse.js ENDPOINT
const { OPCUAClient, NodeClass } = require("node-opcua-client");

async function walk(session, nodeId, path, out) {
    const result = await session.browse(nodeId);
    for (const r of result.references ?? []) {
        if (!r.isForward || r.nodeId.namespace !== 1)
            continue;
        const next = [...path, r.browseName.name];
        if (r.nodeClass === NodeClass.Variable)
            out.push(next.join("/"));
        else
            await walk(session, r.nodeId, next, out);
    }
}

async function main() {
    const client = OPCUAClient.create({ endpointMustExist: false, connectionStrategy: { maxRetry: 3 } });
    await client.connect(process.argv[2]);
    const session = await client.createSession();
    const items = [];
    await walk(session, "i=85", [], items);
    process.stdout.write(items.map((i) => i + "\n").join(""));
    await session.close();
    await client.disconnect();
    if (items.length === 0)
        throw new Error("no items");
}

main().then(() => process.exit(0), (e) => {
    process.stderr.write(`${e.message}\n`);
    process.exit(1);
});
