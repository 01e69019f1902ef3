// kolvex-7p.html in a real browser, as users meet it: headless Chromium
// drops the road tests' mailboxes and files (and bad input) into the page,
// and what the page says and offers (the download names and bytes) must be
// what the Linux kolvex-7p says and writes for the same files. Any request
// but the page itself fails the test. Screenshots of each state, at a
// desktop size and at 390 x 844 (where the page must not scroll sideways),
// are kept in the output directory.
//
//   node page_test.mjs --page PAGE.html --tool KOLVEX-7P --fixtures DIR
//        --out DIR [--chromium PATH] [--big]
//
// Each fixture is a directory with args.txt (the tool's arguments, one a
// line) and the files it names.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import puppeteer from 'puppeteer-core';

const options = parseOptions(process.argv.slice(2));
const kTimeZone = 'Europe/Berlin';  // a local time other than UTC
const kDesktop = { width: 1280, height: 900 };
const kPhone = { width: 390, height: 844, isMobile: true, hasTouch: true };

let passed = 0;
let failed = 0;
const requests = [];  // what the page asked for besides itself

function parseOptions(args) {
  const result = { chromium: '/usr/bin/chromium', big: false };
  for (let i = 0; i < args.length; ++i) {
    const key = args[i].replace(/^--/, '');
    if (key === 'big') result.big = true;
    else result[key] = args[++i];
  }
  for (const key of ['page', 'tool', 'fixtures', 'out']) {
    if (!result[key]) throw new Error('page_test.mjs: --' + key + ' missing');
    result[key] = path.resolve(result[key]);
  }
  return result;
}

function check(name, condition, detail) {
  if (condition) {
    ++passed;
    return true;
  }
  ++failed;
  console.log('FAIL ' + name + (detail ? '\n  ' + detail : ''));
  return false;
}

function checkEqual(name, actual, expected) {
  return check(name, actual === expected,
               'expected ' + JSON.stringify(expected) + '\n  got      ' +
               JSON.stringify(actual));
}

// --- the Linux tool, the oracle ----------------------------------------

function readFixture(directory) {
  const args = fs.readFileSync(path.join(directory, 'args.txt'), 'utf8')
    .split('\n').filter((line) => line !== '');
  const files = fs.readdirSync(directory).filter((name) => name !== 'args.txt')
    .map((name) => ({ name, path: path.join(directory, name),
                      bytes: fs.readFileSync(path.join(directory, name)),
                      mtime: fs.statSync(path.join(directory, name)).mtime }));
  // The page writes into a directory of its own and replaces nothing.
  const pageArgs = [];
  for (let i = 0; i < args.length; ++i) {
    if (args[i] === '--') {
      pageArgs.push(...args.slice(i));
      break;
    }
    if (args[i] === '-o') ++i;
    else if (args[i] !== '--force') pageArgs.push(args[i]);
  }
  return { name: path.basename(directory), args: pageArgs, files };
}

// The tool run on the fixture's files alone, in an empty directory.
function runTool(fixture) {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'kolvex-page-tool-'));
  for (const file of fixture.files) {
    fs.writeFileSync(path.join(work, file.name), file.bytes);
    fs.utimesSync(path.join(work, file.name), file.mtime, file.mtime);
  }
  const outputPath = path.join(work, '.output');
  const output = fs.openSync(outputPath, 'w');
  const started = process.hrtime.bigint();
  const run = spawnSync(options.tool, fixture.args,
                        { cwd: work, stdio: ['ignore', output, output],
                          env: { ...process.env, TZ: kTimeZone } });
  const nanoseconds = Number(process.hrtime.bigint() - started);
  fs.closeSync(output);
  const written = new Map();
  for (const name of fs.readdirSync(work)) {
    if (name === '.output' || fixture.files.some((f) => f.name === name)) {
      continue;
    }
    written.set(name, { bytes: fs.readFileSync(path.join(work, name)),
                        mtime: fs.statSync(path.join(work, name)).mtime });
  }
  const said = asThePageShows(fs.readFileSync(outputPath));
  fs.rmSync(work, { recursive: true, force: true });
  return { exit: run.status, said, written, nanoseconds };
}

