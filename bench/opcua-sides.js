"use strict";
// The two OPC UA servers the gateway benchmarks compare, each started the
// same way over a fresh item feed in a folder of its own: the gateway, and
// the bare node-opcua server a user would set up instead
// (bare-opcua-server.js). Each runs in a process of its own, as the gateway
// does under the server; the feed and the client share the benchmark's.
const { spawn } = require("node:child_process");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { OPCUAClient } = require("node-opcua-client");
const { serveFeed, freePort } = require("../tests/opc/gateway/feed-stub.js");

const Sides = ["gateway", "bare node-opcua"];

function spawnServer(side, dir, feedPath, port) {
    if (side === "gateway")
        return spawn(process.execPath, [path.join(__dirname, "../opc/gateway/gateway.js"), "--feed", feedPath,
            "--port", String(port), "--min-sampling", "0"], {
            env: { ...process.env, RS_DELVORIN_UA: path.join(dir, "delvorin-ua.json") },
            stdio: ["ignore", "pipe", "inherit"],
        });
    return spawn(process.execPath, [path.join(__dirname, "bare-opcua-server.js"), "--feed", feedPath,
        "--port", String(port), "--pki", path.join(dir, "pki")], { stdio: ["ignore", "pipe", "inherit"] });
}

// The side serving the items over a fresh feed, with one client session;
// close() ends them all and removes the folder.
async function openSide(side, items) {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), "opcua-side-"));
    const feedPath = path.join(dir, "feed.sock");
    const feed = serveFeed(feedPath, items);
    // The server's end of the feed resets as the server is stopped.
    feed.server.on("connection", (socket) => socket.on("error", () => {}));
    const port = await freePort();
    const child = spawnServer(side, dir, feedPath, port);
    const ended = new Promise((resolve) => child.once("exit", resolve));
    await new Promise((resolve, reject) => {
        child.once("exit", (code) => reject(new Error(`the ${side} server ended with ${code}`)));
        child.stdout.on("data", (chunk) => {
            if (String(chunk).includes("serving"))
                resolve();
        });
    });
    const client = OPCUAClient.create({ endpointMustExist: false, connectionStrategy: { maxRetry: 2 } });
    await client.connect(`opc.tcp://127.0.0.1:${port}`);
    const session = await client.createSession();
    const close = async () => {
        await session.close();
        await client.disconnect();
        child.kill("SIGTERM");
        await ended;
        feed.server.close();
        fs.rmSync(dir, { recursive: true, force: true });
    };
    return { feed, session, close };
}

function median(values) {
    const v = [...values].sort((a, b) => a - b);
    const n = v.length;
    return n === 0 ? NaN : n % 2 ? v[(n - 1) / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Runs measure(side) for both sides in rounds, the one going first
// alternating; the figures by side.
async function inRounds(rounds, measure) {
    const figures = { [Sides[0]]: [], [Sides[1]]: [] };
    for (let r = 0; r < rounds; ++r)
        for (const side of r % 2 ? [...Sides].reverse() : Sides)
            figures[side].push(await measure(side));
    return figures;
}

module.exports = { Sides, openSide, inRounds, median };
