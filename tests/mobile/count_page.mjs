// Drives the count's phone page in the system's headless Chromium at a phone's size: logs in,
// says where it stands, lets the (fake) camera read a label, types a code, and reads while the
// connection is down or its answer is lost. Prints what the page showed, as JSON, for the test
// program to check against the server. Usage: node count_page.mjs CONFIG.json
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';

const config = JSON.parse(readFileSync(process.argv[2], 'utf8'));
// The driver as the build installed it (its node_modules are in the build tree).
const { chromium } = createRequire(config.modules + '/')('playwright-core');
const seen = {};
const log = (...a) => process.stderr.write(a.join(' ') + '\n');

const browser = await chromium.launch({
  executablePath: config.chromium,
  args: [
    '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync',
    '--use-fake-device-for-media-stream', // the camera as the permissions of each context allow
    '--use-file-for-fake-video-capture=' + config.video,
  ],
});
let page;
try {
  const context = await browser.newContext({
    viewport: { width: 360, height: 640 }, isMobile: true, hasTouch: true, deviceScaleFactor: 2,
    ignoreHTTPSErrors: true, // the test's throwaway certificate
    locale: 'pt-BR',
  });
  await context.grantPermissions(['camera'], { origin: config.url });
  page = await context.newPage();
  page.on('console', (m) => log('page:', m.type(), m.text()));
  page.on('pageerror', (e) => log('page error:', e.message));
  const violations = [];
  page.on('console', (m) => { if (/Content Security Policy/i.test(m.text())) violations.push(m.text()); });

  // The result panel after the read of code, once the server answered it.
  const answerFor = async (code) => {
    await page.waitForFunction((c) => {
      const p = document.getElementById('pnlResultado');
      return p.dataset.result && document.getElementById('lblDetalhe').textContent.includes(c);
    }, code, { timeout: 30000 });
    return page.evaluate(() => ({
      result: document.getElementById('pnlResultado').dataset.result,
      css: document.getElementById('pnlResultado').className,
      title: document.getElementById('lblResultado').textContent,
      detail: document.getElementById('lblDetalhe').textContent,
    }));
  };
  const outbox = () => page.evaluate(() => JSON.parse(localStorage.getItem('qpx.contagem.pendentes') || '[]'));

  await page.goto(config.url + '/m/');
  seen.wrongPassword = await (async () => {
    await page.fill('#edtOperador', config.operator);
    await page.fill('#edtSenha', config.password + 'x');
    await page.click('#btnEntrar');
    await page.waitForSelector('#lblErro:not([hidden])');
    return page.textContent('#lblErro');
  })();
  await page.fill('#edtSenha', config.password);
  await page.click('#btnEntrar');
  await page.waitForSelector('#frmLocal:not([hidden])');
  seen.tokenInUrl = page.url().includes('token');
  seen.tokenInLocalStorage = await page.evaluate(() => JSON.stringify(localStorage).includes('token'));
  seen.tokenInSessionStorage = await page.evaluate(() => JSON.stringify(sessionStorage).includes('token'));

  const choose = async (select, value) => {
    await page.waitForSelector(`${select} option[value="${value}"]`, { state: 'attached' });
    await page.selectOption(select, value);
  };
  await choose('#cbxEmpresa', config.company);
  await choose('#cbxInventario', String(config.count));
  await choose('#cbxFilial', config.branch);
  await choose('#cbxCentro', config.centre);
  await choose('#cbxSetor', config.sector);
  seen.buttonHeight = await page.evaluate(() => document.getElementById('btnComecar').getBoundingClientRect().height);
  seen.pageWidth = await page.evaluate(() => document.documentElement.scrollWidth);
  await page.click('#btnComecar');
  await page.waitForSelector('#pnlLeitura:not([hidden])');

  // The camera sees the label on its own.
  seen.camera = await answerFor(config.cameraCode);
  await page.screenshot({ path: config.screenshot });

  // A damaged label: the code typed.
  await page.fill('#edtCodigo', config.typedCode);
  await page.press('#edtCodigo', 'Enter');
  seen.typed = await answerFor(config.typedAnswerCode);

  // Two labels typed one right after the other: the second is made while the first is on its
  // way, and goes right after it.
  const slow = async (route) => {
    const body = route.request().postDataJSON();
    if (String(body?.method).endsWith('.RegistraLeitura') && body.params[4].str === config.quickCodes[0])
      await new Promise((done) => setTimeout(done, 800)); // still on its way when the second is made
    return route.continue();
  };
  await page.route('**/rpc', slow);
  for (const code of config.quickCodes) {
    await page.fill('#edtCodigo', code);
    await page.press('#edtCodigo', 'Enter');
  }
  seen.quick = await answerFor(config.quickCodes[1]);
  seen.quick.outbox = (await outbox()).length;
  await page.unroute('**/rpc', slow);

  // No connection: the reads wait in the outbox, then go together when the connection is back.
  await context.setOffline(true);
  const batches = [];
  page.on('requestfinished', (r) => { // answered: not the attempts made while offline
    if (r.url().endsWith('/rpc') && String(r.postDataJSON()?.method).endsWith('.RegistraLeituras'))
      batches.push(r.postDataJSON().params[3].var.map((x) => x.code));
  });
  for (const code of config.offlineCodes) {
    await page.fill('#edtCodigo', code);
    await page.click('#btnRegistrar');
    await page.waitForFunction((n) => {
      const t = document.getElementById('lblPendentes');
      return !t.hidden && t.textContent.includes(n === 1 ? '1 leitura' : n + ' leituras');
    }, config.offlineCodes.indexOf(code) + 1, { timeout: 30000 });
  }
  seen.offline = { pendingText: await page.textContent('#lblPendentes'), outbox: (await outbox()).map((r) => r.code) };
  await context.setOffline(false);
  seen.offline.after = await answerFor(config.offlineCodes[config.offlineCodes.length - 1]);
  seen.offline.outboxAfter = (await outbox()).length;
  seen.offline.pendingShown = await page.isVisible('#lblPendentes');
  seen.offline.batches = batches;

  // The server stores the read but its answer is lost on the way: the page sends it again
  // with the same read id.
  const readIds = [];
  let lost = false;
  await page.route('**/rpc', async (route) => {
    const body = route.request().postDataJSON();
    if (body && String(body.method).endsWith('.RegistraLeitura')) {
      readIds.push(body.params[3].str);
      if (!lost) {
        lost = true;
        await route.fetch(); // reaches the server
        return route.abort('connectionreset');
      }
    }
    return route.continue();
  });
  await page.fill('#edtCodigo', config.lostCode);
  await page.click('#btnRegistrar');
  seen.lost = await answerFor(config.lostCode);
  seen.lost.readIds = readIds;
  await page.unroute('**/rpc');

  // The totals are asked of the server while reading.
  await page.waitForFunction(() => document.getElementById('totLeituras').textContent !== '–');
  seen.totals = await page.evaluate(() => Object.fromEntries(
    [...document.querySelectorAll('#pnlTotais dd')].map((d) => [d.id, d.textContent])));
  seen.cspViolations = violations;

  // A second phone that may not use the camera: it says so, and typing still works.
  const phone2 = await browser.newContext({
    viewport: { width: 360, height: 640 }, isMobile: true, hasTouch: true, ignoreHTTPSErrors: true,
  });
  let page2 = await phone2.newPage();
  page = page2;
  const loginOn = async (p) => {
    await p.fill('#edtOperador', config.operator);
    await p.fill('#edtSenha', config.password);
    await p.click('#btnEntrar');
  };
  const chooseOn = async (p) => {
    await p.waitForSelector('#frmLocal:not([hidden])');
    for (const [select, value] of [['#cbxEmpresa', config.company], ['#cbxInventario', String(config.count)],
                                   ['#cbxFilial', config.branch], ['#cbxCentro', config.centre],
                                   ['#cbxSetor', config.sector]]) {
      await p.waitForSelector(`${select} option[value="${value}"]`, { state: 'attached' });
      await p.selectOption(select, value);
    }
    await p.click('#btnComecar');
    await p.waitForSelector('#pnlLeitura:not([hidden])');
  };
  const typeOn = async (p, code) => {
    await p.fill('#edtCodigo', code);
    await p.click('#btnRegistrar');
  };
  const outboxOf = (p) => p.evaluate(() => JSON.parse(localStorage.getItem('qpx.contagem.pendentes') || '[]'));
  // A call made with the page's own session, as another window of the operator would.
  const callWithSession = (p, method, params) => p.evaluate(async ([m, a]) => {
    const { token } = JSON.parse(sessionStorage.getItem('qpx.contagem.sessao'));
    const r = await fetch('/rpc', { method: 'POST', headers: { 'Content-Type': 'application/json',
      Authorization: 'Bearer ' + token }, body: JSON.stringify({ jsonrpc: '2.0', id: 1,
      method: 'QPX00200.rdmBem.' + m, params: a.map((v) => ({ str: v })) }) });
    return r.json();
  }, [method, params]);

  await page2.goto(config.url + '/m/');
  await loginOn(page2);
  await chooseOn(page2);
  await page2.waitForSelector('#lblCamera:not([hidden])');
  seen.noCamera = await page2.textContent('#lblCamera');

  // The session ends elsewhere: the read waits, the login comes back, then the read goes.
  await callWithSession(page2, 'Logout', []);
  await typeOn(page2, config.sessionCode);
  await page2.waitForSelector('#frmLogin:not([hidden])');
  seen.sessionEnded = { message: await page2.textContent('#lblErro'),
                        outbox: (await outboxOf(page2)).map((r) => r.code) };
  await loginOn(page2);
  seen.sessionEnded.after = await answerFor(config.sessionCode);

  // The page is closed with a read unanswered: the next visit sends it after the login.
  await page2.route('**/rpc', (route) =>
    String(route.request().postDataJSON()?.method).endsWith('.RegistraLeitura') ? route.abort('failed')
                                                                               : route.continue());
  await typeOn(page2, config.closedPageCode);
  await page2.waitForSelector('#lblPendentes:not([hidden])');
  await page2.close();
  page2 = await phone2.newPage();
  page = page2;
  await page2.goto(config.url + '/m/');
  seen.closedPage = { outboxBefore: (await outboxOf(page2)).map((r) => r.code) };
  await loginOn(page2);
  await page2.waitForFunction(
    () => JSON.parse(localStorage.getItem('qpx.contagem.pendentes') || '[]').length === 0, null, { timeout: 30000 });
  seen.closedPage.outboxAfter = (await outboxOf(page2)).length;

  // A read on a closed count is refused, shown, and not kept.
  await chooseOn(page2);
  seen.closedCount = { close: await callWithSession(page2, 'FechaInventario', [config.company, String(config.count)]) };
  await typeOn(page2, config.closedCountCode);
  await page2.waitForFunction((c) => document.getElementById('lblDetalhe').textContent.startsWith(c) &&
                                     document.getElementById('lblResultado').textContent !== 'Enviando…',
                              config.closedCountCode);
  seen.closedCount.title = await page2.textContent('#lblResultado');
  seen.closedCount.detail = await page2.textContent('#lblDetalhe');
  seen.closedCount.outbox = (await outboxOf(page2)).length;
  process.stdout.write(JSON.stringify(seen) + '\n');
} catch (e) {
  seen.error = String(e && e.message || e);
  if (page) await page.screenshot({ path: config.screenshot }).catch(() => {});
  process.stdout.write(JSON.stringify(seen) + '\n');
  process.exitCode = 1;
} finally {
  await browser.close();
}
