"use strict";
// The endpoint closed by default and opened by its settings file: what it
// offers, whom it lets in, and who may write.
const test = require("node:test");
const assert = require("node:assert/strict");
const crypto = require("node:crypto");
const fs = require("node:fs");
const net = require("node:net");
const os = require("node:os");
const path = require("node:path");
const { spawnSync } = require("node:child_process");
const {
    OPCUAClient, MessageSecurityMode, SecurityPolicy, AttributeIds, DataType,
    AccessLevelFlag, UserTokenType,
} = require("node-opcua-client");
const { OPCUACertificateManager } = require("node-opcua");
const { serveFeed, startGateway: startGatewayOnFreePort } = require("./feed-stub.js");

const GatewayScript = path.join(__dirname, "../../../opc/gateway/gateway.js");
const Setpoint = "ns=1;s=eth/io/AO02";
const Items = [
    { handle: 1, network: "eth", device: "io", item: "AO02", type: "R4", rights: "readwrite" },
];

let feeds = 0;

async function startGateway(t, dir) {
    const feedPath = path.join(dir, `feed${++feeds}.sock`);
    const feed = serveFeed(feedPath, Items);
    let gateway, port;
    try {
        ({ gateway, port } = await startGatewayOnFreePort({
            feedPath, settings: path.join(dir, "delvorin-ua.json"),
        }));
    } catch (e) {
        // An open feed would keep the test's process alive.
        feed.server.close();
        throw e;
    }
    t.after(async () => {
        await gateway.server.shutdown(0);
        gateway.feed.close();
        feed.server.close();
    });
    return { gateway, feed, endpoint: `opc.tcp://127.0.0.1:${port}`, port };
}

function client(dir, securityMode = MessageSecurityMode.None, securityPolicy = SecurityPolicy.None) {
    return OPCUAClient.create({
        endpointMustExist: false, securityMode, securityPolicy, connectionStrategy: { maxRetry: 0 },
        clientCertificateManager: new OPCUACertificateManager({
            rootFolder: path.join(dir, "client-pki"), automaticallyAcceptUnknownCertificate: true,
        }),
    });
}

function addUser(settings, name, password) {
    return spawnSync(process.execPath, [GatewayScript, "--add-user", name], {
        input: `${password}\n`, env: { ...process.env, RS_DELVORIN_UA: settings }, encoding: "utf8",
    });
}

const writes = (feed) => feed.requests.filter((r) => r.op === "write");

async function writeSetpoint(session, value) {
    return session.write({ nodeId: Setpoint, attributeId: AttributeIds.Value,
        value: { value: { dataType: DataType.Float, value } } });
}

function reachable(host, port) {
    return new Promise((resolve) => {
        const s = net.connect({ host, port }, () => { s.destroy(); resolve(true); });
        s.on("error", () => resolve(false));
    });
}

test("closed by default: loopback only, no security, local writes", async (t) => {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), "gateway-closed-"));
    t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
    const { feed, endpoint, port } = await startGateway(t, dir);
    const c = client(dir);
    await c.connect(endpoint);
    t.after(() => c.disconnect());
    const endpoints = await c.getEndpoints();
    assert.ok(endpoints.length > 0);
    for (const e of endpoints) {
        assert.equal(e.securityMode, MessageSecurityMode.None, e.endpointUrl);
        assert.match(e.endpointUrl, /^opc\.tcp:\/\/127\.0\.0\.1:/);
    }
    // Another loopback address reaches a socket bound to all interfaces.
    assert.equal(await reachable("127.0.0.1", port), true);
    assert.equal(await reachable("127.0.0.2", port), false, "the endpoint listens beyond 127.0.0.1");
    const session = await c.createSession();
    t.after(() => session.close());
    assert.equal((await writeSetpoint(session, 12.5)).name, "Good");
    assert.deepEqual(writes(feed).map((w) => w.values), [[12.5]]);
});

