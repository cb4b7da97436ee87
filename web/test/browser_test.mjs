// Plays the browser build in headless Chromium, driven through the DevTools protocol:
//   node web/test/browser_test.mjs SITE_FOLDER [SCREENSHOT.png]
// On a phone's portrait screen (390 x 844 CSS pixels at a pixel ratio of 3, touch): three levels
// of Normal tapped right (by touch, the hint button once), a wrong cat clicked (by mouse) shows the game-over panel,
// the hint used on the way is saved and is still there in a new tab after the first one closed.
// Then figures are printed, not judged: the time from the page load to the first picture (of the
// Normal stage above, and the median of three first visits to the plain page, each in a browser
// context of its own), and a Chaos level's frame rate and main-thread load at pixel ratios 3
// and 1.
// CHROMIUM names the browser (else chromium on PATH).
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import puppeteer from "puppeteer-core";

import { startServer } from "../serve.mjs";

const kSite = process.argv[2];
const kScreenshot = process.argv[3] || "";
// WEB_TEST_PIXEL_RATIO plays on another pixel ratio (3 unless set).
const kPhone = { width: 390, height: 844, deviceScaleFactor: Number(process.env.WEB_TEST_PIXEL_RATIO || 3),
                 isMobile: true, hasTouch: true };
const kLevels = 3;
const kStepSeconds = 30;
const kMeasureSeconds = 5;

function chromiumPath() {
  if (process.env.CHROMIUM) {
    return process.env.CHROMIUM;
  }
  return execFileSync("sh", ["-c", "command -v chromium"], { encoding: "utf8" }).trim();
}

function fail(message) {
  throw new Error(message);
}

async function probe(page) {
  return page.evaluate(() => {
    if (!window.Module || !Module.calledRun || catcrowdPage.stopped) {
      return { stopped: window.catcrowdPage ? catcrowdPage.stopped : null };
    }
    return JSON.parse(Module.ccall("catcrowd_web_probe", "string", [], []));
  });
}

