"use strict";
// A stand-in for the server's item feed: sends the item list, records each
// request and answers it through the test's own function; send() pushes a
// line to every peer, as the server's updates go.
const fs = require("node:fs");
const net = require("node:net");
const os = require("node:os");
const path = require("node:path");

function serveFeed(socketPath, items, answer = () => {}) {
    const requests = [];
    const peers = new Set();
    const server = net.createServer((s) => {
        peers.add(s);
        s.on("close", () => peers.delete(s));
        s.write(JSON.stringify({ items }) + "\n");
        let buffer = "";
        s.on("data", (chunk) => {
            buffer += chunk;
            for (let end; (end = buffer.indexOf("\n")) >= 0; buffer = buffer.slice(end + 1)) {
                const m = JSON.parse(buffer.slice(0, end));
                requests.push(m);
                const reply = { reply: m.op, id: m.id, result: 0 };
                answer(m, reply);
                s.write(JSON.stringify(reply) + "\n");
            }
        });
    });
    server.listen(socketPath);
    const send = (message) => {
        for (const s of peers)
            s.write(JSON.stringify(message) + "\n");
    };
    return { server, requests, send };
}

// A gateway over such a feed in a folder of its own (closed settings), with
// one anonymous client session; close() ends them all.
async function openGateway({ items, answer, port, minSampling = 100 }) {
    // Loaded here so the stub alone needs no OPC UA packages.
    const { OPCUAClient } = require("node-opcua-client");
    const { Gateway } = require("../../../opc/gateway/gateway.js");
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), "gateway-"));
    const feedPath = path.join(dir, "feed.sock");
    const feed = serveFeed(feedPath, items, answer);
    const gateway = new Gateway({ feed: feedPath, port, minSampling, settings: path.join(dir, "delvorin-ua.json") });
    const stopped = [];
    gateway.stop = (code) => stopped.push(code);
    await gateway.start();
    const client = OPCUAClient.create({ endpointMustExist: false, connectionStrategy: { maxRetry: 2 } });
    await client.connect(`opc.tcp://127.0.0.1:${port}`);
    const session = await client.createSession();
    const close = async () => {
        await session.close();
        await client.disconnect();
        await gateway.server.shutdown(0);
        gateway.feed.close();
        feed.server.close();
        fs.rmSync(dir, { recursive: true, force: true });
    };
    return { gateway, feed, session, stopped, close };
}

module.exports = { serveFeed, openGateway };
