// What the WebKit benchmarks of the explorer share: reaching the explorer
// window, handing it a file's bytes as a Blob (WebDriver has no way to allow
// a path for explorer_read), and the resident size of the web processes.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

/** Bytes handed to the page per script call. */
const CHUNK = 4 * 1024 * 1024;

/** Switches the driver to the explorer window once it is there. */
export async function toExplorer(driver) {
  await driver.wait(async () => (await driver.getAllWindowHandles()).length === 2, 20000);
  for (const handle of await driver.getAllWindowHandles()) {
    await driver.switchTo().window(handle);
    if ((await driver.executeScript('return window.__QUILLBOX__ && window.__QUILLBOX__.label')) === 'explorer') return;
  }
  throw new Error('no explorer window');
}

/** Hands the file's bytes to the page, where they wait as a File in window.__benchFile. */
export async function sendFile(driver, file) {
  const fd = fs.openSync(file, 'r');
  const size = fs.fstatSync(fd).size;
  const chunk = Buffer.alloc(CHUNK);
  try {
    await driver.executeScript('window.__benchParts = [];');
    for (let at = 0; at < size; at += CHUNK) {
      const length = fs.readSync(fd, chunk, 0, CHUNK, at);
      await driver.executeScript(
        'window.__benchParts.push(new Blob([Uint8Array.from(atob(arguments[0]), (c) => c.charCodeAt(0))]));',
        chunk.subarray(0, length).toString('base64'),
      );
    }
  } finally {
    fs.closeSync(fd);
  }
  await driver.executeScript('window.__benchFile = new File(window.__benchParts, arguments[0]); window.__benchParts = null;', path.basename(file));
}

/** Resident sizes in bytes of the program's web processes, by pid. */
export function webProcessMemory(appPid) {
  const out = execFileSync('ps', ['-e', '-o', 'pid=,ppid=,rss=,comm=']).toString();
  const rows = out
    .trim()
    .split('\n')
    .map((line) => line.trim().split(/\s+/))
    .map(([pid, ppid, rss, ...name]) => ({ pid: Number(pid), ppid: Number(ppid), rss: Number(rss) * 1024, name: name.join(' ') }));
  return rows.filter((row) => row.ppid === appPid && /WebKitWebProces/.test(row.name));
}
