// ui/js/accounts/login-paste.js: ZOLT.mtPaste, which turns whatever a broker sent (labelled lines in
// Chinese or English, a bare block, one delimited line, JSON, a MetaTrader URI, trailing IP
// addresses) into one login record. Pure logic over text: no DOM, loads in a worker or node vm.
//
// The login dialog runs this on every keystroke, over text pasted from anywhere, so the input is
// capped and every pattern here is anchored, bounded or a single forward scan: no pattern can
// backtrack over a long run of blanks, digits or colons.
(function (root) {
  'use strict';
  root.ZOLT.define('mtPaste', ['mtRows'], (ZOLT) => {
    const MAX_INPUT = 16 * 1024;        // UTF-16 code units; the rest of a longer paste is ignored
    const TIMEOUT_MS = 60000;
    const DEFAULT_PORT = 443;

    // ---- input

    // The first MAX_INPUT code units, never splitting a surrogate pair.
    function capped(raw) {
      const text = typeof raw === 'string' ? raw : String(raw ?? '');
      if (text.length <= MAX_INPUT) return text;
      const high = text.charCodeAt(MAX_INPUT - 1);
      return text.slice(0, high >= 0xd800 && high <= 0xdbff ? MAX_INPUT - 1 : MAX_INPUT);
    }

    function prepare(raw) {
      return capped(raw).replace(/^\ufeff/, '').replace(/\u00a0/g, ' ').replace(/：/g, ':')
        .replace(/\r\n?/g, '\n').trim();
    }

    const RULE_LINE = /^[-=_*~.]{3,}$/;
    function splitLines(text) {
      const out = [];
      for (const piece of text.split('\n')) {
        const line = piece.trim();
        if (line && !RULE_LINE.test(line)) out.push(line);
      }
      return out;
    }

    // ---- per-parse memory

    // A parse asks the same questions of each line several times over (is it a login, a server, a
    // label line…); during a parse each answer is kept by line text, so a paste of thousands of
    // short lines stays well inside a keystroke. Outside a parse nothing is kept.
    const stores = [];
    let remembering = false;
    function remember(fn) {
      const store = new Map();
      stores.push(store);
      return (text) => {
        if (!remembering || typeof text !== 'string') return fn(text);
        if (store.has(text)) return store.get(text);
        const answer = fn(text);
        store.set(text, answer);
        return answer;
      };
    }
    function forgetAll() {
      remembering = false;
      for (const store of stores) store.clear();
    }

    // ---- addresses

    const isDigit = (c) => c >= 48 && c <= 57;
    // A word character as the script engine's \b sees it: ASCII letters, digits and "_".
    const isWordCode = (c) => isDigit(c) || (c >= 65 && c <= 90) || (c >= 97 && c <= 122) || c === 95;

    // Reads an IPv4 address with an optional port at `at`: four groups of 1 to 3 digits joined by
    // dots, then ":" and digits. → {ip, port, valid, end} or null when the text there is not
    // address-shaped. An octet above 255 or a port outside 1..65535 gives valid false: the shape is
    // an address the trader meant, but one nobody can connect to.
    function readAddress(text, at) {
      let i = at;
      let valid = true;
      for (let group = 0; group < 4; group += 1) {
        if (group > 0) {
          if (text.charCodeAt(i) !== 46) return null;   // "."
          i += 1;
        }
        const start = i;
        let octet = 0;
        while (i < text.length && isDigit(text.charCodeAt(i)) && i - start < 4) { octet = octet * 10 + text.charCodeAt(i) - 48; i += 1; }
        const len = i - start;
        if (len < 1 || len > 3) return null;
        if (octet > 255) valid = false;
      }
      if (i < text.length && isWordCode(text.charCodeAt(i))) return null;   // not standing as a word
      const ip = text.slice(at, i);
      let port = DEFAULT_PORT;
      if (text.charCodeAt(i) === 58 && isDigit(text.charCodeAt(i + 1))) {  // ":" and digits
        const start = i + 1;
        let j = start;
        port = 0;
        while (j < text.length && isDigit(text.charCodeAt(j))) { if (j - start < 6) port = port * 10 + text.charCodeAt(j) - 48; j += 1; }
        if (j < text.length && isWordCode(text.charCodeAt(j))) return { ip, port, valid: false, end: j };
        const digits = j - start;
        if (digits < 2 || digits > 5 || port < 1 || port > 65535) valid = false;
        i = j;
      }
      return { ip, port, valid, end: i };
    }

    // The whole text as one address (trimmed), or null.
    const wholeAddress = remember((text) => {
      const s = String(text ?? '').trim();
      if (!isDigit(s.charCodeAt(0))) return null;
      const found = readAddress(s, 0);
      return found && found.end === s.length ? found : null;
    });

    // Every IPv4 address of the text as "ip:port" (443 when none is given), in order, without
    // repeats. Addresses with an impossible octet or port are dropped. One forward scan.
    function extractOnlineAccess(raw) {
      const text = capped(raw);
      const out = [];
      const seen = new Set();
      let i = 0;
      while (i < text.length) {
        const c = text.charCodeAt(i);
        if (!isWordCode(c)) { i += 1; continue; }
        const startsWord = i === 0 || !isWordCode(text.charCodeAt(i - 1));
        const found = startsWord && isDigit(c) ? readAddress(text, i) : null;
        if (found) {
          const entry = `${found.ip}:${found.port}`;
          if (found.valid && !seen.has(entry)) { seen.add(entry); out.push(entry); }
          i = Math.max(found.end, i + 1);
          continue;
        }
        // No address starts inside a word: skip to its end.
        while (i < text.length && isWordCode(text.charCodeAt(i))) i += 1;
      }
      return out;
    }

    // ---- recognisers (each trims its input first)

    const PLATFORM_WORDS = ['information', 'platform', 'terminal', 'account', 'login', 'info',
      '账户', '账号', '登录', '信息', '终端', '平台'];
    const PLATFORM_EXACT = /^(?:mt\s*([45])|meta\s?trader\s?([45])|(?:平台|终端)\s*([45])|\W?([45])\W?)$/i;
    const PLATFORM_HEAD = /^(?:mt\s*([45])|meta\s?trader\s?([45]))/i;

    // "MT4" or "MT5" when the text is a platform token, else ''.
    const platformToken = remember((raw) => {
      const s = String(raw ?? '').trim();
      if (!s || s.length > 200) return '';
      const exact = PLATFORM_EXACT.exec(s);
      if (exact) return 'MT' + (exact[1] || exact[2] || exact[3] || exact[4]);
      const head = PLATFORM_HEAD.exec(s);
      if (!head) return '';
      // The rest must be only words of the vocabulary (blanks between them optional).
      const rest = s.slice(head[0].length).toLowerCase();
      let i = 0;
      while (i < rest.length) {
        if (/\s/.test(rest[i])) { i += 1; continue; }
        const word = PLATFORM_WORDS.find((w) => rest.startsWith(w, i));
        if (!word) return '';
        i += word.length;
      }
      return 'MT' + (head[1] || head[2]);
    });

    function stripHash(s) { return s.charAt(0) === '#' ? s.slice(1) : s; }

    const LOGIN_SHAPE = /^(?:\d{4,16}|(?:demo|real|live)\d{4,14})$/i;
    const isLoginLike = remember((raw) => {
      const s = stripHash(String(raw ?? '').trim());
      return s.length >= 4 && s.length <= 20 && LOGIN_SHAPE.test(s);
    });

    const SERVER_ASCII = /^[A-Za-z][A-Za-z0-9_.\-/]{2,79}$/;
    const SERVER_WIDE = /^[\p{L}\p{N}][\p{L}\p{N}_.\-/ ]{2,79}$/u;
    const HAS_LETTER = /\p{L}/u;
    const WEB_SCHEME = /^https?:\/\//i;
    const isServerLike = remember((raw) => {
      const s = String(raw ?? '').trim();
      if (s.length < 3 || s.length > 80) return false;
      if (platformToken(s) || isLoginLike(s) || wholeAddress(s) || WEB_SCHEME.test(s)) return false;
      return SERVER_ASCII.test(s) || (SERVER_WIDE.test(s) && HAS_LETTER.test(s));
    });

    const PLACEHOLDER_WORDS = /已保存|可留空|leave\s*blank|saved\s*cred|your[ -]?password/i;
    const PLACEHOLDER_FILL = /^(?:\*+|•+|x+)$/i;
    const isPlaceholderPassword = remember((raw) => {
      const s = String(raw ?? '').trim();
      return !s || PLACEHOLDER_WORDS.test(s) || PLACEHOLDER_FILL.test(s);
    });

    // ---- label lines

    // Vocabulary per kind; a blank inside a label stands for any white space, or none.
    const LOGIN_CN = ['登录名', '登录账号', '登录号', '登录 id', '登录', '账号', '账户', '帐号', '交易账号',
      '交易账户', '用户名', '用户 id', '客户号', '客户账号'];
    const LABELS = {
      platform: ['platform', '终端', '平台', '交易平台', '终端类型'],
      server: ['server', 'server name', 'srv', '服务器', '服务器名', '服务器名称', '交易服务器', '平台服务器',
        'broker', 'broker server', 'company', '公司'],
      login: ['login', 'login id', 'user', 'user id', 'userid', 'account', 'account number', 'account no',
        'account num', 'account #', 'acc', ...LOGIN_CN],
      password: ['password', 'passwd', 'pass', 'pwd', 'master password', '交易密码', '主密码', '密码', '口令'],
      host: ['host', 'ip', 'address', 'addr', '接入', '接入点', '接入地址', '服务器 ip', 'server ip', 'endpoint'],
      investor: ['investor', 'investor password', '只读密码', '投资人密码', '观察者密码'],
    };
    const labelKey = (text) => text.toLowerCase().replace(/\s+/g, '');
    const escapeText = (s) => s.replace(/[.*+?^${}()|[\]\\#]/g, '\\$&');
    // An English label must end where its word ends ("pass" is not the start of "passport").
    function labelPattern(label) {
      const body = label.split(' ').map(escapeText).join('\\s*');
      return /[a-z0-9]$/i.test(label) ? `${body}(?![a-z0-9_])` : body;
    }

    const KIND_OF = new Map();
    const alternatives = [];
    for (const [kind, labels] of Object.entries(LABELS)) {
      for (const label of labels) {
        KIND_OF.set(labelKey(label), kind);
        const pattern = labelPattern(label);
        // The Chinese login labels may follow the platform ("MT5账号").
        alternatives.push({ label, pattern: kind === 'login' && LOGIN_CN.includes(label) ? `(?:mt\\s*[45]\\s*)?${pattern}` : pattern });
      }
    }
    // Longest label first, so a line is read by its most specific label ("server ip" before
    // "server", "平台服务器" before "平台") and one line gives exactly one kind.
    alternatives.sort((a, b) => b.label.length - a.label.length);
    const LABEL_HEAD = new RegExp(`(?:${alternatives.map((a) => a.pattern).join('|')})`, 'iy');

    // {kind, value} for a line that begins with a label (value raw, after an optional note in
    // parentheses and an optional colon), else null.
    const readLabelLine = remember((line) => {
      LABEL_HEAD.lastIndex = 0;
      const m = LABEL_HEAD.exec(line);
      if (!m) return null;
      const kind = KIND_OF.get(labelKey(m[0].replace(/^mt\s*[45]/i, '')));
      if (!kind) return null;
      let i = m[0].length;
      const skipBlanks = () => { while (i < line.length && /\s/.test(line[i])) i += 1; };
      skipBlanks();
      if (kind !== 'investor' && (line[i] === '(' || line[i] === '（')) {
        const close = line.slice(i + 1).search(/[)）]/);
        if (close >= 0) { i += close + 2; skipBlanks(); }
      }
      if (line[i] === ':') { i += 1; skipBlanks(); }
      return { kind, value: line.slice(i) };
    });

    const NOTE_HEAD = /^[(（][^)）]*[)）]\s*:?\s*/;
    const NEXT_LABEL = new RegExp(`\\s(?:${['server name', 'server', 'login id', 'login', 'user id', 'user',
      'account', 'password', 'passwd', 'pass', 'pwd', 'platform', 'host', 'ip', '服务器名称', '服务器名', '服务器',
      '账号', '账户', '帐号', '登录账号', '登录名', '登录号', '登录id', '登录', '密码', '平台', '终端', '接入']
      .map(labelPattern).join('|')})\\s*:`, 'i');
    const QUOTES = '"\'`';

    // A label's value without its leading note, without a following label and what comes after it
    // ("X Login: 1" -> "X"), and without surrounding quotes.
    function stripLabelNoise(raw) {
      let s = String(raw ?? '').trim().replace(NOTE_HEAD, '');
      const cut = s.search(NEXT_LABEL);
      if (cut >= 0) s = s.slice(0, cut);
      s = s.trim();
      if (s.length >= 2 && QUOTES.includes(s[0]) && s[s.length - 1] === s[0]) s = s.slice(1, -1).trim();
      return s;
    }

    // ---- records

    // A record holds raw texts: platform, server, login, password, host, investorPassword.
    const has = (v) => typeof v === 'string' && v.trim() !== '';
    function score(r) {
      if (!r) return -1;
      return (has(r.platform) ? 1 : 0) + (has(r.server) ? 3 : 0) + (has(r.login) ? 3 : 0)
        + (has(r.password) ? 3 : 0) + (has(r.host) || r.hasAccess ? 1 : 0);
    }
    const complete = (r) => has(r.server) && has(r.login) && has(r.password);

    function resolvePlatform(r, text) {
      const named = platformToken(r.platform) || (has(r.platform) ? r.platform.trim() : '')
        || (/\b(?:mt ?4|meta ?trader ?4)\b/i.test(text) ? 'MT4' : '')
        || (/\b(?:mt ?5|meta ?trader ?5)\b/i.test(text) ? 'MT5' : '');
      return named === 'MT4' ? 'MT4' : 'MT5';
    }

    function finish(r, text, mode, confidence, access = extractOnlineAccess(text)) {
      const { normalizeServerName, inferBrokerName } = ZOLT.mtRows;
      const platform = resolvePlatform(r, text);
      const server = normalizeServerName(has(r.server) ? r.server : '');
      const login = stripHash(has(r.login) ? r.login.trim() : '').trim();
      const password = typeof r.password === 'string' && !isPlaceholderPassword(r.password) ? r.password : '';
      const out = {
        platform, server, login, password,
        accountId: `${platform}:${server}:${login}`,
        timeoutMs: TIMEOUT_MS,
        serverGroup: server,
        broker: inferBrokerName(server),
        hasCred: !password && !!login && !!server,
        parseMeta: { mode, confidence },
      };
      const hostText = has(r.host) ? r.host.replace(/\s+/g, '') : '';
      if (hostText) {
        const address = wholeAddress(hostText);
        if (!address) out.host = hostText;
        else if (address.valid) { out.host = address.ip; out.port = address.port; }
      }
      if (access.length) out.onlineAccess = access.slice();
      if (has(r.investorPassword) && !isPlaceholderPassword(r.investorPassword)) out.investorPassword = r.investorPassword.trim();
      return out;
    }

    // ---- strategies: each gives a record or null

    const JSON_KEYS = {
      platform: ['platform', 'Platform', '终端', '平台'],
      server: ['server', 'Server', 'serverName', '服务器'],
      login: ['login', 'Login', 'account', 'user', '账号', '账户'],
      password: ['password', 'Password', 'pwd', 'pass', '密码'],
      host: ['host', 'ip', 'Host', 'IP'],
    };
    function fromJson(text) {
      if (text[0] !== '{' || text[text.length - 1] !== '}') return null;
      const obj = JSON.parse(text);
      if (!obj || typeof obj !== 'object' || Array.isArray(obj)) return null;
      const r = {};
      for (const [field, keys] of Object.entries(JSON_KEYS)) {
        for (const key of keys) {
          const v = obj[key];
          if ((typeof v === 'string' || typeof v === 'number') && String(v).trim()) { r[field] = String(v).trim(); break; }
        }
      }
      return r;
    }

    const URI = /^(mt4|mt5|metatrader4|metatrader5):\/\/([^/\s]+)\/([^/\s]+)\/(\S+)$/i;
    function fromUri(text) {
      const m = URI.exec(text);
      if (!m) return null;
      let password;
      try { password = decodeURIComponent(m[4]); } catch (e) { return null; }
      return { platform: /^(mt4|metatrader4)$/i.test(m[1]) ? 'MT4' : 'MT5', server: m[2], login: m[3], password };
    }

    function splitParts(candidate) {
      let parts;
      if (candidate.includes('\t')) parts = candidate.split(/\t+/);
      else if (candidate.includes('|')) parts = candidate.split('|');
      else if (candidate.includes(';')) parts = candidate.split(';');
      else if (candidate.includes(',')) parts = candidate.split(',');
      else parts = candidate.split(/\s{2,}/);
      return parts.map((p) => p.trim()).filter(Boolean);
    }

    function takeFirst(parts, test) {
      const i = parts.findIndex(test);
      return i < 0 ? '' : parts.splice(i, 1)[0];
    }

    function fromDelimited(text, lines) {
      const candidates = [];
      if (!text.includes('\n')) candidates.push(text);
      if (/[,;|\t]/.test(text) && lines.length <= 2) {
        const joined = text.replace(/\n/g, ' ');
        if (!candidates.includes(joined)) candidates.push(joined);
      }
      for (const candidate of candidates) {
        const parts = splitParts(candidate);
        if (parts.length < 3 || parts.length > 6) continue;
        const r = {};
        const platform = platformToken(parts[0]);
        if (platform) { r.platform = platform; parts.shift(); }
        const host = takeFirst(parts, (p) => wholeAddress(p));
        if (host) r.host = host;
        r.login = takeFirst(parts, isLoginLike);
        r.server = takeFirst(parts, isServerLike);
        if (!r.server || !r.login) continue;
        const pw = parts.find((p) => isPasswordLike(p, r));
        r.password = pw !== undefined ? pw : (parts[0] ?? '');
        return r;
      }
      return null;
    }

    // What makes a text a password candidate whatever else was found.
    const passwordShape = remember((s) => {
      if (s.length < 3 || s.length > 64 || isPlaceholderPassword(s) || platformToken(s) || wholeAddress(s)) return false;
      const label = readLabelLine(s);
      return !(label && (label.kind === 'server' || label.kind === 'login' || label.kind === 'password'));
    });
    function isPasswordLike(raw, known) {
      const s = String(raw ?? '').trim();
      if (!passwordShape(s)) return false;
      return !((known.server && s === known.server.trim()) || (known.login && s === known.login.trim()));
    }

    const JOINED = {
      server: /(?:server\s*name|server|服务器名称|服务器名|服务器)\s*:\s*([^\s,;|]+)/i,
      login: /(?:login\s*id|login|account|登录账号|登录名|登录号|登录|账号|账户)\s*:\s*#?(\w+)/i,
      password: /(?:password|pwd|密码)\s*:\s*([^\s,;|]+)/i,
      platform: /(?:platform|平台|终端)\s*:\s*(mt\s*[45]|meta\s?trader\s?[45]|[45](?![0-9a-z_]))/i,
    };
    const NEXT_LINE_BLOCKERS = new Set(['platform', 'server', 'login', 'password', 'host']);
    const FIELD_OF = { platform: 'platform', server: 'server', login: 'login', password: 'password', host: 'host', investor: 'investorPassword' };

    function fromLabelled(lines) {
      const labels = lines.map(readLabelLine);
      const r = {};
      for (let i = 0; i < lines.length; i += 1) {
        const label = labels[i];
        if (!label) continue;
        let value = stripLabelNoise(label.value);
        const next = lines[i + 1];
        if (!value && next !== undefined && !next.includes(':')
          && !(labels[i + 1] && NEXT_LINE_BLOCKERS.has(labels[i + 1].kind))) value = stripLabelNoise(next);
        if (value) r[FIELD_OF[label.kind]] = value;
      }
      if (!has(r.server) || !has(r.login) || !has(r.password)) {
        const joined = lines.join(' ');
        for (const field of ['server', 'login', 'password', 'platform']) {
          if (has(r[field])) continue;
          const m = JOINED[field].exec(joined);
          if (m) r[field] = m[1];
        }
      }
      const found = ['server', 'login', 'password'].filter((f) => has(r[f])).length;
      if (!found) return null;
      return { record: r, confidence: Math.min(0.98, Math.round((0.3 * found + 0.05) * 100) / 100) };
    }

    const GREETING = /^(?:dear|hi|hello|请|您好|感谢|thank)/i;
    const PLATFORM_MENTION = /\b(?:mt ?[45]|metatrader ?[45])\b/i;
    function fromPositional(allLines) {
      let lines = allLines.filter((l) => !(GREETING.test(l) && l.length > 24) && !(l.includes(':') && l.length > 40));
      if (lines.length < 3) return null;
      const r = {};
      const tokenAt = lines.findIndex((l) => platformToken(l));
      if (tokenAt >= 0) { r.platform = platformToken(lines[tokenAt]); lines.splice(tokenAt, 1); }
      if (!r.platform) {
        const at = lines.findIndex((l) => PLATFORM_MENTION.test(l) && !isServerLike(l) && !isLoginLike(l));
        if (at >= 0) {
          const m = PLATFORM_MENTION.exec(lines[at]);
          r.platform = /4$/.test(m[0]) ? 'MT4' : 'MT5';
          const rest = (lines[at].slice(0, m.index) + ' ' + lines[at].slice(m.index + m[0].length)).trim();
          if (rest) lines[at] = rest; else lines.splice(at, 1);
        }
      }
      const host = lines.find((l) => wholeAddress(l));
      if (host) { r.host = host; lines = lines.filter((l) => !wholeAddress(l)); }
      const loginAt = lines.findIndex(isLoginLike);
      if (loginAt >= 0) r.login = lines[loginAt];
      const serverAt = lines.findIndex((l, i) => i !== loginAt && isServerLike(l));
      if (serverAt >= 0) r.server = lines[serverAt];
      const others = lines.filter((l, i) => i !== loginAt && i !== serverAt);
      const pw = others.findLast((l) => isPasswordLike(l, r));
      if (pw !== undefined) r.password = pw;
      if ((!r.server || !r.login || !r.password) && lines.length >= 3) {
        const [a, b, c] = lines;
        if (!r.login && isLoginLike(a) && isServerLike(b)) {
          r.login = a; r.server = r.server || b; r.password = r.password || c;
        } else if (!r.server && isServerLike(a) && isLoginLike(b)) {
          r.server = a; r.login = r.login || b; r.password = r.password || c;
        } else if (lines.length === 3 && isServerLike(a) && isLoginLike(b)) {
          r.server = r.server || a; r.login = r.login || b; r.password = r.password || c;
        }
      }
      if (r.server && r.login && !r.password) {
        const rest = lines.filter((l) => l !== r.server && l !== r.login);
        if (rest.length) r.password = rest[rest.length - 1];
      }
      if (!r.server && !r.login) return null;
      const confidence = 0.4 + (r.server ? 0.2 : 0) + (r.login ? 0.2 : 0) + (r.password ? 0.15 : 0) + (r.platform ? 0.05 : 0);
      return { record: r, confidence: Math.min(0.92, Math.round(confidence * 100) / 100) };
    }

    // ---- the parser

    const attempt = (fn) => { try { return fn(); } catch (e) { return null; } };

    function parseMtLoginPaste(raw) {
      let text = '';
      remembering = true;
      try {
        text = prepare(raw);
        if (!text) return finish({}, '', 'empty', 0);
        const lines = splitLines(text);
        const access = extractOnlineAccess(text);
        const hasAccess = access.length > 0;
        // The positional pass also fills gaps later; over the same lines it gives the same answer.
        let positionalRun = null;
        const positional = () => (positionalRun = positionalRun || { got: attempt(() => fromPositional(lines)) }).got;
        const strategies = [
          ['json', () => { const r = fromJson(text); return r && { record: r, confidence: 0.95 }; }],
          ['uri', () => { const r = fromUri(text); return r && { record: r, confidence: 0.9 }; }],
          ['delimited', () => { const r = fromDelimited(text, lines); return r && { record: r, confidence: 0.88 }; }],
          ['labeled', () => fromLabelled(lines)],
          ['positional', () => positional()],
        ];
        let best = null;
        for (const [mode, run] of strategies) {
          const got = attempt(run);
          if (!got || !got.record) continue;
          const candidate = { record: { ...got.record, hasAccess }, mode, confidence: got.confidence };
          if (score(candidate.record) > score(best && best.record)) best = candidate;
          if (complete(candidate.record) && candidate.confidence >= 0.85) { best = candidate; break; }
        }
        if (!best) return finish({}, text, 'fallback', 0, access);
        // A placeholder password counts as given here: the vault holds it, nothing is missing. The
        // positional pass has nothing to add to its own result.
        if (!complete(best.record) && best.mode !== 'positional') {
          const extra = positional();
          if (extra) {
            const r = { ...best.record };
            for (const field of ['server', 'login', 'password', 'host']) if (!has(r[field]) && has(extra.record[field])) r[field] = extra.record[field];
            if (resolvePlatform(best.record, text) === 'MT5' && resolvePlatform(extra.record, text) === 'MT4') r.platform = 'MT4';
            return finish(r, text, `${best.mode || 'mixed'}+positional`, Math.max(best.confidence, extra.confidence), access);
          }
        }
        return finish(best.record, text, best.mode, best.confidence, access);
      } catch (e) {
        return attempt(() => finish({}, text, 'fallback', 0)) || finish({}, '', 'fallback', 0);
      } finally {
        forgetAll();
      }
    }

    return Object.freeze({
      parseMtLoginPaste, extractOnlineAccess,
      // Exported for tests and the benchmark.
      MAX_INPUT, platformToken, isLoginLike, isServerLike, isPlaceholderPassword, stripLabelNoise,
    });
  });
})(typeof self !== 'undefined' ? self : globalThis);
