// The count on a phone: log in, choose the company, the count and where you stand, then read
// labels with the camera (or type a code). Every read is kept in the outbox until the server
// has answered it, so a dropped connection only delays it.
import { call, ConnectionError, rowsOf, ServerError, str, variant } from './rpc.js';
import * as outbox from './outbox.js';
import { Scanner } from './scanner.js';

const SessionKey = 'qpx.contagem.sessao';
const PlaceKey = 'qpx.contagem.local';
const RetryMs = 5000;
const TotalsMs = 10000;

const $ = (id) => document.getElementById(id);

const Results = {
  OK: { css: 'ok', title: 'Encontrado no local', buzz: [60] },
  OUTRO_LOCAL: { css: 'outro-local', title: 'Encontrado em outro local', buzz: [120, 60, 120] },
  REPETIDA: { css: 'repetida', title: 'Já contado', buzz: [40, 40, 40] },
  NAO_CADASTRADO: { css: 'nao-cadastrado', title: 'Não cadastrado', buzz: [250, 80, 250] },
  BAIXADO: { css: 'baixado', title: 'Bem baixado', buzz: [250, 80, 250] },
};

let session = readStored(sessionStorage, SessionKey);
let place = readStored(sessionStorage, PlaceKey);
let scanner = null;
let flushing = false;
let flushAgain = false;
let retryTimer = 0;
let totalsTimer = 0;

function readStored(storage, key) {
  try {
    return JSON.parse(storage.getItem(key) || 'null');
  } catch (e) {
    return null;
  }
}

function show(panel) {
  for (const id of ['frmLogin', 'frmLocal', 'pnlLeitura']) $(id).hidden = id !== panel;
  $('btnSair').hidden = panel === 'frmLogin';
}

function showError(text) {
  $('lblErro').textContent = text || '';
  $('lblErro').hidden = !text;
}

// The busy indicator over a server call; it goes away whatever the outcome.
let busyCalls = 0;
async function busy(work) {
  if (busyCalls++ === 0) {
    $('lblOcupado').hidden = false;
    document.body.setAttribute('aria-busy', 'true');
  }
  try {
    return await work();
  } finally {
    if (--busyCalls === 0) {
      $('lblOcupado').hidden = true;
      document.body.removeAttribute('aria-busy');
    }
  }
}

function rpc(method, params) {
  return call(method, params, session && session.token);
}

// A failure of a call the user started: an ended session asks for a new login.
function failed(e) {
  if (e instanceof ServerError && e.sessionEnded) return sessionEnded();
  showError(e.message);
}

function sessionEnded() {
  session = null;
  sessionStorage.removeItem(SessionKey);
  stopReading();
  show('frmLogin');
  showError('Sua sessão terminou. Entre novamente; as leituras pendentes serão enviadas depois.');
}

// --- login -----------------------------------------------------------------------------------

async function login(event) {
  event.preventDefault();
  const operator = $('edtOperador').value.trim().toUpperCase();
  const password = $('edtSenha').value;
  if (!operator || !password) return showError('Informe o operador e a senha.');
  showError('');
  $('btnEntrar').disabled = true;
  try {
    const answer = await busy(() => call('Login', [str(operator), str(password)]));
    session = { token: answer.token, operator: answer.operator, name: answer.name };
    sessionStorage.setItem(SessionKey, JSON.stringify(session));
    $('edtSenha').value = '';
    await afterLogin();
  } catch (e) {
    showError(e.message);
  } finally {
    $('btnEntrar').disabled = false;
  }
}

async function afterLogin() {
  if (place) startReading();
  else await choosePlace();
  flush();
}

async function logout() {
  const waiting = mine().length;
  if (waiting && !confirm(waiting + ' leitura(s) ainda não enviada(s). Elas ficam neste aparelho e serão ' +
                          'enviadas quando este operador entrar de novo. Sair mesmo assim?')) return;
  const token = session && session.token;
  session = null;
  place = null;
  sessionStorage.removeItem(SessionKey);
  sessionStorage.removeItem(PlaceKey);
  stopReading();
  show('frmLogin');
  showError('');
  if (token) call('Logout', [], token).catch(() => {});
}

// --- where the reader stands -------------------------------------------------------------------

function fill(select, rows, code, name, empty) {
  select.replaceChildren();
  if (!rows.length) {
    select.append(new Option(empty, ''));
    select.disabled = true;
    return;
  }
  select.disabled = false;
  for (const r of rows) {
    const value = String(r[code] ?? '').trim();
    select.append(new Option(value + ' – ' + String(r[name] ?? '').trim(), value));
  }
}

const query = (name, params) => rpc('OpenQuery', [str(name), variant(params)]).then(rowsOf);

async function choosePlace() {
  show('frmLocal');
  try {
    const companies = await busy(() => query('qpx00200/qryPesqEmpresa', null));
    fill($('cbxEmpresa'), companies, 'CDEMPRESA', 'NMEMPRESA', 'Nenhuma empresa');
    await companyChanged();
  } catch (e) {
    failed(e);
  }
}