// Bytes as the page shows them, as the Windows tool does: a line that is
// UTF-8 as UTF-8, any other line in code page 437.
const kCodePage437 =
  'ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0';
function asThePageShows(bytes) {
  let text = '';
  for (let start = 0; start < bytes.length;) {
    const newline = bytes.indexOf(0x0a, start);
    const end = newline < 0 ? bytes.length : newline + 1;
    text += lineAsShown(bytes.subarray(start, end));
    start = end;
  }
  return text;
}

function lineAsShown(bytes) {
  let utf8 = true;
  for (let i = 0; i < bytes.length && utf8;) {
    const length = utf8Length(bytes, i);
    if (length === 1 && bytes[i] >= 0x80) utf8 = false;
    i += length;
  }
  if (utf8) return bytes.toString('utf8');
  let text = '';
  for (const byte of bytes) {
    text += byte < 0x80 ? String.fromCharCode(byte) : kCodePage437[byte - 0x80];
  }
  return text;
}

function utf8Length(bytes, at) {
  const lead = bytes[at];
  const length = lead >= 0xc2 && lead <= 0xdf ? 2 : lead >= 0xe0 && lead <= 0xef ? 3
    : lead >= 0xf0 && lead <= 0xf4 ? 4 : 1;
  if (length === 1 || at + length > bytes.length) return 1;
  for (let i = 1; i < length; ++i) if ((bytes[at + i] & 0xc0) !== 0x80) return 1;
  const second = bytes[at + 1];
  if ((lead === 0xe0 && second < 0xa0) || (lead === 0xed && second > 0x9f) ||
      (lead === 0xf0 && second < 0x90) || (lead === 0xf4 && second > 0x8f)) return 1;
  return length;
}

// --- zips, read back ------------------------------------------------------

// The entries of a stored zip: name, DOS time and date, bytes.
function readZip(bytes) {
  const entries = [];
  let at = 0;
  while (at + 30 <= bytes.length && bytes.readUInt32LE(at) === 0x04034b50) {
    const time = bytes.readUInt16LE(at + 10);
    const date = bytes.readUInt16LE(at + 12);
    const size = bytes.readUInt32LE(at + 18);
    const nameLength = bytes.readUInt16LE(at + 26);
    const extraLength = bytes.readUInt16LE(at + 28);
    const name = bytes.subarray(at + 30, at + 30 + nameLength).toString('latin1');
    const start = at + 30 + nameLength + extraLength;
    entries.push({ name, time, date, bytes: bytes.subarray(start, start + size) });
    at = start + size;
  }
  return entries;
}

// A local time as DOS packs it, in the test's time zone.
function dosTimeOf(date) {
  const parts = Object.fromEntries(new Intl.DateTimeFormat('en-GB', {
    timeZone: kTimeZone, year: 'numeric', month: '2-digit', day: '2-digit',
    hour: '2-digit', minute: '2-digit', second: '2-digit', hourCycle: 'h23',
  }).formatToParts(date).map((p) => [p.type, Number(p.value)]));
  return {
    date: ((parts.year - 1980) << 9) | (parts.month << 5) | parts.day,
    time: (parts.hour << 11) | (parts.minute << 5) | (parts.second >> 1),
  };
}

// --- the page --------------------------------------------------------------

