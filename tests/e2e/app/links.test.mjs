import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launch, inPage, fakeOpener, waitFor } from '../harness.mjs';

// selenium-webdriver is a dependency of the pages' package.
const require = createRequire(join(dirname(fileURLToPath(import.meta.url)), '..', '..', '..', 'ui', 'package.json'));
const { By } = require('selenium-webdriver');

/** Adds a link (or, with `open`, a button calling window.open) on top of the page and clicks it. */
async function clickOn(driver, href, { open = false } = {}) {
  await inPage(
    driver,
    async (target, useOpen) => {
      document.getElementById('e2e-target')?.remove();
      const element = document.createElement(useOpen ? 'button' : 'a');
      element.id = 'e2e-target';
      element.textContent = 'target';
      element.style.cssText = 'position:fixed;top:0;left:0;z-index:2147483647;padding:20px;background:#fff';
      if (useOpen) element.onclick = () => window.open(target);
      else element.href = target;
      document.body.append(element);
    },
    href,
    open,
  );
  await driver.findElement(By.id('e2e-target')).click();
}

test('links and window.open go to the system opener; the page stays and no window opens', async () => {
  const opener = fakeOpener();
  const { driver, stop } = await launch({ env: opener.env });
  try {
    await waitFor(driver, async () => (await driver.getTitle()) === 'Quillbox', 'the page has its title');
    const page = await driver.getCurrentUrl();
    const handed = async (count) => {
      await waitFor(driver, () => opener.opened().length >= count, `${count} targets opened`);
      return opener.opened();
    };

    await clickOn(driver, 'https://example.org/docs?q=1#top');
    assert.deepEqual(await handed(1), ['https://example.org/docs?q=1#top']);

    const mailto = 'mailto:help@example.org?subject=Hello%20there&attach=/etc/passwd&BODY=Line&to=x@example.net';
    await clickOn(driver, mailto);
    assert.deepEqual((await handed(2))[1], 'mailto:help@example.org?subject=Hello%20there&BODY=Line');
    assert.equal(await driver.getCurrentUrl(), page);

    await clickOn(driver, 'https://example.org/', { open: true });
    assert.deepEqual((await handed(3))[2], 'https://example.org/');
    assert.equal((await driver.getAllWindowHandles()).length, 1);

    // An in-app page opens nothing and goes to no opener: the next external
    // target is the next one recorded.
    await clickOn(driver, 'qbapp://localhost/index.html', { open: true });
    await clickOn(driver, 'https://example.org/after', { open: true });
    assert.deepEqual((await handed(4)).slice(3), ['https://example.org/after']);
    assert.equal((await driver.getAllWindowHandles()).length, 1);
    assert.equal(await driver.getCurrentUrl(), page);
  } finally {
    await stop();
    opener.remove();
  }
});
