// The interface in Debian's Chromium against the headless program and the stand-in online service:
// sign-in and sign-out on a first start and across a restart, and the stores kept equal across
// windows without echo.
import { test, before, after, describe } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { existsSync, readFileSync } from "node:fs";
import { USER, PASSWORD, TOKEN, SESSION_COOKIE } from "./fake-service.mjs";
import { eventually, filesUnder, scenarioFile, startProgramWithWindows, startServiceAndBrowser } from "./harness.mjs";

scenarioFile(import.meta.url, "the interface against the headless program", () => scenarios());

/** The error text shown under a form field, found by the field's label. */
function fieldError(page, label) {
  return page
    .locator(".mantine-InputWrapper-root", { has: page.getByText(label, { exact: true }) })
    .locator(".mantine-InputWrapper-error");
}

/** What the page's own navigation does: the router follows, and the screen's providers mount anew. */
async function navigate(page, path) {
  await page.evaluate((to) => {
    history.pushState({}, "", to);
    dispatchEvent(new PopStateEvent("popstate"));
  }, path);
}

function scenarios() {
  let stage;
  let service;
  let folders;

  before(async () => {
    stage = await startServiceAndBrowser();
    ({ service, folders } = stage);
  });

  after(async () => {
    await stage?.close();
  });

  describe("sign-in", () => {
    let program;
    let windows;

    const start = async () => {
      ({ program, windows } = await startProgramWithWindows(stage, 20_000));
      return windows.main;
    };
    const stop = async () => {
      await windows?.close();
      assert.equal(await program?.stop(), 0, "the program stops cleanly");
    };
    after(stop);

    const warning = (page) => page.getByLabel("Sign-in warning");
    const meRequests = () => service.requestsTo("GET", "/me");

    test("a first start asks for a sign-in and sends no Authorization header", async () => {
      const page = await start();
      await warning(page).waitFor();
      await eventually(() => meRequests().length > 0, "the providers never asked the service for the user");
      assert.deepEqual(service.requests.filter((r) => "authorization" in r.headers), []);
    });

    test("a 422 with a password error shows it under Password only; one with a message shows the alert", async () => {
      const page = windows.main;
      await warning(page).click();
      // The sign-in dialog: the home screen shows a sign-in form of its own under the server events.
      const form = page.getByRole("dialog");
      await form.getByLabel("Email").fill(USER.email);
      await form.getByLabel("Password", { exact: true }).fill("wrong");

      service.fail("POST /login", { status: 422, body: { errors: { password: ["The password is incorrect."] } } });
      await form.getByRole("button", { name: "Login" }).click();
      await fieldError(page, "Password").filter({ hasText: "The password is incorrect." }).waitFor();
      assert.equal(await fieldError(page, "Email").count(), 0);
      assert.equal(await page.getByRole("alert").count(), 0);

      service.fail("POST /login", { status: 422, body: { message: "Too many attempts." } });
      await form.getByRole("button", { name: "Login" }).click();
      await page.getByRole("alert").filter({ hasText: "Too many attempts." }).waitFor();
      assert.equal(await page.getByText("The password is incorrect.").count(), 0, "the field errors are cleared");

      service.fail("POST /login", { status: 500, body: { message: "Server Error" } });
      await form.getByRole("button", { name: "Login" }).click();
      await eventually(async () => (await page.getByRole("alert").count()) === 0, "a 500 showed something");
      const login = service.requestsTo("POST", "/login").at(-1);
      assert.deepEqual(login.body, { username: USER.email, password: "wrong" });
    });

    test("a good sign-in removes the warning without a reload and keeps the token out of the web storage", async () => {
      const page = windows.main;
      const form = page.getByRole("dialog");
      await form.getByLabel("Password", { exact: true }).fill(PASSWORD);
      await form.getByRole("button", { name: "Login" }).click();
      await warning(page).waitFor({ state: "detached" });
      await page.getByRole("button", { name: "Logout" }).waitFor();

      const storage = await program.bridge("/__bridge/web-storage/load");
      assert.deepEqual(JSON.parse(storage.user), USER);
      assert.ok(!Object.values(storage).some((value) => value.includes(TOKEN)), "a token in the web storage");
      assert.ok(!("token" in storage));

      service.clear();
      await navigate(page, "/panel");
      await eventually(() => meRequests().length > 0, "no request after the sign-in");
      assert.equal(meRequests()[0].headers.authorization, `Bearer ${TOKEN}`);
      assert.match(meRequests()[0].headers.cookie ?? "", new RegExp(SESSION_COOKIE));
      await navigate(page, "/");
    });

    test("after a restart the user is still signed in and the cookie is sent", async () => {
      await stop();
      for (const file of [...filesUnder(folders.documents), ...filesUnder(folders.appData)]) {
        assert.ok(!file.text.includes(TOKEN), `the token stands in ${file.path}`);
      }
      service.clear();
      const page = await start();
      await page.getByRole("button", { name: "Logout" }).waitFor();
      await eventually(() => meRequests().length > 0, "no request after the restart");
      const [me] = meRequests();
      assert.match(me.headers.cookie ?? "", new RegExp(SESSION_COOKIE), "the cookie jar outlived the restart");
      // Where the credential store outlives the run (a Secret Service), the bearer comes back too.
      if ("authorization" in me.headers) assert.equal(me.headers.authorization, `Bearer ${TOKEN}`);
      await page.waitForTimeout(300); // the answer to /me has been applied: the user stays
      assert.equal(await warning(page).count(), 0);
    });

    test("Logout and Yes: the next request, page load and start carry neither the token nor the cookie", async () => {
      const page = windows.main;
      const jar = () => filesUnder(folders.appData).find((file) => file.path.endsWith("cookies.txt"))?.text ?? "";
      const session = SESSION_COOKIE.split("=")[1];
      assert.match(jar(), new RegExp(session), "the session cookie is not in the jar before the sign-out");
      await page.getByRole("button", { name: "Logout" }).click();
      await page.getByText("Are you sure?").waitFor();
      await page.getByRole("button", { name: "Yes" }).click();
      await warning(page).waitFor();
      assert.equal(await page.getByRole("button", { name: "Logout" }).count(), 0);
      const storage = await program.bridge("/__bridge/web-storage/load");
      assert.ok(!("user" in storage));
      await eventually(() => !jar().includes(session), "the session cookie is still in the jar file");

      const signedOut = async (what) => {
        await eventually(() => meRequests().length > 0, `no request after the sign-out (${what})`);
        const { headers } = meRequests()[0];
        assert.ok(!("authorization" in headers), `${what}: the token was sent`);
        assert.doesNotMatch(headers.cookie ?? "", new RegExp(session), `${what}: the cookie was sent`);
      };
      service.clear();
      await navigate(page, "/panel");
      await signedOut("the next request");
      await navigate(page, "/");

      service.clear();
      await page.reload();
      await warning(page).waitFor();
      await signedOut("a new page load");
      await page.waitForTimeout(300); // the answer to /me has been applied: still signed out
      assert.equal(await page.getByRole("button", { name: "Logout" }).count(), 0);

      await stop();
      service.clear();
      const restarted = await start();
      await warning(restarted).waitFor();
      await signedOut("the next start");

      await warning(restarted).click();
      const form = restarted.getByRole("dialog");
      await form.getByLabel("Email").fill(USER.email);
      await form.getByLabel("Password", { exact: true }).fill(PASSWORD);
      await form.getByRole("button", { name: "Login" }).click();
      await restarted.getByRole("button", { name: "Logout" }).waitFor();
      await eventually(() => jar().includes(session), "a new sign-in keeps no cookie");
    });
  });

  describe("stores across windows", () => {
    let program;
    let windows;

    before(async () => {
      ({ program, windows } = await startProgramWithWindows(stage, 20_000));
    });
    after(async () => {
      await windows?.close();
      await program?.stop();
    });

    const tatami = (page) => page.evaluate(() => window.quorvanelStores.panelMeta.getState().tatami);
    const setTatami = (page, ...values) =>
      page.evaluate((list) => {
        for (const value of list) window.quorvanelStores.panelMeta.getState().setValue(() => ({ tatami: value }));
      }, values);

    test("a change in one window reaches a second window and its file, and two quick changes leave the newest", async () => {
      const main = windows.main;
      await main.waitForFunction(() => window.quorvanelStores !== undefined);
      await program.bridge("/__bridge/invoke/plugin%3Awebview%7Ccreate_webview_window", {
        options: { label: "panel", url: "/panel", title: "Scoreboard" },
      });
      const panel = await windows.window("panel");
      await panel.getByRole("heading", { name: "Scoreboard" }).waitFor();

      const patchesFromPanel = [];
      panel.on("request", (request) => {
        if (request.url().includes("/__bridge/store/patch")) patchesFromPanel.push(request.postData());
      });

      await setTatami(main, "Tatami 3");
      await eventually(async () => (await tatami(panel)) === "Tatami 3", "the second window never saw the change", 1000);
      const file = join(folders.documents, "Quorvanel", "stores", "panelMeta.json");
      await eventually(
        () => existsSync(file) && JSON.parse(readFileSync(file, "utf8")).tatami === "Tatami 3",
        "the store's file never held the change",
        1000,
      );

      await setTatami(main, "Tatami 4", "Tatami 5");
      await eventually(async () => (await tatami(panel)) === "Tatami 5", "the second window did not end at the newest", 1000);
      await main.waitForTimeout(300); // room for an echo to show itself
      assert.equal(await tatami(panel), "Tatami 5");
      assert.equal(await tatami(main), "Tatami 5");
      assert.equal((await program.bridge("/__bridge/store/load", { store: "panelMeta" })).tatami, "Tatami 5");
      assert.deepEqual(patchesFromPanel, [], "the second window sent a remote change back");
    });
  });

  describe("the home screen", () => {
    let program;
    let windows;

    before(async () => {
      // The cookie jar still holds the session of the sign-in above: the service forgets it.
      service.fail("GET /me", { status: 401, times: 2 });
      service.fail("GET /events", { status: 401, times: 2 });
      ({ program, windows } = await startProgramWithWindows(stage, 20_000));
    });
    after(async () => {
      await windows?.close();
      await program?.stop();
    });

    test("the home screen lists no application events and the sign-in form under the server events", async () => {
      const page = windows.main;
      await page.getByRole("heading", { name: "Login" }).waitFor();
      await page.getByText("No events found").waitFor();
      // Top to bottom: the device's list, empty, then the service's list asking for a sign-in.
      const order = await page.evaluate(() => {
        const texts = [...document.querySelectorAll("h4, h2, p")].map((element) => element.textContent.trim());
        return ["Application Events", "No events found", "Server Events", "Login"].map((text) => texts.indexOf(text));
      });
      assert.ok(order.every((index, i) => index >= 0 && (i === 0 || index > order[i - 1])), `out of order: ${order}`);
      assert.equal(await page.getByLabel("Sign-in warning").count(), 1);
    });
  });
}
