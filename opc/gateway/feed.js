"use strict";
// The server's item feed seen from the gateway: one JSON object a line over
// a Unix-domain socket; requests carry an id their reply echoes.

const net = require("node:net");
const { EventEmitter } = require("node:events");

const ReplyTimeoutMs = 30000;

class Feed extends EventEmitter {
    constructor(path) {
        super();
        this.path = path;
        this.nextId = 1;
        this.pending = new Map();
        this.buffer = "";
    }

    // Resolves with the item list the server sends first.
    open() {
        return new Promise((resolve, reject) => {
            this.socket = net.createConnection(this.path);
            this.socket.setEncoding("utf8");
            this.socket.once("error", reject);
            this.once("items", resolve);
            this.socket.on("data", (chunk) => this._receive(chunk));
            this.socket.on("close", () => {
                for (const { reject: fail, timer } of this.pending.values()) {
                    clearTimeout(timer);
                    fail(new Error("the item feed closed"));
                }
                this.pending.clear();
                this.emit("close");
            });
        });
    }

    close() {
        this.socket?.end();
    }

    request(op, fields = {}) {
        const id = this.nextId++;
        return new Promise((resolve, reject) => {
            const timer = setTimeout(() => {
                this.pending.delete(id);
                reject(new Error(`the item feed did not answer "${op}"`));
            }, ReplyTimeoutMs);
            this.pending.set(id, { resolve, reject, timer });
            this.socket.write(JSON.stringify({ op, id, ...fields }) + "\n");
        });
    }

    _receive(chunk) {
        this.buffer += chunk;
        let end;
        while ((end = this.buffer.indexOf("\n")) >= 0) {
            const line = this.buffer.slice(0, end);
            this.buffer = this.buffer.slice(end + 1);
            if (line.length > 0)
                this._line(line);
        }
    }

    _line(line) {
        let message;
        try {
            message = JSON.parse(line);
        } catch {
            this.emit("warning", `the item feed sent no JSON: ${line.slice(0, 200)}`);
            return;
        }
        if (message.items)
            this.emit("items", message.items);
        else if (message.update)
            this.emit("update", message.update, message.onDemand === true);
        else if (message.event === "shutdown")
            this.emit("shutdown");
        else if (message.id !== undefined && this.pending.has(message.id)) {
            const { resolve, reject, timer } = this.pending.get(message.id);
            this.pending.delete(message.id);
            clearTimeout(timer);
            if (message.error)
                reject(new Error(message.error));
            else
                resolve(message);
        }
    }
}

module.exports = { Feed };
