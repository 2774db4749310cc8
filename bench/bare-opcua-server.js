"use strict";
// What a user would set up instead of the gateway: a bare node-opcua server
// that reads the same item feed and serves each item as a variable under
// the same node id, its value, status and source time set from each update
// line. No history, writes, device reads or aggregates: the reference for
// what the gateway's own layers cost the benchmarks.
//   bare-opcua-server.js --feed PATH --port N --pki FOLDER
// Prints "bare: serving URL" once it listens.
const net = require("node:net");
const path = require("node:path");
const {
    OPCUAServer, OPCUACertificateManager, DataValue, Variant, DataType, StatusCodes, MessageSecurityMode,
    SecurityPolicy,
} = require("node-opcua");

const argument = (name) => {
    const at = process.argv.indexOf(name);
    if (at < 0 || at + 1 >= process.argv.length)
        throw new Error(`${name} needs a value`);
    return process.argv[at + 1];
};

// The feed's variant names that the benchmarks send, as node-opcua's types.
const Types = { R4: DataType.Float, R8: DataType.Double, I4: DataType.Int32, BOOL: DataType.Boolean };
// FILETIME (100 ns from 1601) to a date.
const FileTimeUnixEpoch = 116444736000000000n;
const sourceTime = (stamp) => new Date(Number((BigInt(stamp) - FileTimeUnixEpoch) / 10000n));
const status = (quality) => ((quality & 0xc0) === 0xc0 ? StatusCodes.Good : StatusCodes.Bad);

// Lines of the feed, the item list first.
function readFeed(socketPath, onItems, onUpdate) {
    const socket = net.createConnection(socketPath);
    socket.setEncoding("utf8");
    let buffer = "";
    socket.on("data", (chunk) => {
        buffer += chunk;
        for (let end; (end = buffer.indexOf("\n")) >= 0; buffer = buffer.slice(end + 1)) {
            const m = JSON.parse(buffer.slice(0, end));
            if (m.items)
                onItems(m.items);
            else if (m.update)
                onUpdate(m.update);
        }
    });
    socket.on("close", () => process.exit(0));
}

async function main() {
    const port = Number(argument("--port"));
    const pki = argument("--pki");
    const server = new OPCUAServer({
        port, host: "127.0.0.1", hostname: "127.0.0.1", alternateHostname: [], disableDiscovery: true,
        allowAnonymous: true, securityModes: [MessageSecurityMode.None], securityPolicies: [SecurityPolicy.None],
        serverCertificateManager: new OPCUACertificateManager({
            rootFolder: pki, automaticallyAcceptUnknownCertificate: false,
        }),
        certificateFile: path.join(pki, "own/certs/certificate.pem"),
        privateKeyFile: path.join(pki, "own/private/private_key.pem"),
    });
    await server.initialize();
    const addressSpace = server.engine.addressSpace;
    const ns = addressSpace.getOwnNamespace();
    const variables = new Map(); // handle → { variable, dataType }
    const items = await new Promise((resolve) => readFeed(argument("--feed"), resolve, (updates) => {
        for (const u of updates) {
            const entry = variables.get(u.handle);
            if (!entry)
                continue;
            // The public setter takes the time to the millisecond; the
            // gateway's values carry the picoseconds too (two bytes more).
            entry.variable.setValueFromSource(new Variant({ dataType: entry.dataType, value: u.value }),
                status(u.quality), sourceTime(u.stamp));
        }
    }));
    const folders = new Map();
    for (const item of items) {
        const key = `${item.network}/${item.device}`;
        if (!folders.has(key)) {
            const network = folders.get(item.network)
                ?? ns.addFolder(addressSpace.rootFolder.objects, { browseName: item.network, nodeId: `s=${item.network}` });
            folders.set(item.network, network);
            folders.set(key, ns.addFolder(network, { browseName: item.device, nodeId: `s=${key}` }));
        }
        const dataType = Types[item.type] ?? DataType.Double;
        const variable = ns.addVariable({
            componentOf: folders.get(key), browseName: item.item, nodeId: `s=${key}/${item.item}`, dataType,
            minimumSamplingInterval: 0,
            value: new DataValue({ statusCode: StatusCodes.BadWaitingForInitialData }),
        });
        variables.set(item.handle, { variable, dataType });
    }
    await server.start();
    process.stdout.write(`bare: serving ${server.getEndpointUrl()}\n`);
}

main().catch((e) => {
    console.error(e);
    process.exit(1);
});