async function waitFor(page, what, test) {
  const until = Date.now() + kStepSeconds * 1000;
  for (;;) {
    const state = await probe(page);
    if (state.stopped) {
      fail(`the game stopped while waiting for ${what}: ${state.stopped}`);
    }
    if (test(state)) {
      return state;
    }
    if (Date.now() > until) {
      fail(`no ${what} within ${kStepSeconds} s; last seen ${JSON.stringify(state)}`);
    }
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

// The game's screen pixels (origin bottom left) in the page's CSS pixels.
async function pagePoint(page, state, at) {
  const rect = await page.evaluate(() => {
    const r = document.getElementById("canvas").getBoundingClientRect();
    return { left: r.left, top: r.top, width: r.width, height: r.height };
  });
  const [w, h] = state.screen;
  return { x: rect.left + (at[0] * rect.width) / w, y: rect.top + ((h - at[1]) * rect.height) / h };
}

async function storeInt(page, key) {
  return page.evaluate((name) => Module.ccall("catcrowd_web_store_int", "number", ["string"],
                                              [name]), key);
}

async function openGame(browser, query, log, viewport = kPhone, context = browser) {
  const page = await context.newPage();
  await page.setViewport(viewport);
  page.on("console", (message) => log.push(message.text()));
  page.on("pageerror", (error) => log.push(`page error: ${error.message}`));
  await page.goto(`${browser.catcrowdBase}/${query}`);
  await page.waitForFunction(() => window.catcrowdPage && (catcrowdPage.firstPicture !== null ||
                                                          catcrowdPage.stopped),
                             { timeout: kStepSeconds * 1000 });
  return page;
}

// Three right taps (the hint used once on the way), then a wrong one; returns the level reached.
async function playNormal(page) {
  let state = await waitFor(page, "a level of Normal", (s) => s.level === 0);
  for (let level = 0; level < kLevels; ++level) {
    state = await waitFor(page, `the answer of level ${level}`,
                          (s) => s.level === level && s.answer && (level !== 1 || s.hint));
    if (level === 1) {
      const hint = await pagePoint(page, state, state.hint);
      await page.touchscreen.tap(hint.x, hint.y);
      await page.waitForFunction(() => Module.ccall("catcrowd_web_store_int", "number",
                                                    ["string"], ["Hint"]) === 2,
                                 { timeout: kStepSeconds * 1000 });
    }
    const at = await pagePoint(page, state, state.answer);
    await page.touchscreen.tap(at.x, at.y);
    await waitFor(page, `level ${level + 1}`, (s) => s.level === level + 1);
  }
  state = await waitFor(page, "a wrong cat to tap", (s) => s.answer && s.other);
  const wrong = await pagePoint(page, state, state.other);
  await page.mouse.click(wrong.x, wrong.y);
  await waitFor(page, "the game-over panel", (s) => s.status === "gameOver");
  return state.level;
}

// The plain page's first picture on a first visit: a browser context of its own has nothing
// kept from an earlier one (no compiled code, no offline copy, no save).
async function firstVisit(browser, log) {
  const context = await browser.createBrowserContext();
  try {
    const page = await openGame(browser, "", log, kPhone, context);
    return await page.evaluate(() => catcrowdPage.firstPicture);
  } finally {
    await context.close();
  }
}

// Each large picture drawn by the page at a size of its own shape, against the game's own
// drawing of it (nanosvg): they may differ along antialiased edges only. Stretched out of its
// shape, the page leaves it to the game.
const kPictureWidth = 360;
const kStretch = 1.5;
const kMostRms = 0.03;
const kMostFarShare = 0.03;

async function comparePictures(page) {
  return page.evaluate(async (width, stretch) => {
    const texts = await (await fetch("pictures.json")).json();
    const difference = (path, w, h) => JSON.parse(Module.ccall(
      "catcrowd_web_picture_difference", "string", ["string", "number", "number"], [path, w, h]));
    const results = [];
    for (const [path, text] of Object.entries(texts)) {
      const root = /<svg\b[^>]*>/.exec(text)[0];
      const ratio = Number(/\sheight="([\d.]+)"/.exec(root)[1]) /
        Number(/\swidth="([\d.]+)"/.exec(root)[1]);
      const h = Math.round(width * ratio);
      results.push({ path, own: difference(path, width, h),
                     stretched: difference(path, width, Math.round(h * stretch)) });
    }
    return results;
  }, kPictureWidth, kStretch);
}

// Frames a second and the share of the page's main thread that is busy (all its tasks, and the
// game's own script and WebAssembly among them) while a Chaos level plays.
async function measureChaos(browser, log, viewport) {
  const page = await openGame(browser, "?stage=Chaos", log, viewport);
  await waitFor(page, "a level of Chaos", (s) => s.level === 0);
  const session = await page.createCDPSession();
  await session.send("Performance.enable");
  const metric = async () => {
    const { metrics } = await session.send("Performance.getMetrics");
    const byName = Object.fromEntries(metrics.map((m) => [m.name, m.value]));
    return { task: byName.TaskDuration, script: byName.ScriptDuration, time: byName.Timestamp,
             frames: (await probe(page)).frames };
  };
  const before = await metric();
  await new Promise((resolve) => setTimeout(resolve, kMeasureSeconds * 1000));
  const after = await metric();
  const seconds = after.time - before.time;
  await page.close();
  const percent = (value) => Math.round(value * 1000) / 10;
  return {
    pixelRatio: viewport.deviceScaleFactor,
    fps: Math.round(((after.frames - before.frames) / seconds) * 10) / 10,
    mainThreadBusyPercent: percent((after.task - before.task) / seconds),
    gameScriptPercent: percent((after.script - before.script) / seconds),
  };
}

async function main() {
  if (!kSite) {
    fail("usage: node web/test/browser_test.mjs SITE_FOLDER [SCREENSHOT.png]");
  }
  const server = await startServer(kSite, 0);
  const profile = mkdtempSync(join(tmpdir(), "catcrowd-chromium-"));
  // WebGL and the page's compositing both on SwiftShader, as a phone's GPU would do both: with
  // --disable-gpu the compositor is Chromium's software one, which reads every WebGL frame back
  // to the main thread.
  const args = ["--headless", "--disable-quic", "--no-first-run",
                "--disable-background-networking", "--disable-component-update", "--disable-sync",
                "--use-gl=angle", "--use-angle=swiftshader", "--enable-unsafe-swiftshader",
                "--ignore-gpu-blocklist",
                "--autoplay-policy=no-user-gesture-required", `--user-data-dir=${profile}`];
  if (process.getuid && process.getuid() === 0) {
    args.push("--no-sandbox");
  }
  const browser = await puppeteer.launch({ executablePath: chromiumPath(), headless: true, args,
                                           userDataDir: profile });
  browser.catcrowdBase = `http://127.0.0.1:${server.address().port}`;
  const log = [];
  const results = [];
  const figures = {};
  let failed = false;
  const check = (name, ok, detail) => {
    results.push({ name, ok, detail });
    failed = failed || !ok;
  };
  try {
    const page = await openGame(browser, "?stage=Normal", log);
    const firstPicture = await page.evaluate(() => catcrowdPage.firstPicture);
    check("the game shows its first picture", firstPicture !== null, "");
    figures.firstPictureNormalMs = Math.round(firstPicture);
    figures.picturesDrawnByPage = await page.evaluate(() => catcrowdPage.picturesDrawn);

    const reached = await playNormal(page);
    check("three levels tapped right, then a wrong tap shows the game-over panel",
          reached === kLevels, `game over at level ${reached}`);
    const hintsLeft = await storeInt(page, "Hint");
    check("the hint used is saved", hintsLeft === 2, `Hint ${hintsLeft}`);
    await page.waitForFunction(() => !catcrowdPage.syncing && catcrowdPage.lastSync !== null,
                               { timeout: kStepSeconds * 1000 });
    await new Promise((resolve) => setTimeout(resolve, 1500));
    if (kScreenshot) {
      await page.screenshot({ path: kScreenshot });
    }
    await page.close({ runBeforeUnload: true });

    const again = await openGame(browser, "", log);
    const kept = await storeInt(again, "Hint");
    const usage = (await storeInt(again, "HintUsage")) + (await storeInt(again, "TotalHintUsage"));
    check("a new tab after the first one closed finds the saved values",
          kept === 2 && usage === 1, `Hint ${kept}, hints used ${usage}`);

    const pictures = await comparePictures(again);
    const apart = pictures.filter((p) => p.own === null || p.own.rms > kMostRms ||
                                         p.own.farShare > kMostFarShare);
    const worst = Math.max(...pictures.map((p) => (p.own ? p.own.rms : 1)));
    check("the page draws the large pictures as the game's renderer does",
          pictures.length > 0 && apart.length === 0,
          `${pictures.length} pictures, worst RMS ${worst.toFixed(4)}` +
            (apart.length ? `; apart: ${JSON.stringify(apart.slice(0, 3))}` : ""));
    const stretched = pictures.filter((p) => p.stretched !== null).map((p) => p.path);
    check("stretched out of shape, the large pictures are the game's own", stretched.length === 0,
          stretched.slice(0, 3).join(", "));
    await again.close();

    const visits = [];
    for (let i = 0; i < 3; ++i) {
      visits.push(await firstVisit(browser, log));
    }
    check("the plain page shows its first picture on a first visit",
          visits.every((ms) => ms !== null), "");
    figures.firstPictureHomeMs = Math.round(visits.sort((a, b) => a - b)[1]);
    figures.chaos = [await measureChaos(browser, log, kPhone),
                     await measureChaos(browser, log, { ...kPhone, deviceScaleFactor: 1 })];
  } catch (error) {
    check("the browser test ran to its end", false, error.message);
  } finally {
    await browser.close();
    server.close();
    rmSync(profile, { recursive: true, force: true });
  }
  // The game's error lines, the page's own stops and script errors; its notes are not problems.
  const problems = log.filter((line) => /^error: |page error|stopped|could not/.test(line));
  check("the page logged no error", problems.length === 0, problems.slice(0, 5).join(" | "));
  for (const r of results) {
    console.log(`${r.ok ? "ok  " : "FAIL"} ${r.name}${r.detail ? ` (${r.detail})` : ""}`);
  }
  console.log(`figures ${JSON.stringify(figures)}`);
  process.exitCode = failed ? 1 : 0;
}

await main();