async function companyChanged() {
  const company = $('cbxEmpresa').value;
  showError('');
  await Promise.all([loadCounts(company), loadBranches(company)]);
}

async function loadCounts(company) {
  try {
    const counts = await busy(() => rpc('GetInventarios', [str(company)]).then(rowsOf));
    const open = counts.filter((c) => String(c.IDSITUACAO ?? '').trim() === 'A');
    fill($('cbxInventario'), open, 'NRINVENTARIO', 'DSINVENTARIO', 'Nenhuma contagem aberta nesta empresa');
  } catch (e) {
    fill($('cbxInventario'), [], '', '', 'Contagens indisponíveis');
    failed(e);
  }
}

async function loadBranches(company) {
  try {
    const branches = await busy(() => query('qpx00200/qryPesqFilial', { P_CDEMPRESA: company }));
    fill($('cbxFilial'), branches, 'CDFILIAL', 'NMFILIAL', 'Nenhuma filial');
    await branchChanged();
  } catch (e) {
    failed(e);
  }
}

async function branchChanged() {
  try {
    const centres = await busy(() => query('qpx00200/qryPesqCentCust', { P_CDFILIAL: $('cbxFilial').value }));
    fill($('cbxCentro'), centres, 'CDCENTCUST', 'NMCENTCUST', 'Nenhum centro de custo');
    await centreChanged();
  } catch (e) {
    failed(e);
  }
}

async function centreChanged() {
  try {
    const sectors = await busy(() => rpc('GetSetor', [str($('cbxCentro').value), str('T')]).then(rowsOf));
    fill($('cbxSetor'), sectors, 'CDSETOR', 'NMSETOR', 'Nenhum setor');
  } catch (e) {
    failed(e);
  }
}

function placeChosen(event) {
  event.preventDefault();
  const picked = (id) => ({ code: $(id).value, text: $(id).selectedOptions[0]?.textContent ?? '' });
  const company = picked('cbxEmpresa'), count = picked('cbxInventario');
  const branch = picked('cbxFilial'), centre = picked('cbxCentro'), sector = picked('cbxSetor');
  if (!company.code) return showError('Escolha a empresa.');
  if (!count.code) return showError('Escolha uma contagem aberta.');
  if (!branch.code || !centre.code || !sector.code)
    return showError('Diga onde você está: filial, centro de custo e setor.');
  showError('');
  place = { company: company.code, count: count.code, branch: branch.code, centre: centre.code,
            sector: sector.code, text: [count.text, branch.text, centre.text, sector.text] };
  sessionStorage.setItem(PlaceKey, JSON.stringify(place));
  startReading();
}

// --- reading ---------------------------------------------------------------------------------

function startReading() {
  show('pnlLeitura');
  $('lblLocal').textContent = place.text.join(' · ');
  showResult(null);
  showPending();
  pollTotals();
  scanner = scanner || new Scanner($('vidCamera'), register);
  $('lblCamera').hidden = true;
  scanner.start().catch((e) => {
    $('lblCamera').textContent = e.message;
    $('lblCamera').hidden = false;
  });
}

function stopReading() {
  if (scanner) scanner.stop();
  clearTimeout(totalsTimer);
  totalsTimer = 0;
}

function changePlace() {
  stopReading();
  place = null;
  sessionStorage.removeItem(PlaceKey);
  choosePlace();
}

function register(code) {
  if (!session || !place) return;
  outbox.add({
    readId: outbox.newReadId(), operator: session.operator, workstation: outbox.workstation(),
    company: place.company, count: place.count, code,
    branch: place.branch, centre: place.centre, sector: place.sector,
  });
  showResult({ css: 'pendente', title: 'Enviando…', detail: code });
  flush();
}

function typed(event) {
  event.preventDefault();
  const code = $('edtCodigo').value.trim();
  if (!code) return showError('Digite o código da etiqueta.');
  showError('');
  $('edtCodigo').value = '';
  register(code);
}

// The reads of the logged-in operator waiting for an answer; another operator's wait for them.
function mine() {
  return session ? outbox.pending().filter((r) => r.operator === session.operator) : [];
}

// Sends the waiting reads in the order they were made: one alone, several (kept while the
// server could not be reached) in one batch of their count. A read leaves the outbox once the
// server answered it (a result or a refusal); a lost connection stops the round and a later
// one sends the rest with the same read ids.
async function flush() {
  if (!session) return;
  if (flushing) {
    flushAgain = true; // a read made meanwhile goes right after this round
    return;
  }
  flushing = true;
  flushAgain = false;
  clearTimeout(retryTimer);
  retryTimer = 0;
  try {
    for (const group of batches(mine())) {
      try {
        if (group.length === 1) await sendOne(group[0]);
        else await sendBatch(group);
      } catch (e) {
        if (e instanceof ConnectionError) {
          retryTimer = setTimeout(flush, RetryMs);
          return;
        }
        if (e instanceof ServerError && e.sessionEnded) return sessionEnded();
        // Refused as a whole (a closed count): final, not sent again.
        for (const r of group) outbox.remove(r.readId);
        showResult({ css: 'nao-cadastrado', title: 'Leitura recusada',
                     detail: group.map((r) => r.code).join(', ') + ': ' + e.message });
      }
    }
  } finally {
    flushing = false;
    showPending();
    if (flushAgain && !retryTimer) flush();
  }
}

