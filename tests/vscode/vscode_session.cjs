// Drives code-server in headless Chromium as a user would, with the
// keyboard and the command palette, and checks what the user sees: in a C
// project without zpp_flags.txt, no zpp problem, no status item and no
// zpp-lsp; in the examples, the hover on a replaced name, the status item
// naming the run, zpp: Show Output giving the text zpp writes (read from
// the editor through the clipboard, so every line counts, not only those
// on screen) and following an edit, completion of a name and of an
// $include's file name, a rename with F2 across the tree as saved, a
// problem in the Problems view, and the bundled zpp-lsp as the one
// running. Run by vscode_test.sh with CHROMIUM, PORT and WORK in the
// environment; exits 1 after a line per failure.
const { chromium } = require('playwright-core');
const { execFileSync } = require('child_process');
const fs = require('fs');
const path = require('path');

const port = process.env.PORT;
const work = process.env.WORK;
const origin = `http://127.0.0.1:${port}`;
let failures = 0;

function fail(what) {
  console.error(`FAIL: ${what}`);
  failures += 1;
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Polls check until it gives a value that is not false, or time runs out (then false).
async function waitFor(check, ms = 30000) {
  const deadline = Date.now() + ms;
  for (;;) {
    const value = await check();
    if (value !== false && value !== undefined && value !== null) return value;
    if (Date.now() > deadline) return false;
    await sleep(250);
  }
}

// The command lines of the zpp-lsp processes that the test's code-server
// started (its process group is SERVER_GROUP).
function zppServers() {
  return execFileSync('ps', ['-eo', 'pgid=,args='], { encoding: 'utf8' })
    .split('\n')
    .map((line) => line.trim().match(/^(\d+)\s+(.*)$/))
    .filter((match) => match && match[1] === process.env.SERVER_GROUP && /zpp-lsp(\s|$)/.test(match[2]))
    .map((match) => match[2]);
}

async function run(page) {
  // Types text into the quick input and takes its choice: the row that
  // shows row, once the list has it, or the text itself without one.
  async function quickInput(text, row) {
    await page.keyboard.press('F1');
    const input = page.locator('.quick-input-widget input');
    await input.waitFor({ state: 'visible' });
    await input.fill(text);
    if (row) {
      await page.locator('.quick-input-list .monaco-list-row.focused', { hasText: row }).first().waitFor();
    } else {
      await sleep(300);
    }
    await page.keyboard.press('Enter');
    await input.waitFor({ state: 'hidden' }).catch(() => {});
  }
  const command = (name) => quickInput(`>${name}`, name);
  async function openFile(name) {
    await quickInput(name, path.basename(name));
    await page.locator('.tab.active', { hasText: path.basename(name) }).waitFor();
  }
  async function openWorkbench(folder) {
    await page.goto(`${origin}/?folder=${encodeURIComponent(folder)}`);
    await page.locator('.monaco-workbench').waitFor({ timeout: 60000 });
    await page.locator('.statusbar').waitFor({ timeout: 60000 });
    await sleep(2000);
  }
  // The whole text of the editor that has focus, as the editor holds it.
  async function focusedEditorText() {
    await page.keyboard.press('Control+A');
    await page.keyboard.press('Control+C');
    await sleep(200);
    return page.evaluate(() => navigator.clipboard.readText());
  }
  // Clicks into the text of the editor group at index (0: the source's, 1: the output's).
  const focusGroup = (index) => page.locator('.editor-group-container .monaco-editor .view-lines').nth(index).click();
  const problemsText = () => page.locator('.markers-panel').innerText().catch(() => '');
  const statusTexts = () => page.locator('.statusbar-item').allInnerTexts();

  // A C project without zpp_flags.txt: nothing of zpp.
  await openWorkbench(path.join(work, 'plain'));
  await openFile('main.c');
  await sleep(8000);
  await command('Problems: Focus on Problems View');
  await sleep(1000);
  if ((await problemsText()).includes('cannot open')) fail('a plain C project shows a zpp problem');
  if ((await statusTexts()).some((text) => text.startsWith('zpp:'))) fail('a plain C project shows the zpp status item');
  if (zppServers().length > 0) fail(`a plain C project started zpp-lsp: ${zppServers().join('; ')}`);

  // The examples, with their zpp_flags.txt; the source's text is read
  // before any edit, which the editor may save on its own.
  const source = fs.readFileSync(path.join(work, 'zpp/src/main.c'), 'latin1');
  await openWorkbench(path.join(work, 'zpp'));
  await openFile('src/main.c');
  // "static char buffer[BUFSIZE];" is line 6: BUFSIZE comes from config/settings.h, line 1.
  const hover = await waitFor(async () => {
    await quickInput(':6:23');
    await command('Show or Focus Hover');
    const text = await page.locator('.monaco-hover').innerText({ timeout: 2000 }).catch(() => '');
    await page.keyboard.press('Escape');
    return text.includes('512') && text.includes('config/settings.h:1') ? text : false;
  }, 60000);
  if (!hover) fail('the hover on BUFSIZE never showed its value and config/settings.h:1');

  const status = await waitFor(async () => (await statusTexts()).find((text) => text.startsWith('zpp:')) || false);
  if (!status || !status.includes('-Iconfig -Ilib')) fail(`the status item reads ${JSON.stringify(status)}`);

  const servers = zppServers();
  const bundled = path.join(work, 'extensions');
  if (servers.length === 0) fail('no zpp-lsp runs');
  for (const server of servers) {
    if (!server.startsWith(bundled) || !server.includes('/bin/linux-x64/zpp-lsp')) fail(`a zpp-lsp not bundled runs: ${server}`);
  }

  // zpp: Show Output gives what zpp writes, and follows an edit.
  const expected = fs.readFileSync(path.join(work, 'zpp/expected/main.p'), 'latin1').replace(/\r\n/g, '\n');
  await command('zpp: Show Output');
  await page.locator('.tab', { hasText: 'main.p' }).waitFor();
  const shown = await waitFor(async () => {
    const text = await focusedEditorText();
    return text === expected ? text : false;
  });
  if (!shown) fail(`zpp: Show Output shows ${JSON.stringify(await focusedEditorText())}, zpp writes ${JSON.stringify(expected)}`);

  await focusGroup(0);
  await quickInput(':1:1');
  await page.keyboard.type('int edited[BUFSIZE];');
  await page.keyboard.press('Enter');
  const followed = await waitFor(async () => {
    await focusGroup(1);
    const text = await focusedEditorText();
    // Above the $include of settings.h, BUFSIZE is not defined yet.
    return text === 'int edited[BUFSIZE];\n' + expected ? text : false;
  });
  if (!followed) fail(`after the edit the output shows ${JSON.stringify(await focusedEditorText())}`);

  // Completion, asked with Ctrl+Space and taken with Tab: a name in force
  // (its row shows a constant's icon) and, after `$include "`, a file of an
  // -I folder (its row shows the file's icon); each prefix has one match.
  async function complete(prefix, label, icon) {
    await page.keyboard.type(prefix);
    const row = page.locator('.suggest-widget .monaco-list-row', { hasText: label });
    const shown = await waitFor(async () => {
      if (await row.first().isVisible()) return true;
      await page.keyboard.press('Escape');
      await page.keyboard.press('Control+Space');
      return row.first().waitFor({ timeout: 2000 }).then(() => true).catch(() => false);
    });
    if (!shown) {
      fail(`Ctrl+Space after ${JSON.stringify(prefix)} never offered ${label}`);
      return;
    }
    if ((await row.first().locator(icon).count()) === 0) fail(`the row of ${label} shows no ${icon}`);
    await page.keyboard.press('Tab');
  }
  const sourceTyped = 'int edited[BUFSIZE];\n' + source.replace('static char', 'int more[BUFSIZE];\nstatic char');
  // Line 7 is "static char buffer[BUFSIZE];" now, below the includes.
  await focusGroup(0);
  await quickInput(':7:1');
  await complete('int more[BUF', 'BUFSIZE', '.codicon-symbol-constant');
  await page.keyboard.type('];');
  await page.keyboard.press('Enter');
  await quickInput(':7:1');
  await page.keyboard.press('Enter');
  await page.keyboard.press('ArrowUp');
  await complete('$include "se', 'settings.h', '.file-icon');
  const included = await waitFor(async () => {
    const lines = (await focusedEditorText()).split('\n');
    await page.keyboard.press('Escape');
    return lines[6] === '$include "settings.h' ? lines : false;
  }, 10000);
  if (!included) fail(`after the completion of an $include's name the source reads ${JSON.stringify(await focusedEditorText())}`);
  await page.keyboard.press('Escape');
  await quickInput(':7:1');
  await page.keyboard.press('Control+Shift+K');  // Delete Line
  const completed = await waitFor(async () => {
    const text = await focusedEditorText();
    await page.keyboard.press('Escape');
    return text === sourceTyped ? text : false;
  }, 10000);
  if (!completed) fail(`after the completions the source reads ${JSON.stringify(await focusedEditorText())}`);
  await page.keyboard.press('Escape');

  // F2 on BUFSIZE and a new name in its box rename it across the tree
  // (report.c and settings.h are not open), the line typed above with it,
  // but not where zpp leaves the name: above the $include that defines it,
  // in a comment, in a literal. File: Save All writes what the rename edited.
  await quickInput(':8:23');
  await page.keyboard.press('F2');
  const box = page.locator('.rename-box input');
  const boxReady = await waitFor(
    async () => (await box.isVisible()) && (await box.evaluate((input) => input === document.activeElement && input.value)),
    10000,
  );
  if (boxReady !== 'BUFSIZE') throw new Error(`F2 on BUFSIZE opened no rename box holding it (${boxReady})`);
  await page.keyboard.press('Control+A');
  await page.keyboard.type('BUFFER_SIZE');
  await page.keyboard.press('Enter');
  await box.waitFor({ state: 'hidden' }).catch(() => {});
  await command('File: Save All');
  const renamedFiles = {
    'src/main.c': sourceTyped
      .replace('more[BUFSIZE]', 'more[BUFFER_SIZE]')
      .replace('buffer[BUFSIZE]', 'buffer[BUFFER_SIZE]')
      .replace('GREETING, BUFSIZE', 'GREETING, BUFFER_SIZE'),
    'config/settings.h': fs.readFileSync(path.join(work, 'zpp/config/settings.h'), 'latin1').replace('BUFSIZE', 'BUFFER_SIZE'),
    'src/report.c': fs
      .readFileSync(path.join(work, 'zpp/src/report.c'), 'latin1')
      .replace('$define BUFSIZE', '$define BUFFER_SIZE')
      .replace('* BUFSIZE', '* BUFFER_SIZE'),
  };
  const onDisk = (name) => fs.readFileSync(path.join(work, 'zpp', name), 'latin1');
  const renamed = await waitFor(async () => Object.entries(renamedFiles).every(([name, text]) => onDisk(name) === text));
  if (!renamed) {
    for (const [name, text] of Object.entries(renamedFiles)) {
      if (onDisk(name) !== text) fail(`after the rename ${name} holds ${JSON.stringify(onDisk(name))}, not ${JSON.stringify(text)}`);
    }
  }

  // A line zpp cannot run gives a problem.
  await focusGroup(0);
  await quickInput(':1:1');
  await page.keyboard.type('$include "missing.h"');
  await page.keyboard.press('Enter');
  await command('Problems: Focus on Problems View');
  if (!(await waitFor(async () => (await problemsText()).includes('cannot open missing.h')))) {
    fail(`the Problems view shows ${JSON.stringify(await problemsText())}`);
  }
}

(async () => {
  const browser = await chromium.launch({ executablePath: process.env.CHROMIUM, headless: true, args: ['--no-sandbox'] });
  try {
    const context = await browser.newContext({ viewport: { width: 1400, height: 900 } });
    await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin });
    const page = await context.newPage();
    try {
      await run(page);
    } catch (error) {
      fail(error.stack || String(error));
      await page.screenshot({ path: process.env.FAILURE_SHOT || path.join(work, 'failure.png') }).catch(() => {});
    }
  } finally {
    await browser.close();
  }
  process.exit(failures === 0 ? 0 : 1);
})();