// A name the tool would write: no separator, ':' or "..", no control
// character, a base name; and none that Windows cannot hold.
function isSafeDownloadName(name) {
  if (/[\\/:\x00-\x1f\x7f]/.test(name) || name.includes('..')) return false;
  if (name.startsWith('.')) return false;
  if (/[<>"|?*]/.test(name) || /[. ]$/.test(name)) return false;
  return !/^(con|prn|aux|nul|com[1-9]|lpt[1-9])(\..*)?$/i.test(name);
}

class PageDriver {
  constructor(browser, downloads) {
    this.browser = browser;
    this.downloads = downloads;
  }

  async open(viewport) {
    this.page = await this.browser.newPage();
    await this.page.emulateTimezone(kTimeZone);
    await this.page.setViewport(viewport);
    const url = pathToFileURL(path.resolve(options.page)).href;
    this.page.on('request', (request) => {
      const asked = request.url();
      if (asked !== url && !asked.startsWith('blob:') &&
          !asked.startsWith('data:')) {
        requests.push(asked);
      }
    });
    // What the page's policy refused to load, it asked for all the same.
    this.page.on('console', (message) => {
      if (/Content Security Policy/i.test(message.text())) {
        requests.push('refused by the policy: ' + message.text());
      }
    });
    this.page.on('pageerror', (error) => {
      check('the page runs without a script error', false, String(error));
    });
    await this.page.goto(url, { waitUntil: 'load' });
    await this.page.waitForFunction(() => document.body.dataset.ready, { timeout: 30000 });
    checkEqual('the page\'s core starts', await this.page.evaluate(
      () => document.body.dataset.ready), 'yes');
  }

  async close() {
    await this.page.close();
  }

  // Files dropped onto a zone, as a file manager drops them.
  async drop(zone, files) {
    const payload = files.map((file) => ({
      name: file.name, bytes: file.bytes.toString('base64'),
      modified: file.mtime.getTime(),
    }));
    await this.page.evaluate((zoneName, list) => {
      const transfer = new DataTransfer();
      for (const file of list) {
        const bytes = Uint8Array.from(atob(file.bytes), (c) => c.charCodeAt(0));
        transfer.items.add(new File([bytes], file.name,
                                    { lastModified: file.modified }));
      }
      const target = document.querySelector('[data-drop="' + zoneName + '"]');
      target.dispatchEvent(new DragEvent('dragover', { dataTransfer: transfer,
                                                       bubbles: true }));
      target.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer,
                                                   bubbles: true }));
    }, zone, payload);
  }

  // Files given through the picker: from the disk, with their times.
  async pick(inputId, files) {
    const input = await this.page.$('#' + inputId);
    await input.uploadFile(...files.map((file) => file.path));
  }

  async result(section) {
    const box = '#' + section + '-result';
    await this.page.waitForFunction((selector) => {
      const state = document.querySelector(selector).dataset.state;
      return state === 'done' || state === 'failed';
    }, { timeout: 120000 }, box);
    return this.page.evaluate((selector) => {
      const node = document.querySelector(selector);
      return {
        state: node.dataset.state,
        runMs: Number(node.dataset.runMs),
        totalMs: Number(node.dataset.totalMs),
        exit: Number(node.dataset.exit),
        said: node.querySelector('.messages')?.textContent ?? '',
        links: [...node.querySelectorAll('a.download')].map((a) => a.download),
        fields: [...node.querySelectorAll('.field')].map((f) => ({
          label: f.querySelector('.label').textContent,
          value: f.querySelector('button.copy').dataset.copy,
        })),
      };
    }, box);
  }

  async clearResult(section) {
    await this.page.evaluate((selector) => {
      delete document.querySelector(selector).dataset.state;
    }, '#' + section + '-result');
  }

  // Clicks the download named `name` in `section`, as a person clicks it;
  // its bytes as saved.
  async download(section, name) {
    await this.page.evaluate(() => {
      for (const details of document.querySelectorAll('details')) details.open = true;
    });
    const link = await this.page.evaluateHandle((selector, wanted) =>
      [...document.querySelectorAll(selector + ' a.download')]
        .find((a) => a.download === wanted), '#' + section + '-result', name);
    if (!(await link.evaluate((node) => node !== undefined))) {
      throw new Error('the page offers no ' + name);
    }
    const finished = this.downloads.next();
    await link.click();
    const saved = await Promise.race([finished, new Promise((resolve) =>
      setTimeout(() => resolve(null), 20000))]);
    if (!saved) throw new Error('the download of ' + name + ' did not come');
    return { name: saved.name, bytes: fs.readFileSync(saved.path) };
  }

  async noSidewaysScroll() {
    return this.page.evaluate(() =>
      document.documentElement.scrollWidth <= window.innerWidth);
  }

  async screenshot(name) {
    const file = path.join(options.out, name + '.png');
    await this.page.screenshot({ path: file, fullPage: true });
    return file;
  }
}

