// The sign-in form against a service on TLS whose certificate the computer's clock cannot accept:
// the service's certificate starts in 2099, so the clock reads a time before it, and the form says
// the clock is wrong, what it reads and to set it. A certificate refused for another reason (issued
// for another host) keeps the form's silence. The certificates chain to an authority of the test's
// own, made here with openssl, which the program trusts through the launcher's seam.
import { test, before, after, describe } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { createServer } from "node:https";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { USER, PASSWORD } from "./fake-service.mjs";
import { eventually, openWindows, removeFolders, scenarioFile, startBrowser, startProgram, temporaryFolders } from "./harness.mjs";

const SCREENS = join(dirname(fileURLToPath(import.meta.url)), "..", "build", "e2e-screens", "clock-sign-in");

/** A certificate authority and two certificates it signs: one that starts in 2099, one for another host. */
function makeCertificates(folder) {
  const at = (name) => join(folder, name);
  const openssl = (...args) => execFileSync("openssl", args, { stdio: ["ignore", "ignore", "pipe"] });
  writeFileSync(at("ca.cnf"), `[ca]\ndefault_ca = test\n[test]\ndatabase = ${at("index.txt")}\nnew_certs_dir = ${folder}\nserial = ${at("serial")}\ndefault_md = sha256\npolicy = any\ncopy_extensions = copy\nunique_subject = no\n[any]\ncommonName = supplied\n`);
  writeFileSync(at("index.txt"), "");
  writeFileSync(at("serial"), "01\n");
  openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=Quorvanel-Test-CA", "-keyout", at("ca.key"), "-out", at("ca.pem"));
  const issue = (name, altName, start, end) => {
    openssl("req", "-new", "-newkey", "rsa:2048", "-nodes", "-subj", `/CN=${name}`, "-addext", `subjectAltName=${altName}`, "-keyout", at(`${name}.key`), "-out", at(`${name}.csr`));
    openssl("ca", "-batch", "-notext", "-config", at("ca.cnf"), "-cert", at("ca.pem"), "-keyfile", at("ca.key"), "-in", at(`${name}.csr`), "-out", at(`${name}.pem`), "-startdate", start, "-enddate", end);
    return { key: readFileSync(at(`${name}.key`)), cert: readFileSync(at(`${name}.pem`)) };
  };
  return {
    ca: at("ca.pem"),
    notYetValid: issue("future", "IP:127.0.0.1", "20990101000000Z", "20991231000000Z"),
    anotherHost: issue("elsewhere", "DNS:elsewhere.test", "20000101000000Z", "20991231000000Z"),
  };
}

function scenarios() {
  let folders;
  let certificates;
  let service;
  let browser;
  let program;
  let windows;
  let main;
  let logins = 0;

  before(async () => {
    mkdirSync(SCREENS, { recursive: true });
    folders = temporaryFolders();
    mkdirSync(join(folders.root, "tls"));
    certificates = makeCertificates(join(folders.root, "tls"));
    service = createServer(certificates.notYetValid, (request, response) => {
      // Never reached while the certificate is refused; a sign-in that got here would show.
      if (request.url === "/login") logins += 1;
      response.writeHead(500).end();
    });
    await new Promise((resolve) => service.listen(0, "127.0.0.1", resolve));
    browser = await startBrowser(folders.profile);
    program = await startProgram({
      serviceBase: `https://127.0.0.1:${service.address().port}`,
      documents: folders.documents,
      appData: folders.appData,
      args: ["--service-ca", certificates.ca],
    });
    windows = await openWindows(program, browser, 20_000);
    main = windows.main;
    await main.setViewportSize({ width: 1280, height: 800 });
  });

  after(async () => {
    await windows?.close();
    await program?.stop();
    await browser?.close();
    await new Promise((resolve) => (service ? service.close(resolve) : resolve()));
    if (folders) removeFolders(folders);
  });

  const failedLogins = () => program.log().split("\n").filter((line) => /POST https:\/\/127\.0\.0\.1:\d+\/login failed/.test(line));

  const signIn = async () => {
    await main.getByRole("heading", { name: "Login" }).waitFor();
    await main.getByLabel("Email").fill(USER.email);
    await main.getByLabel("Password", { exact: true }).fill(PASSWORD);
    await main.getByRole("button", { name: "Login" }).click();
  };

  describe("a sign-in refused for its certificate", () => {
    test("before the certificate's start, the form says the computer's clock is wrong, what it reads and to set it", async () => {
      await signIn();
      const alert = main.getByRole("alert");
      await alert.waitFor();
      const text = await alert.innerText();
      assert.match(text, /^The computer's clock is wrong \(it reads \d{4}-\d\d-\d\d \d\d:\d\d \S+, before the service's certificate is valid\): set it and try again\.$/);
      // The clock the program read, in its own time zone, is the one the page's machine shows.
      const now = new Date();
      const reading = text.match(/it reads (\d{4}-\d\d-\d\d)/)[1];
      const day = (d) => `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;
      assert.ok([day(now), day(new Date(now.getTime() - 60_000))].includes(reading), `${reading} is not today`);
      await main.screenshot({ path: join(SCREENS, "wrong-clock.png") });
      assert.equal(logins, 0);
    });

    test("for another host, the form stays silent as for every other failure", async () => {
      service.setSecureContext(certificates.anotherHost);
      const before = failedLogins().length;
      await main.getByRole("button", { name: "Login" }).click();
      await eventually(() => failedLogins().length > before, "the second sign-in never failed");
      assert.match(failedLogins().at(-1), /SSL peer certificate or SSH remote key was not OK$/);
      // The form cleared its message on the press and shows none for this failure.
      await main.getByRole("button", { name: "Login" }).waitFor();
      assert.equal(await main.getByRole("alert").count(), 0);
      await main.screenshot({ path: join(SCREENS, "other-refusal.png") });
      assert.equal(logins, 0);
    });
  });
}

scenarioFile(import.meta.url, "the sign-in form and a certificate the clock cannot accept", scenarios);
