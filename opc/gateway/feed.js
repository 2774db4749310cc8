"use strict";
// The server's item feed seen from the gateway: one JSON object a line over
// a Unix-domain socket; requests carry an id their reply echoes.

const net = require("node:net");
const { EventEmitter } = require("node:events");

const ReplyTimeoutMs = 30000;

const isObject = (v) => typeof v === "object" && v !== null && !Array.isArray(v);
const isIndex = (v) => v === undefined || (Number.isSafeInteger(v) && v >= 0);
const isText = (v) => typeof v === "string";

// An entry of the item list as the server writes it: network, device, item,
// the handles, the type and rights, the EU range. A value it has amiss
// leaves the item waiting for the next.
function isItem(item) {
    return isObject(item) && isText(item.network) && isText(item.device) && isText(item.item)
        && (item.folder === undefined || isText(item.folder)) && isIndex(item.handle) && isIndex(item.history)
        && (item.type === undefined || isText(item.type)) && (item.rights === undefined || isText(item.rights))
        && (item.eu === undefined || (isObject(item.eu) && Number.isFinite(item.eu.low) && Number.isFinite(item.eu.high)));
}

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
            this.once("refused", reject);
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
        // What the gateway takes apart is of the shapes the server writes;
        // anything else is told and dropped, never thrown at the socket.
        const refuse = (what) => this.emit("warning", `the item feed sent ${what}: ${line.slice(0, 200)}`);
        if (typeof message !== "object" || message === null || Array.isArray(message))
            refuse("no JSON object");
        else if (message.items !== undefined) {
            // A list is served without the entries it cannot hold; no list
            // at all leaves the gateway nothing to serve.
            if (!Array.isArray(message.items)) {
                refuse("an item list that is no list");
                this.emit("refused", new Error("the item feed sent an item list that is no list"));
                return;
            }
            const items = message.items.filter(isItem);
            if (items.length < message.items.length)
                this.emit("warning", `the item feed sent ${message.items.length - items.length} of its`
                    + ` ${message.items.length} items in another shape; they are left out`);
            this.emit("items", items);
        } else if (message.update !== undefined) {
            if (!Array.isArray(message.update) || !message.update.every(isObject))
                refuse("an update of another shape");
            else
                this.emit("update", message.update, message.onDemand === true);
        } else if (message.event === "shutdown")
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
