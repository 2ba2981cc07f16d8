// Random and hostile login pastes from a seeded generator, shared by the parser's test and its
// benchmark (bench/login_paste_bench.js).
'use strict';

// A small seeded generator (mulberry32), so a failing paste can be made again from its number.
function generator(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

// Random and hostile pastes up to (and past) the cap: long runs of separators, digits, colons,
// blanks, address-like chains, labels without values, open parentheses, broken JSON and URIs.
function pastes(count, seed, cap) {
  const rnd = generator(seed);
  const int = (n) => Math.floor(rnd() * n);
  const pieces = [' ', '\t', '\n', '\r\n', ':', '：', ',', '|', ';', '#', '(', '（', '"', '{', '}', '/', '.', '-', '*', '•',
    '\u00a0', '\ufeff', '0', '4', '5', '9', 'a', 'Z', '服', '密', '🚀', 'Server:', 'Login: ', '密码：', 'Password (', 'investor',
    'MT4', 'MetaTrader 5', 'mt5://', '10.0.0.1', '1.2.3.4:', '65536', 'Demo', '已保存', 'leave   blank', '%', '%zz'];
  const runs = ['-', ':', ' ', '1', '.', '1.', '\n', ',', '\t', 'a ', 'Server: ', '(', '*'];
  const out = [];
  for (let n = 0; n < count; n += 1) {
    const size = n % 10 === 0 ? cap + int(64) : int(n % 3 === 0 ? cap : 400);
    let text = '';
    if (n % 7 === 0) {
      const run = runs[int(runs.length)];
      text = run.repeat(Math.ceil(size / run.length));   // one long run
    }
    while (text.length < size) text += rnd() < 0.2 ? runs[int(runs.length)].repeat(1 + int(200)) : pieces[int(pieces.length)];
    if (n % 11 === 0) text = `{${text}}`;
    if (n % 13 === 0) text = `mt4://${text}`;
    out.push(text.slice(0, size));
  }
  return out;
}

module.exports = { pastes };
