// JSON-RPC 2.0 to this server's /rpc, as the desktop speaks it: positional arguments, each a
// one-key object ({"str": …}, {"var": …}); the session token goes in the Authorization header.

const Prefix = 'QPX00200.rdmBem.';
const SessionEnded = -32001;
const TimeoutMs = 15000;

// The server answered with an error: its message is for the user.
export class ServerError extends Error {
  constructor(code, message) {
    super(message);
    this.code = code;
  }
  get sessionEnded() { return this.code === SessionEnded; }
}

// The server could not be reached or did not answer: the call may or may not have run.
export class ConnectionError extends Error {}

export const str = (v) => ({ str: v == null ? '' : String(v) });
export const variant = (v) => ({ var: v });

let nextId = 1;

export async function call(method, params, token) {
  const headers = { 'Content-Type': 'application/json' };
  if (token) headers.Authorization = 'Bearer ' + token;
  const body = JSON.stringify({ jsonrpc: '2.0', id: nextId++, method: Prefix + method, params });
  let response;
  try {
    response = await fetch('/rpc', {
      method: 'POST', headers, body, cache: 'no-store', credentials: 'omit',
      signal: AbortSignal.timeout(TimeoutMs),
    });
  } catch (e) {
    throw new ConnectionError('Sem conexão com o servidor.');
  }
  let answer;
  try {
    answer = await response.json();
  } catch (e) {
    throw new ConnectionError('Resposta ilegível do servidor (HTTP ' + response.status + ').');
  }
  if (answer.error) throw new ServerError(answer.error.code, answer.error.message);
  return answer.result ? answer.result.value : null;
}

// The rows of a data packet as objects keyed by field name.
export function rowsOf(packet) {
  if (!packet || !Array.isArray(packet.fields) || !Array.isArray(packet.rows)) return [];
  const names = packet.fields.map((f) => f.name);
  return packet.rows.map((row) => Object.fromEntries(names.map((n, i) => [n, row[i]])));
}