// Downloads as the browser saves them, one after the other.
class Downloads {
  async start(browser, directory) {
    this.directory = directory;
    this.waiting = [];
    this.names = new Map();
    const session = await browser.target().createCDPSession();
    await session.send('Browser.setDownloadBehavior', {
      behavior: 'allowAndName', downloadPath: directory, eventsEnabled: true,
    });
    session.on('Browser.downloadWillBegin', (event) => {
      this.names.set(event.guid, event.suggestedFilename);
    });
    session.on('Browser.downloadProgress', (event) => {
      if (process.env.PAGE_TEST_TRACE) console.log('download', event.guid, event.state, this.names.get(event.guid));
      if (event.state !== 'completed' && event.state !== 'canceled') return;
      const resolve = this.waiting.shift();
      if (resolve) {
        resolve({ name: this.names.get(event.guid),
                  path: path.join(this.directory, event.guid),
                  state: event.state });
      }
    });
  }

  next() {
    return new Promise((resolve) => this.waiting.push(resolve));
  }
}

// --- the cases -------------------------------------------------------------

function sectionOf(verb) {
  return { decode: 'decode', encode: 'encode', correct: 'correct' }[verb];
}

// Gives the page the fixture's files as a user would for its command.
async function giveToPage(driver, fixture, how) {
  // '--' ends the options; a user gives files, never it.
  const [verb, ...rest] = fixture.args.filter((arg) => arg !== '--');
  const named = (name) => fixture.files.find((file) => file.name === name);
  if (verb === 'decode') {
    const inputs = rest.map(named);
    if (how === 'pick') await driver.pick('decode-files', inputs);
    else await driver.drop('decode', inputs);
    return;
  }
  if (verb === 'encode') {
    const name = rest.indexOf('--name');
    await driver.page.$eval('#encode-name', (node, value) => { node.value = value; },
                            name >= 0 ? rest[name + 1] : '');
    for (const option of ['--parts', '--part-lines']) {
      const at = rest.indexOf(option);
      if (at < 0) continue;
      await driver.page.select('#encode-size', option.slice(2));
      await driver.page.$eval('#encode-count', (node, value) => { node.value = value; },
                              rest[at + 1]);
    }
    const file = named(rest[0]);
    if (how === 'pick') await driver.pick('encode-file', [file]);
    else await driver.drop('encode', [file]);
    return;
  }
  const [file, report] = rest.map(named);
  if (how === 'pick') {
    await driver.pick('correct-file', [file]);
    await driver.pick('correct-report', [report]);
  } else {
    await driver.drop('correct-file', [file]);
    await driver.drop('correct-report', [report]);
  }
}

// What the page offers beside the tool's own files.
function extraNames(fixture, tool) {
  const names = new Set();
  if (fixture.args[0] === 'decode') {
    for (const [name, file] of tool.written) {
      if (!/^7PLUS error report/m.test(file.bytes.toString('latin1'))) {
        names.add(name + '.zip');
      }
    }
  }
  if (fixture.args[0] === 'encode' && tool.written.size > 0) {
    const first = [...tool.written.keys()].sort()[0];
    const base = first.slice(0, first.indexOf('.') < 0 ? undefined : first.indexOf('.'));
    names.add(base + '-parts.zip');
    names.add(base + '-parts.txt');
  }
  return names;
}