test("opened: signed channels, known clients, writes for listed users", async (t) => {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), "gateway-open-"));
    t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
    const settings = path.join(dir, "delvorin-ua.json");
    fs.writeFileSync(settings, JSON.stringify({ network: true, listen: "127.0.0.1" }), { mode: 0o600 });
    const added = addUser(settings, "operator", "s3cret pass");
    assert.equal(added.status, 0, added.stderr);
    assert.equal(addUser(settings, "operator2", "").status, 1, "an empty password is refused");
    const stored = fs.readFileSync(settings, "utf8");
    assert.equal(fs.statSync(settings).mode & 0o777, 0o600);
    assert.ok(!stored.includes("s3cret"), "the password is stored in the clear");
    assert.ok(!added.stdout.includes("s3cret") && !added.stderr.includes("s3cret"));
    assert.equal(JSON.parse(stored).network, true, "adding a user keeps the other settings");

    const { gateway, feed, endpoint } = await startGateway(t, dir);
    const pki = path.join(dir, "delvorin-ua-pki");
    assert.ok(fs.existsSync(path.join(pki, "own/certs/certificate.pem")), "no certificate made on first start");
    assert.equal(fs.statSync(gateway.server.privateKeyFile).mode & 0o077, 0, "the private key is open to others");

    await t.test("only Sign and SignAndEncrypt with user-name logins are offered, None is refused", async () => {
        const c = client(dir);
        await c.connect(endpoint);
        const endpoints = await c.getEndpoints();
        const modes = new Set(endpoints.map((e) => e.securityMode));
        assert.deepEqual([...modes].sort(), [MessageSecurityMode.Sign, MessageSecurityMode.SignAndEncrypt].sort());
        for (const e of endpoints)
            assert.deepEqual(e.userIdentityTokens.map((u) => u.tokenType), [UserTokenType.UserName], e.endpointUrl);
        await assert.rejects(c.createSession());
        await c.disconnect();
    });

    const secure = () => client(dir, MessageSecurityMode.SignAndEncrypt, SecurityPolicy.Basic256Sha256);

    await t.test("an unknown client certificate is refused until it is trusted", async () => {
        const c = secure();
        await assert.rejects(c.connect(endpoint));
        await c.disconnect();
        const rejected = path.join(pki, "rejected");
        const files = fs.readdirSync(rejected);
        assert.equal(files.length, 1, "the refused certificate is kept for the operator");
        for (const f of files)
            fs.renameSync(path.join(rejected, f), path.join(pki, "trusted/certs", f));
        await gateway.server.serverCertificateManager.reloadCertificates();
    });

    const sessionOf = async (userIdentityInfo) => {
        const c = secure();
        await c.connect(endpoint);
        t.after(() => c.disconnect());
        const session = await c.createSession(userIdentityInfo);
        t.after(() => session.close());
        return session;
    };

    await t.test("an anonymous session is refused", async () => {
        const c = secure();
        await c.connect(endpoint);
        await assert.rejects(c.createSession());
        await c.disconnect();
    });

    await t.test("a listed user writes", async () => {
        const session = await sessionOf({
            type: UserTokenType.UserName, userName: "operator", password: "s3cret pass",
        });
        assert.equal((await writeSetpoint(session, 7.25)).name, "Good");
        assert.deepEqual(writes(feed).at(-1).values, [7.25]);
        const level = await session.read({ nodeId: Setpoint, attributeId: AttributeIds.UserAccessLevel });
        assert.notEqual(level.value.value & AccessLevelFlag.CurrentWrite, 0);
    });

    await t.test("a wrong password or an unknown name is refused", async () => {
        for (const [userName, password] of [["operator", "s3cret pas"], ["nobody", "s3cret pass"]]) {
            const c = secure();
            await c.connect(endpoint);
            await assert.rejects(c.createSession({ type: UserTokenType.UserName, userName, password }), userName);
            await c.disconnect();
        }
    });
});

const subjectAltName = (file) => new crypto.X509Certificate(fs.readFileSync(file)).subjectAltName.split(", ");

test("opened: the certificate names the configured host and address, and is made anew when they change", async (t) => {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), "gateway-san-"));
    t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
    const settings = path.join(dir, "delvorin-ua.json");
    const certificate = path.join(dir, "delvorin-ua-pki/own/certs/certificate.pem");
    const cases = [
        // settings, what the certificate must name, what it must not
        [{ listen: "127.0.0.1", hostname: "recorder-pc" }, ["DNS:recorder-pc", "IP Address:127.0.0.1"], []],
        [{ listen: "127.0.0.1", hostname: "recorder-pc" }, ["DNS:recorder-pc"], []], // the same: kept
        [{ listen: "127.0.0.1", hostname: "plant-7.example" }, ["DNS:plant-7.example"], ["DNS:recorder-pc"]],
    ];
    let before;
    for (const [i, [given, named, gone]] of cases.entries()) {
        fs.writeFileSync(settings, JSON.stringify({ network: true, ...given }), { mode: 0o600 });
        const { gateway } = await startGateway(t, dir);
        const san = subjectAltName(certificate);
        for (const n of named)
            assert.ok(san.includes(n), `case ${i}: ${n} not in ${san}`);
        for (const n of gone)
            assert.ok(!san.includes(n), `case ${i}: ${n} still in ${san}`);
        const pem = fs.readFileSync(certificate, "utf8");
        if (i === 1)
            assert.equal(pem, before, "a certificate for the same names was made anew");
        before = pem;
        await gateway.server.shutdown(0);
    }
});

test("a settings file others may read is refused", (t) => {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), "gateway-mode-"));
    t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
    const settings = path.join(dir, "delvorin-ua.json");
    fs.writeFileSync(settings, JSON.stringify({ network: true }), { mode: 0o644 });
    fs.chmodSync(settings, 0o644);
    const r = addUser(settings, "operator", "pass");
    assert.equal(r.status, 1);
    assert.match(r.stderr, /open to others/);
});

test("a user whose hash the gateway would not compute is refused, and a new password mends it", (t) => {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), "gateway-hash-"));
    t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
    const settings = path.join(dir, "delvorin-ua.json");
    const made = addUser(settings, "operator", "pass");
    assert.equal(made.status, 0, made.stderr);
    const users = JSON.parse(fs.readFileSync(settings, "utf8")).users;
    // By hand: a cost of 16 GiB a login, which the gateway would try at each.
    users[0].N = 2 ** 24;
    fs.writeFileSync(settings, JSON.stringify({ network: true, users }), { mode: 0o600 });
    const started = spawnSync(process.execPath, [GatewayScript, "--feed", path.join(dir, "none.sock")], {
        env: { ...process.env, RS_DELVORIN_UA: settings }, encoding: "utf8", timeout: 20000,
    });
    assert.equal(started.status, 1, started.stderr);
    assert.match(started.stderr, /user "operator": scrypt N 16777216 with r 8 takes 16384 MiB a login/);
    const mended = addUser(settings, "operator", "pass");
    assert.equal(mended.status, 0, mended.stderr);
    assert.match(mended.stdout, /has a new password/);
    assert.equal(JSON.parse(fs.readFileSync(settings, "utf8")).users[0].N, 16384);
});