const BatchMax = 500;

// Runs of reads of the same count from the same workstation, at most BatchMax each.
function batches(reads) {
  const out = [];
  for (const r of reads) {
    const last = out[out.length - 1];
    if (last && last.length < BatchMax && last[0].company === r.company && last[0].count === r.count &&
        last[0].workstation === r.workstation)
      last.push(r);
    else
      out.push([r]);
  }
  return out;
}

async function sendOne(r) {
  const answer = await rpc('RegistraLeitura', [str(r.company), str(r.count), str(r.workstation), str(r.readId),
                                               str(r.code), str(r.branch), str(r.centre), str(r.sector)]);
  outbox.remove(r.readId);
  showAnswer(answer, r.code);
}

async function sendBatch(group) {
  const items = group.map((r) => ({ readId: r.readId, code: r.code, branch: r.branch, costCentre: r.centre,
                                    sector: r.sector }));
  const first = group[0];
  const answer = await rpc('RegistraLeituras', [str(first.company), str(first.count), str(first.workstation),
                                                variant(items)]);
  const answers = (answer && Array.isArray(answer.reads)) ? answer.reads : [];
  group.forEach((r, i) => {
    outbox.remove(r.readId);
    const a = answers[i];
    if (a && a.erro) showResult({ css: 'nao-cadastrado', title: 'Leitura recusada', detail: r.code + ': ' + a.erro });
    else if (a) showAnswer(a, r.code, i < group.length - 1);
  });
  if (answer && answer.totals) showTotals(answer.totals);
}

function showPending() {
  const n = mine().length;
  $('lblPendentes').hidden = n === 0;
  $('lblPendentes').textContent =
    n === 1 ? 'Sem conexão: 1 leitura aguardando envio.' : 'Sem conexão: ' + n + ' leituras aguardando envio.';
}

// quiet: one of a batch before its last, shown without a vibration of its own.
function showAnswer(answer, code, quiet = false) {
  const kind = Results[answer && answer.result] ||
               { css: 'pendente', title: String(answer && answer.result), buzz: [] };
  const asset = [answer.patrimonio, answer.nome].filter((x) => x).map((x) => String(x).trim()).join(' – ');
  let detail = asset || code;
  if (answer.result === 'OUTRO_LOCAL' && answer.esperado) {
    const e = answer.esperado;
    detail += ' · esperado em filial ' + (e.filial ?? '') + ', centro ' + (e.centro ?? '') + ', setor ' +
              (e.setor ?? '');
  }
  showResult({ css: kind.css, title: kind.title, detail, result: answer.result });
  if (!quiet && navigator.vibrate && kind.buzz.length) navigator.vibrate(kind.buzz);
  if (answer.totals) showTotals(answer.totals);
}

function showResult(r) {
  const panel = $('pnlResultado');
  panel.className = 'result' + (r ? ' ' + r.css : '');
  panel.dataset.result = r && r.result ? r.result : '';
  $('lblResultado').textContent = r ? r.title : 'Aponte a câmera para a etiqueta.';
  $('lblDetalhe').textContent = r ? r.detail : '';
}

function showTotals(t) {
  const put = (id, v) => { $(id).textContent = v == null ? '–' : String(v); };
  put('totEsperados', t.esperados);
  put('totEncontrados', t.encontrados);
  put('totOutroLocal', t.outroLocal);
  put('totNaoEncontrados', t.naoEncontrados);
  put('totDesconhecidos', t.desconhecidos);
  put('totLeituras', t.leituras);
}

// The totals change with the other phones' reads too: asked again every few seconds.
async function pollTotals() {
  clearTimeout(totalsTimer);
  if (!session || !place) return;
  try {
    showTotals(await rpc('GetTotaisInventario', [str(place.company), str(place.count)]));
  } catch (e) {
    if (e instanceof ServerError && e.sessionEnded) return sessionEnded();
  }
  totalsTimer = setTimeout(pollTotals, TotalsMs);
}

// --- start -----------------------------------------------------------------------------------

$('frmLogin').addEventListener('submit', login);
$('frmLocal').addEventListener('submit', placeChosen);
$('frmDigitado').addEventListener('submit', typed);
$('cbxEmpresa').addEventListener('change', companyChanged);
$('cbxFilial').addEventListener('change', branchChanged);
$('cbxCentro').addEventListener('change', centreChanged);
$('btnTrocarLocal').addEventListener('click', changePlace);
$('btnSair').addEventListener('click', logout);
window.addEventListener('online', flush);

if (session) afterLogin();
else show('frmLogin');