async function checkDownloads(driver, fixture, tool, shown) {
  const section = sectionOf(fixture.args[0]);
  const label = fixture.name + ': ';
  const expected = new Set([...tool.written.keys(), ...extraNames(fixture, tool)]);
  const offered = new Set(shown.links);
  checkEqual(label + 'the page offers what the tool wrote',
             [...offered].sort().join(' '), [...expected].sort().join(' '));
  for (const name of offered) {
    check(label + 'a safe download name: ' + name, isSafeDownloadName(name));
    const saved = await driver.download(section, name);
    checkEqual(label + 'the browser saves ' + name + ' under its name',
               saved.name, name);
    const written = tool.written.get(name);
    if (written) {
      check(label + name + ' holds the tool\'s bytes',
            saved.bytes.equals(written.bytes));
    } else if (name.endsWith('-parts.txt')) {
      const text = saved.bytes.toString('latin1');
      for (const [part, file] of tool.written) {
        check(label + name + ' holds ' + part + ' under its title',
              text.includes('Title: ' + part + ' (message ') &&
              text.includes(file.bytes.toString('latin1')));
      }
    } else {
      const entries = readZip(saved.bytes);
      const inside = name.endsWith('-parts.zip')
        ? [...tool.written.keys()].sort() : [name.slice(0, -'.zip'.length)];
      checkEqual(label + name + ' lists its files',
                 entries.map((e) => e.name).join(' '), inside.join(' '));
      for (const entry of entries) {
        const file = tool.written.get(entry.name);
        check(label + name + ': ' + entry.name + ' holds the tool\'s bytes',
              file !== undefined && Buffer.compare(entry.bytes, file.bytes) === 0);
        if (!name.endsWith('-parts.zip') && file) {
          const dos = dosTimeOf(file.mtime);
          checkEqual(label + name + ': ' + entry.name + ' has the file\'s time',
                     entry.date + ' ' + entry.time, dos.date + ' ' + dos.time);
        }
      }
    }
  }
}

// The page names its files by Windows' rule, wherever it runs: a name
// that the Linux tool writes and Windows cannot hold, the page refuses as
// the Windows tool does.
function asWindowsRefuses(tool) {
  const refused = [];
  const said = tool.said.replace(/^wrote (.*): \d+ bytes? in .*\n/gm, (line, name) => {
    if (isSafeDownloadName(name)) return line;
    refused.push(name);
    return 'kolvex-7p: a header names the file "' + name +
           '", which Windows cannot hold as a file name; not written\n';
  });
  if (refused.length === 0) return tool;
  const written = new Map([...tool.written].filter(([name]) => !refused.includes(name)));
  return { ...tool, said, written, exit: 2 };
}

async function runCase(driver, fixture, how) {
  console.log('case ' + fixture.name + ' (' + how + ')');
  const tool = asWindowsRefuses(runTool(fixture));
  const section = sectionOf(fixture.args[0]);
  await driver.clearResult(section);
  await giveToPage(driver, fixture, how);
  const shown = await driver.result(section);
  const label = fixture.name + ': ';
  checkEqual(label + 'the page ran the tool', shown.state, 'done');
  checkEqual(label + 'the tool\'s messages', shown.said, tool.said);
  checkEqual(label + 'the tool\'s exit code', shown.exit, tool.exit);
  for (const field of shown.fields) {
    check(label + field.label + ' ' + field.value + ' is the tool\'s',
          tool.said.includes(field.value), tool.said);
  }
  await checkDownloads(driver, fixture, tool, shown);
  return shown;
}

function fixturesIn(directory) {
  if (!fs.existsSync(directory)) return [];
  return fs.readdirSync(directory).sort()
    .map((name) => path.join(directory, name))
    .filter((entry) => fs.existsSync(path.join(entry, 'args.txt')))
    .map(readFixture);
}

// Tab through the page: each control is reached, in the order it reads;
// a name typed and Enter pressed make the parts.
async function checkKeyboard(driver, fixture) {
  const reached = [];
  for (let i = 0; i < 12; ++i) {
    await driver.page.keyboard.press('Tab');
    reached.push(await driver.page.evaluate(() => document.activeElement.id));
  }
  const order = ['decode-files', 'encode-file', 'encode-name', 'encode-size',
                 'correct-file', 'correct-report'];
  const firstRound = reached.slice(0, reached.indexOf(order[0], 1) >>> 0);
  checkEqual('the keyboard reaches every control in order',
             firstRound.filter((id) => order.includes(id)).join(' '),
             order.join(' '));
  // The picker opened from the keyboard.
  await driver.page.focus('#encode-file');
  const [chooser] = await Promise.all([
    driver.page.waitForFileChooser(),
    driver.page.keyboard.press('Space'),
  ]);
  await chooser.accept([fixture.files[0].path]);
  const refused = await driver.result('encode');
  check('the picker opens from the keyboard; a long name is refused',
        refused.exit === 1 && /--name NAME\.EXT/.test(refused.said), refused.said);
  await driver.clearResult('encode');
  await driver.page.focus('#encode-name');
  await driver.page.keyboard.type('SHORT.BIN');
  await driver.page.keyboard.press('Enter');
  const made = await driver.result('encode');
  checkEqual('a name typed and Enter make the parts', made.exit, 0);
  await driver.page.focus('#encode-result a.download');
  checkEqual('the downloads are reached by the keyboard',
             await driver.page.evaluate(() => document.activeElement.tagName), 'A');
}

