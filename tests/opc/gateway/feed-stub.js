"use strict";
// A stand-in for the server's item feed: sends the item list, records each
// request and answers it through the test's own function; send() pushes a
// line to every peer, as the server's updates go.
const net = require("node:net");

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

module.exports = { serveFeed };
