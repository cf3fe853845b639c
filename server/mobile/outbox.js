// Reads not yet answered by the server, kept in localStorage so that a lost connection or a
// closed page loses none: each goes again with the same read id, which the server answers
// once (a replay gets the stored answer and counts nothing twice).

const Key = 'qpx.contagem.pendentes';
const StationKey = 'qpx.contagem.estacao';

function load() {
  try {
    const list = JSON.parse(localStorage.getItem(Key) || '[]');
    return Array.isArray(list) ? list : [];
  } catch (e) {
    return [];
  }
}

function save(list) {
  localStorage.setItem(Key, JSON.stringify(list));
}

export function pending() {
  return load();
}

export function add(read) {
  const list = load();
  list.push(read);
  save(list);
}

export function remove(readId) {
  save(load().filter((r) => r.readId !== readId));
}

// This phone's own name for the server, kept across visits.
export function workstation() {
  let id = localStorage.getItem(StationKey);
  if (!id) {
    id = 'CEL-' + crypto.randomUUID().replaceAll('-', '').slice(0, 16).toUpperCase();
    localStorage.setItem(StationKey, id);
  }
  return id;
}

// A read id unique on this phone: time and a random tail, so two tabs never collide.
export function newReadId() {
  const rand = crypto.getRandomValues(new Uint32Array(1))[0].toString(36);
  return Date.now().toString(36) + '-' + rand;
}