// The 255-part file, decoded in the page and by the Linux tool, in rounds
// that alternate; the medians.
async function measureBigDecode(driver) {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'kolvex-page-big-'));
  const bytes = Buffer.alloc(255 * 512 * 62);
  let seed = 12345;
  for (let i = 0; i < bytes.length; ++i) {
    seed = (seed * 1103515245 + 12345) >>> 0;
    bytes[i] = seed >>> 24;
  }
  fs.writeFileSync(path.join(work, 'big.bin'), bytes);
  spawnSync(options.tool, ['encode', 'big.bin', '--part-lines', '512'],
            { cwd: work, stdio: 'ignore' });
  const parts = fs.readdirSync(work).filter((n) => /^BIG\.P[0-9A-F]{2}$/.test(n)).sort();
  const mailbox = Buffer.concat(parts.map((n) => fs.readFileSync(path.join(work, n))));
  fs.writeFileSync(path.join(work, 'mail.txt'), mailbox);
  const fixture = { name: 'big', args: ['decode', 'mail.txt'],
                    files: [{ name: 'mail.txt', path: path.join(work, 'mail.txt'),
                              bytes: mailbox, mtime: new Date() }] };
  const page = [];
  const pageTotal = [];
  const linux = [];
  for (let round = 0; round < 5; ++round) {
    const tool = runTool(fixture);
    linux.push(tool.nanoseconds / 1e6);
    await driver.clearResult('decode');
    await driver.page.evaluate(() => document.getElementById('decode-clear').click());
    await driver.clearResult('decode');
    await driver.drop('decode', fixture.files);
    const shown = await driver.result('decode');
    page.push(shown.runMs);
    pageTotal.push(shown.totalMs);
    if (round === 0) {
      checkEqual('big: 255 parts decode in the page', shown.exit, 0);
      checkEqual('big: the tool\'s messages', shown.said, tool.said);
      const saved = await driver.download('decode', 'big.bin');
      check('big: the 8,094,720 bytes come back', saved.bytes.equals(bytes));
    }
  }
  fs.rmSync(work, { recursive: true, force: true });
  const median = (list) => [...list].sort((a, b) => a - b)[list.length >> 1];
  return { parts: parts.length, pageMs: median(page), linuxMs: median(linux),
           pageTotalMs: median(pageTotal), pageRounds: page, linuxRounds: linux };
}

// The states a person looks at, each at both sizes.
const kStates = [
  ['start', null],
  ['found', 'two-files'],
  ['decoded', 'TheServersPartsDecodeFromASavedMailbox-1'],
  ['report', 'TheToolsReportBringsACorrectionTheToolApplies-1'],
  ['parts', 'TheToolsPartsJoinAtTheServer-1'],
  ['correction', 'TheServersReportGivesACorrectionTheServerApplies-2'],
  ['refused', 'unsafe-names'],
];

async function main() {
  fs.mkdirSync(options.out, { recursive: true });
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'kolvex-page-profile-'));
  const downloadsDirectory = fs.mkdtempSync(path.join(os.tmpdir(), 'kolvex-page-dl-'));
  const args = ['--disable-background-networking', '--disable-component-update',
                '--disable-sync', '--no-first-run', '--disable-gpu',
                '--disable-default-apps', '--user-data-dir=' + profile];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({
    executablePath: options.chromium, headless: true, args,
    env: { ...process.env, TZ: kTimeZone },
  });
  try {
    const downloads = new Downloads();
    await downloads.start(browser, downloadsDirectory);
    const driver = new PageDriver(browser, downloads);
    const fixtures = fixturesIn(path.join(options.fixtures, 'roads'))
      .concat(fixturesIn(path.join(options.fixtures, 'bad')));
    check('fixtures were found', fixtures.length >= 10, String(fixtures.length));

    // Every fixture, dropped at the desktop size and picked on the phone,
    // each on a page of its own (a browser holds back a page's downloads
    // after the first few).
    for (const [viewport, how] of [[kDesktop, 'drop'], [kPhone, 'pick']]) {
      for (const fixture of fixtures) {
        await driver.open(viewport);
        await runCase(driver, fixture, how);
        check(fixture.name + ' (' + how + '): no sideways scroll',
              await driver.noSidewaysScroll());
        await driver.close();
      }
    }

    // Decoding one input after another, as a user does with the
    // correction that came back: both inputs decode together.
    const report = fixtures.find((f) => f.name === 'TheToolsReportBringsACorrectionTheToolApplies-1');
    const all = fixtures.find((f) => f.name === 'TheToolsReportBringsACorrectionTheToolApplies-2');
    if (check('the report road was kept', report && all)) {
      await driver.open(kDesktop);
      await driver.drop('decode', report.files);
      await driver.result('decode');
      await driver.clearResult('decode');
      await driver.drop('decode', all.files);
      const both = { name: 'two drops', args: ['decode', report.files[0].name, all.files[0].name],
                     files: [...report.files, ...all.files] };
      const tool = runTool(both);
      const shown = await driver.result('decode');
      checkEqual('two drops decode together: the tool\'s messages', shown.said, tool.said);
      await driver.close();
    }

    for (const [viewport, suffix] of [[kDesktop, 'desktop'], [kPhone, 'phone']]) {
      for (const [state, name] of kStates) {
        await driver.open(viewport);
        if (name) {
          const fixture = fixtures.find((f) => f.name === name);
          if (!check('the fixture for the ' + state + ' screenshot', fixture)) continue;
          await runCase(driver, fixture, 'drop');
          await driver.page.evaluate(() => {
            for (const d of document.querySelectorAll('details')) d.open = true;
          });
        }
        check(state + ' at ' + suffix + ': no sideways scroll',
              await driver.noSidewaysScroll());
        console.log('screenshot ' + await driver.screenshot(state + '-' + suffix));
        await driver.close();
      }
    }

    await driver.open(kDesktop);
    const named = fixtures.find((f) => f.name === 'no-dos-name');
    if (check('the no-dos-name fixture', named)) await checkKeyboard(driver, named);
    await driver.close();

    if (options.big) {
      await driver.open(kDesktop);
      const big = await measureBigDecode(driver);
      console.log('measured: the ' + big.parts + '-part file (8094720 bytes) decodes in ' +
                  big.pageMs + ' ms in the page (' + big.pageTotalMs +
                  ' ms from the drop to the downloads on show), ' +
                  big.linuxMs.toFixed(0) +
                  ' ms by the Linux tool, a process with its file writes ' +
                  '(medians of 5, alternating; page ' +
                  big.pageRounds.join(', ') + '; Linux ' +
                  big.linuxRounds.map((v) => v.toFixed(0)).join(', ') + ')');
      await driver.close();
    }
  } finally {
    await browser.close();
    fs.rmSync(profile, { recursive: true, force: true });
    fs.rmSync(downloadsDirectory, { recursive: true, force: true });
  }
  check('the page asked for nothing but itself', requests.length === 0,
        requests.join('\n  '));
  console.log('page size: ' + fs.statSync(options.page).size + ' bytes');
  console.log(passed + ' passed, ' + failed + ' failed');
  process.exit(failed === 0 ? 0 : 1);
}

main().catch((error) => {
  console.log('FAIL the browser test stopped: ' + (error.stack || error));
  console.log(passed + ' passed, ' + (failed + 1) + ' failed');
  process.exit(1);
});
