// ui/js/assist/chart-ai-logic.js: the chart assistant's decisions over plain data: model configuration,
// the chart context sent with a question, the prompts, reading and checking the model's setups,
// error wording and card figures. No DOM, storage or native calls here; ZOLT.chartAi does those.
(function (root) {
  'use strict';
  root.ZOLT.define('chartAiLogic', [], () => {
    const DEFAULT_TEMPERATURE = 0.4;
    const MAX_TURNS = 8;
    const TURNS_SENT = 6;
    const MAX_BARS = 120;
    const MAX_POSITIONS = 6;
    const MAX_SETUPS = 3;
    const SETUPS_READ = 6;
    const WHY_CHARS = 16;
    const RAW_CHARS = 400;
    const TIME_SLACK_S = 120;

    const text = (v) => (v === null || v === undefined ? '' : String(v));
    const trim = (v) => text(v).trim();
    const num = (v) => (v === null || v === undefined || v === '' ? NaN : Number(v));
    const positive = (v) => { const n = num(v); return Number.isFinite(n) && n > 0 ? n : NaN; };
    const chars = (s, n) => Array.from(text(s)).slice(0, n).join('');
    const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

    function cleanDigits(d) {
      const n = num(d);
      return Number.isFinite(n) && n >= 0 ? Math.min(8, Math.floor(n)) : 2;
    }
    const roundTo = (v, digits) => Number(Number(v).toFixed(cleanDigits(digits)));
    // a price with `digits` decimals ("—" for no price).
    function priceText(v, digits) {
      const n = num(v);
      return Number.isFinite(n) ? n.toFixed(cleanDigits(digits)) : '—';
    }

    // ---- presets and logos

    // path is joined to the preset's base address (a setting named by the key); null: no default
    // address. The key also names the preset's logo.
    const PRESETS = Object.freeze([
      ['GPT', 'gpt-4o-mini', '/v1', 'gpt'],
      ['Claude', 'claude-3-5-sonnet-latest', null, 'claude'],
      ['Gemini', 'gemini-2.0-flash', '/v1beta/openai', 'gemini'],
      ['Grok', 'grok-2-latest', '/v1', 'grok'],
      ['Perplexity', 'sonar', '', 'perplexity'],
      ['Llama', 'llama-3.3-70b-versatile', '/openai/v1', 'llama'],
      ['Kimi', 'kimi-k3', '/v1', 'kimi'],
      ['DeepSeek', 'deepseek-chat', '/v1', 'deepseek'],
      ['通义千问', 'qwen-plus', '/compatible-mode/v1', 'qwen'],
      ['MiniMax', 'MiniMax-Text-01', '/v1', 'minimax'],
      ['智谱 GLM', 'glm-4-flash', '/api/paas/v4', 'glm'],
      ['混元', 'hunyuan-lite', '/v1', 'hunyuan'],
    ].map(([name, model, path, key]) => Object.freeze({ name, model, path, key, logo: key })));

    const LOGO_DIR = 'assets/ai-logos/';
    // Words that tie a free name to a logo, looked for in this order.
    const LOGO_WORDS = Object.freeze([
      ['claude', ['claude', 'anthropic']], ['gpt', ['gpt', 'openai', 'chatgpt']], ['gemini', ['gemini']],
      ['grok', ['grok', 'xai']], ['perplexity', ['perplexity', 'sonar']], ['llama', ['llama', 'groq']],
      ['kimi', ['kimi', 'moonshot']], ['deepseek', ['deepseek']], ['qwen', ['qwen', '通义', '千问']],
      ['minimax', ['minimax']], ['glm', ['glm', '智谱', 'zhipu']], ['hunyuan', ['hunyuan', '混元']],
    ]);

    function presetOf(name, presets = PRESETS) {
      const key = trim(name).toLowerCase();
      if (!key) return null;
      return (presets || []).find((p) => p.name.toLowerCase() === key) || null;
    }

    // logo file of a model name: its preset's, the preset it contains, one matched by words, else GPT's.
    function logoFor(name) {
      const lower = trim(name).toLowerCase();
      const own = presetOf(lower) || PRESETS.find((p) => lower.includes(p.name.toLowerCase()));
      if (own) return LOGO_DIR + own.logo + '.svg';
      const hit = LOGO_WORDS.find(([, words]) => words.some((w) => lower.includes(w)));
      return LOGO_DIR + (hit ? hit[0] : 'gpt') + '.svg';
    }

    // the name before " · " (a list entry's brand), else the whole name.
    function brandOf(name) {
      const s = trim(name);
      const at = s.indexOf(' · ');
      return at > 0 ? s.slice(0, at).trim() : s;
    }

    // The `bases` of modelConfig from the native answer of the preset hosts ({key: host}): preset
    // name -> host, for the presets that have one.
    function presetBases(hosts, presets = PRESETS) {
      const out = {};
      if (!isObject(hosts)) return out;
      for (const p of presets || []) {
        const host = p && p.path !== null ? trim(hosts[p.key]) : '';
        if (host) out[p.name] = host;
      }
      return out;
    }

    // The preset's address: its base (a setting) and path; empty without a base or a path.
    function presetAddress(preset, base) {
      const b = trim(base).replace(/\/+$/, '');
      if (!preset || preset.path === null || !b) return '';
      return b + preset.path;
    }

    // ---- model configuration

    // Secret names carry the model name: 1 to 80 characters, no control characters.
    function validModelName(name) {
      const s = text(name);
      const n = Array.from(s).length;
      return n >= 1 && n <= 80 && !/[\u0000-\u001f\u007f]/.test(s);
    }
    function keyNameFor(name, fromList) {
      if (!validModelName(name)) return null;
      return (fromList ? 'ai.relay.' : 'ai.key.') + name;
    }

    // temperature as stored: clamped to 0..2; empty, 0 or not a number -> 0.4.
    function clampTemperature(v) {
      const n = num(v);
      if (!Number.isFinite(n) || n === 0) return DEFAULT_TEMPERATURE;
      return Math.round(Math.min(2, Math.max(0, n)) * 100) / 100;
    }
    const isKimiK = (model) => /^kimi-k/i.test(trim(model));
    // Kimi model names the service no longer serves.
    const RETIRED_KIMI = /^(moonshot-v1.*|kimi-latest|kimi-thinking-preview|kimi-k2([-.].*)?)$/i;

    function kimiRetired(old, now) {
      return Object.freeze({ old, new: now, note: `${old} 已停用，已改成 ${now}。再发一次即可。` });
    }

    // opts: {list, saved, presets, bases, relayKey}; bases maps a preset name to its base address
    // setting; relayKey false says the list entry's sealed key is missing, so the entry does not win.
    // Returns {name, baseUrl, model, keyName, temperature, source, changed, save}; `save` is the
    // configuration to store back when a rule changed it (null otherwise). Never a key.
    function modelConfig(name, opts = {}) {
      const list = Array.isArray(opts.list) ? opts.list : [];
      const saved = isObject(opts.saved) ? opts.saved : {};
      const bases = isObject(opts.bases) ? opts.bases : {};
      const entry = opts.relayKey === false ? null : list.find((e) => e && e.name === name && trim(e.baseUrl) && trim(e.model));
      if (entry) {
        const model = trim(entry.model);
        const t = num(entry.temperature);
        const temperature = isKimiK(model) ? 1 : (Number.isFinite(t) ? Math.min(2, Math.max(0, t)) : DEFAULT_TEMPERATURE);
        return Object.freeze({ name, baseUrl: trim(entry.baseUrl), model, keyName: keyNameFor(name, true),
          temperature, source: 'list', changed: null, save: null });
      }
      const mine = isObject(saved[name]) ? saved[name] : null;
      const preset = presetOf(name, opts.presets || PRESETS);
      const baseUrl = trim(mine && mine.baseUrl) || presetAddress(preset, bases[preset ? preset.name : name]);
      let model = trim(mine && mine.model) || (preset ? preset.model : '');
      const t = num(mine && mine.temperature);
      let temperature = Number.isFinite(t) ? Math.min(2, Math.max(0, t)) : DEFAULT_TEMPERATURE;
      let changed = null;
      if (preset && preset.name === 'Kimi' && RETIRED_KIMI.test(model)) {
        changed = kimiRetired(model, preset.model);
        model = preset.model;
      }
      if (isKimiK(model)) temperature = 1;
      const differs = mine && (changed || num(mine.temperature) !== temperature);
      return Object.freeze({
        name, baseUrl, model, keyName: keyNameFor(name, false), temperature,
        source: mine ? 'saved' : (preset ? 'preset' : 'none'), changed,
        save: differs ? Object.freeze({ baseUrl: trim(mine.baseUrl), model, temperature }) : null,
      });
    }

    // a configuration can be sent: address, model and a stored key (keyPresent from secret_has).
    const isReady = (cfg, keyPresent) => !!(cfg && trim(cfg.baseUrl) && trim(cfg.model) && cfg.keyName && keyPresent);

    // what the configuration form stores: {baseUrl, model, temperature}; the key goes to the store.
    function normalizeSavedForm(fields = {}) {
      const model = trim(fields.model);
      return Object.freeze({
        baseUrl: trim(fields.baseUrl), model,
        temperature: isKimiK(model) ? 1 : clampTemperature(fields.temperature),
      });
    }

    // Stored objects from before the sealed store held keys: the keys come out as secrets to put,
    // the rest stays. The caller puts the secrets first, then writes `cfg` back.
    // raw: object name -> {baseUrl, model, apiKey, temperature} or a list [{name, ..., apiKey}].
    function migrateStored(raw) {
      let value = raw;
      if (typeof value === 'string') {
        try { value = JSON.parse(value); } catch (e) { return { cfg: null, secrets: [], changed: false }; }
      }
      const secrets = [];
      let changed = false;
      const strip = (item, secretName) => {
        if (!isObject(item)) return item;
        const out = {};
        for (const [k, v] of Object.entries(item)) {
          if (k === 'apiKey' || k === 'api_key' || k === 'key') {
            changed = true;
            const key = trim(v);
            if (key && secretName) secrets.push({ name: secretName, value: key });
          } else out[k] = v;
        }
        return out;
      };
      if (Array.isArray(value)) {
        const cfg = value.map((e) => strip(e, isObject(e) ? keyNameFor(e.name, true) : null));
        return { cfg, secrets, changed };
      }
      if (isObject(value)) {
        const cfg = {};
        for (const [name, item] of Object.entries(value)) cfg[name] = strip(item, keyNameFor(name, false));
        return { cfg, secrets, changed };
      }
      return { cfg: value ?? null, secrets, changed };
    }

    // a model list as stored: entries with name, address and model, without keys, first of a name wins.
    function cleanList(list) {
      const out = [];
      const seen = new Set();
      for (const e of Array.isArray(list) ? list : []) {
        if (!isObject(e)) continue;
        const name = trim(e.name), baseUrl = trim(e.baseUrl), model = trim(e.model);
        if (!name || !baseUrl || !model || !validModelName(name) || seen.has(name)) continue;
        seen.add(name);
        const t = num(e.temperature);
        out.push({ name, baseUrl, model, temperature: Number.isFinite(t) ? t : DEFAULT_TEMPERATURE });
      }
      return out;
    }

    const BOARD_ORDER = ['claude', 'gpt', 'grok', 'gemini', 'deepseek', 'kimi', 'minimax', '智谱'];
    const ABROAD = 4;
    const rankOf = (name) => {
      const lower = trim(name).toLowerCase();
      const i = BOARD_ORDER.findIndex((w) => lower.includes(w));
      return i < 0 ? BOARD_ORDER.length : i;
    };

    // [{group: 'abroad' | 'home' | 'rest', items}] in the board's order; empty groups are left out.
    function groupModels(list) {
      const ranked = (Array.isArray(list) ? list : []).filter(isObject)
        .map((item, i) => ({ item, i, rank: rankOf(item.name) }))
        .sort((a, b) => a.rank - b.rank || a.i - b.i);
      const groups = [['abroad', (r) => r < ABROAD], ['home', (r) => r >= ABROAD && r < BOARD_ORDER.length], ['rest', (r) => r === BOARD_ORDER.length]];
      return groups
        .map(([group, holds]) => ({ group, items: ranked.filter((x) => holds(x.rank)).map((x) => x.item) }))
        .filter((g) => g.items.length);
    }

    // {name, store}: the stored selection when it is in the list, else the first entry, to be stored.
    function pickSelected(list, stored) {
      const names = (Array.isArray(list) ? list : []).filter(isObject).map((e) => e.name);
      if (!names.length) return null;
      if (stored && names.includes(stored)) return { name: stored, store: false };
      return { name: names[0], store: true };
    }

    // ---- the context packet

    function barOf(row) {
      const r = Array.isArray(row) ? { time: row[0], open: row[1], high: row[2], low: row[3], close: row[4] } : row;
      if (!isObject(r)) return null;
      const vals = [r.time, r.open, r.high, r.low, r.close].map(num);
      return vals.every(Number.isFinite) ? vals : null;
    }

    function positionSide(row) {
      const v = row.side ?? row.type;
      if (v === 0 || v === '0') return 'buy';
      if (v === 1 || v === '1') return 'sell';
      const s = text(v).toLowerCase();
      if (s.includes('sell') || s.includes('short')) return 'sell';
      if (s.includes('buy') || s.includes('long')) return 'buy';
      return null;
    }

    // Only the five position fields are ever copied: whatever else a row holds (account, ticket,
    // comment...) never reaches the model.
    function positionOf(row, digits) {
      const side = positionSide(row);
      const price = positive(row.openPrice ?? row.price ?? row.priceOpen ?? row.price_open ?? row.open_price);
      const volume = positive(row.volume ?? row.lots ?? row.lot);
      if (!side || !Number.isFinite(price)) return null;
      const level = (v) => { const n = positive(v); return Number.isFinite(n) ? roundTo(n, digits) : 0; };
      return { side, price: roundTo(price, digits), sl: level(row.sl ?? row.stopLoss ?? row.stop_loss),
        tp: level(row.tp ?? row.takeProfit ?? row.take_profit), volume: Number.isFinite(volume) ? volume : 0 };
    }

    // {symbol, tf, digits, candles: [[time, open, high, low, close]], hi, lo, positions}
    function buildContext({ symbol, tf, digits, candles, positions } = {}) {
      const d = cleanDigits(digits);
      const rows = (Array.isArray(candles) ? candles : []).map(barOf).filter(Boolean).slice(-MAX_BARS)
        .map(([t, o, h, l, c]) => [t, roundTo(o, d), roundTo(h, d), roundTo(l, d), roundTo(c, d)]);
      const hi = rows.length ? Math.max(...rows.map((r) => r[2])) : null;
      const lo = rows.length ? Math.min(...rows.map((r) => r[3])) : null;
      const sym = trim(symbol).toUpperCase();
      const ofSymbol = (p) => !sym || p.symbol === undefined || trim(p.symbol).toUpperCase() === sym;
      const held = (Array.isArray(positions) ? positions : []).filter((p) => isObject(p) && ofSymbol(p))
        .map((p) => positionOf(p, d)).filter(Boolean).slice(0, MAX_POSITIONS);
      return { symbol: trim(symbol), tf: trim(tf), digits: d, candles: rows, hi, lo, positions: held };
    }

    // ---- prompts

    const SYSTEM_TEXT = [
      '你是图表分析助手。你会收到品种、周期、最近的 K 线和一个问题。',
      '只返回一个 JSON 对象，不要 markdown，不要解释，格式是：',
      '{"summary":"一句话结论","setups":[{"id":1,"side":"buy 或 sell","entry":价格,"sl":价格,"tp":价格,"time":K线时间或null,"why":"不超过16个字"}]}',
      '最多 3 个 setup。做多必须 sl < entry < tp，做空必须 tp < entry < sl。',
      '价位要用给出的价格，靠近最近的高点和低点，不要编造离得很远的数字。',
      '保持给出的小数精度。time 只用给出的 K 线时间，或者 null。',
      '用户要改上一版计划时，返回所有应该留在图上的 setup。',
      '没有可做的，setups 返回空数组。',
    ].join('\n');

    // the user text of a setup question.
    function userText(context, question) {
      const c = context || {};
      const d = cleanDigits(c.digits);
      let out = `品种 ${text(c.symbol)} 周期 ${text(c.tf)} 精度 ${d} 这段最高 ${priceText(c.hi, d)} 最低 ${priceText(c.lo, d)}`;
      out += '\nK线[time,open,high,low,close]=' + JSON.stringify(Array.isArray(c.candles) ? c.candles : []);
      if (Array.isArray(c.positions) && c.positions.length) out += '\n当前持仓=' + JSON.stringify(c.positions);
      return out + '\n问题：' + trim(question);
    }

    const turnOf = (t) => ({ role: t.role, content: text(t.content) });
    const isTurn = (t) => isObject(t) && (t.role === 'user' || t.role === 'assistant') && typeof t.content === 'string';

    // chat messages: the system text, the last 6 turns, the user text.
    function buildMessages({ system = SYSTEM_TEXT, history, context, question } = {}) {
      const past = (Array.isArray(history) ? history : []).filter(isTurn).slice(-TURNS_SENT).map(turnOf);
      return [{ role: 'system', content: system }, ...past, { role: 'user', content: userText(context, question) }];
    }

    const FLOW_NOTE = '当前只有 K 线，没有逐笔成交和盘口，订单流画不出来。这一次改用 SMC。';
    // which engine answers a structure question ({engine, note}), from the structure picker's word;
    // null when the question is not about structure.
    function structurePlan(kind) {
      if (kind === 'flow') return Object.freeze({ engine: 'smc', note: FLOW_NOTE });
      if (kind === 'smc' || kind === 'dow' || kind === 'chan') return Object.freeze({ engine: kind, note: '' });
      return null;
    }

    // chat messages that only ask the model to word a computed structure reading.
    function structureMessages({ play, bias, digits, trigger, invalid, items, question } = {}) {
      const d = cleanDigits(digits);
      const system = [
        '你只负责把已经算好的结构结论说成一句话。',
        '只返回 JSON {"summary":"不超过80个字的一句话"}，不要 markdown，不要解释。',
        `方向、触发价和失效价必须照抄给出的值，价格保留 ${d} 位小数。`,
      ].join('\n');
      const user = [
        `玩法 ${text(play)}`, `方向 ${text(bias)}`, `精度 ${d}`,
        `触发价 ${priceText(trigger, d)}`, `失效价 ${priceText(invalid, d)}`,
        '结构：' + (Array.isArray(items) ? items.map(text).join('；') : ''),
        '问题：' + trim(question),
      ].join('\n');
      return [{ role: 'system', content: system }, { role: 'user', content: user }];
    }

    function structureFallback({ play, bias, digits, trigger, invalid } = {}) {
      const d = cleanDigits(digits);
      return `${text(play)}：${text(bias)}。触发价 ${priceText(trigger, d)}，失效价 ${priceText(invalid, d)}。`;
    }

    // the structure answer's sentence: the reply's summary, else the computed sentence.
    function structureSummary(reply, facts) {
      const json = extractJson(reply);
      const s = json && typeof json.summary === 'string' ? json.summary.trim() : '';
      return s || structureFallback(facts);
    }

    // the facts card of a structure answer.
    function structureCard(facts = {}, note = '') {
      const d = cleanDigits(facts.digits);
      return Object.freeze({
        title: `${text(facts.play)} · ${text(facts.bias)}`,
        trigger: `触发 ${priceText(facts.trigger, d)}`,
        invalid: `失效 ${priceText(facts.invalid, d)}`,
        note: text(note),
      });
    }

    // ---- reading the reply

    function parseObject(s) {
      const from = s.indexOf('{'), to = s.lastIndexOf('}');
      if (from < 0 || to <= from) return null;
      try {
        const v = JSON.parse(s.slice(from, to + 1));
        return isObject(v) ? v : null;
      } catch (e) { return null; }
    }

    // the JSON object of a reply: a fenced block first, then the whole text; null when none parses.
    function extractJson(reply) {
      const s = text(reply);
      const fence = /```[a-zA-Z]*\s*\n?([\s\S]*?)```/.exec(s);
      return (fence && parseObject(fence[1])) || parseObject(s);
    }

    function sideOf(word) {
      const s = trim(word).toLowerCase();
      if (s === 'sell' || s === 'short' || s.includes('空')) return 'sell';
      if (s === 'buy' || s === 'long' || s.includes('多')) return 'buy';
      return null;
    }

    function barTimes(bars) {
      return (Array.isArray(bars) ? bars : []).map((b) => num(Array.isArray(b) ? b[0] : isObject(b) ? b.time : b))
        .filter(Number.isFinite);
    }

    // a bar of the chart: the one with exactly that time, else (for a date text) the one within
    // 120 s of it, else the newest.
    function barTimeOf(value, times) {
      if (!times.length) return null;
      const newest = Math.max(...times);
      const n = num(value);
      if (Number.isFinite(n) && times.includes(n)) return n;
      if (typeof value === 'string' && !Number.isFinite(n)) {
        const ms = Date.parse(value.trim());
        if (Number.isFinite(ms)) {
          const at = ms / 1000;
          let best = null;
          for (const t of times) if (Math.abs(t - at) <= TIME_SLACK_S && (best === null || Math.abs(t - at) < Math.abs(best - at))) best = t;
          if (best !== null) return best;
        }
      }
      return newest;
    }

    // accepted setups, at most 3 of the first 6 given; ctx: {hi, lo, digits, symbol, bars}.
    function validateSetups(raw, ctx = {}) {
      const given = Array.isArray(raw) ? raw : (isObject(raw) && Array.isArray(raw.setups) ? raw.setups : []);
      const hi = num(ctx.hi), lo = num(ctx.lo);
      if (!Number.isFinite(hi) || !Number.isFinite(lo)) return [];
      const d = cleanDigits(ctx.digits);
      const span = Math.max(hi - lo, Math.abs(hi) * 0.002, 1e-8);
      const within = (v, k) => v >= lo - k * span && v <= hi + k * span;
      const times = barTimes(ctx.bars);
      const symbol = trim(ctx.symbol).toUpperCase();
      const out = [];
      for (const s of given.slice(0, SETUPS_READ)) {
        if (out.length >= MAX_SETUPS) break;
        if (!isObject(s)) continue;
        const side = sideOf(s.side);
        const [entry, sl, tp] = [s.entry, s.sl, s.tp].map((v) => { const n = positive(v); return Number.isFinite(n) ? roundTo(n, d) : NaN; });
        if (!side || !(entry > 0 && sl > 0 && tp > 0)) continue;
        if (side === 'buy' ? !(sl < entry && entry < tp) : !(tp < entry && entry < sl)) continue;
        if (!within(entry, 1.2) || !within(sl, 4) || !within(tp, 4)) continue;
        if (out.some((o) => Math.abs(o.entry - entry) <= span * 0.01)) continue;
        out.push(Object.freeze({ id: out.length + 1, side, symbol, entry, sl, tp,
          time: barTimeOf(s.time, times), why: chars(trim(s.why), WHY_CHARS) }));
      }
      return out;
    }

    const DRAWN = '已按返回的价位画到图上';
    // the shown summary: the reply's summary, else a note that setups were drawn, else the raw reply's start.
    function summaryOf(json, setups, reply) {
      const s = isObject(json) && typeof json.summary === 'string' ? json.summary.trim() : '';
      if (s) return s;
      if (Array.isArray(setups) && setups.length) return DRAWN;
      return chars(trim(reply), RAW_CHARS);
    }
    // the status line under the summary.
    const drawnNote = (setups) => (Array.isArray(setups) && setups.length ? '已画到图上' : '这轮没有可画的价位');

    // Decimal numbers in a shown text are put in the chart's precision when they carry more
    // decimals than it, or lie near the chart's prices (the bars' range widened by 8 times its
    // height, at least 8 % of the highest price). Numbers glued to letters (kimi-k3.1) stay.
    function rewriteNumbers(s, { digits, lo, hi } = {}) {
      const d = cleanDigits(digits);
      const h = num(hi), l = num(lo);
      const known = Number.isFinite(h) && Number.isFinite(l);
      const pad = known ? Math.max(8 * (h - l), 0.08 * Math.abs(h)) : 0;
      return text(s).replace(/(?<![\w.])(\d+)\.(\d+)(?![\w.])/g, (m, whole, frac) => {
        const n = Number(m);
        const near = known && n >= l - pad && n <= h + pad;
        return frac.length > d || near ? n.toFixed(d) : m;
      });
    }

    // the two turns of an answered question.
    function answerTurns(question, summary, setups) {
      const plans = (Array.isArray(setups) ? setups : []).map((p) => ({ id: p.id, side: p.side, entry: p.entry, sl: p.sl, tp: p.tp, time: p.time, why: p.why }));
      return [{ role: 'user', content: trim(question) }, { role: 'assistant', content: text(summary) + '\n' + JSON.stringify(plans) }];
    }

    // a new history with the turn (or turns) added, keeping the last 8.
    function pushTurn(history, turn) {
      const added = (Array.isArray(turn) ? turn : [turn]).filter(isTurn).map(turnOf);
      return (Array.isArray(history) ? history : []).filter(isTurn).map(turnOf).concat(added).slice(-MAX_TURNS);
    }

    // ---- errors

    function errorText(error) {
      if (error instanceof Error) return text(error.message);
      if (isObject(error)) return text(error.message ?? error.error ?? JSON.stringify(error));
      return text(error);
    }
    const isInvalidTemperature = (error) => /invalid temperature/i.test(errorText(error));
    // send once more with temperature 1 (the caller saves it first).
    const retryWithTemperatureOne = (error, temperature) => isInvalidTemperature(error) && num(temperature) !== 1;

    const KIMI_HOST_CN = 'api.moonshot.cn';
    const KIMI_HOST_INTL = 'api.moonshot.ai';
    const TEXTS = Object.freeze({
      title: 'AI图表分析',
      chooseModel: '请先点左上角的模型标记，选一个填好接口地址、模型名和 Key 的模型。',
      noBars: '图上还没有 K 线，等行情出来再问。',
      asking: '正在问',
      reading: '正在读这张图上的价位',
      flowNote: FLOW_NOTE,
      drawn: '已画到图上',
      nothingDrawn: '这轮没有可画的价位',
      adopted: '已放进交易计划，确认后再下单',
      foot: '采用后放进交易计划，确认才下单',
      emptyList: '后台还没有勾选模型',
      formNote: '接口要兼容 OpenAI 的 /chat/completions。Key 只存在本机，不会写进程序。',
      temperatureOne: '这个模型只接受温度 1。已改成 1，再发一次即可。',
      modelHint: `模型名或权限不对。Kimi 请用 kimi-k3 或 kimi-k3.1-pro；国内 Key 的接口地址是 https://${KIMI_HOST_CN}/v1，国际 Key 的接口地址是 https://${KIMI_HOST_INTL}/v1。`,
      pageUnreachable: '连不上模型接口。桌面版需要重启一次开发服务，让请求走程序自己转发。',
      pageNoText: '模型没有返回文本',
    });
    const savedToast = (name) => `${text(name)} 参数已保存`;
    const pageFailure = (detail) => `模型接口返回 ${text(detail)}`;

    // The host of a Kimi address, else the domestic one (a regex: URL is not there in every realm).
    function kimiHost(baseUrl) {
      const m = /^https?:\/\/([^/?#\s]+)/i.exec(trim(baseUrl));
      const host = m ? m[1].replace(/^[^@]*@/, '') : '';
      return host.includes('moonshot') ? host : KIMI_HOST_CN;
    }

    // the note for a failed request; opts: {temperature, baseUrl}.
    function explainFail(error, opts = {}) {
      const raw = errorText(error);
      const quoted = /"message"\s*:\s*"((?:[^"\\]|\\.)*)"/.exec(raw);
      let message = raw;
      if (quoted) { try { message = JSON.parse(`"${quoted[1]}"`); } catch (e) { message = quoted[1]; } }
      // Already at 1: saying "changed to 1" would be untrue, so the service's own words stand.
      if (/invalid temperature/i.test(raw) && num(opts.temperature) !== 1) return TEXTS.temperatureOne;
      if (/not found the model|model_not_found|permission denied/i.test(raw)) return TEXTS.modelHint;
      if (/error sending request/i.test(raw)) {
        return `连不上Kimi（${kimiHost(opts.baseUrl)}）：到服务器 443 端口超时。地址是对的，请求还没送到鉴权，所以不是 Key 或模型名的问题。请再发一次。`;
      }
      return trim(message) || trim(raw) || '模型接口出错';
    }

    // the reply text of a chat-completion body the page fetched itself, else null.
    function pageReplyText(body) {
      const choice = isObject(body) && Array.isArray(body.choices) ? body.choices[0] : null;
      const content = isObject(choice) && isObject(choice.message) ? choice.message.content : null;
      return typeof content === 'string' && content.trim() ? content : null;
    }

    // ---- answer cards and drawing

    // the fallback pip size: 0.01 for XAU, XAG and JPY symbols, 0.0001 otherwise.
    const fallbackPip = (symbol) => (/XAU|XAG|JPY/i.test(text(symbol)) ? 0.01 : 0.0001);

    // card figures; opts: {pipsOf(delta, symbol) -> pips, digits}.
    function setupCard(setup, opts = {}) {
      const p = setup || {};
      const d = cleanDigits(opts.digits);
      const pips = (delta) => {
        if (typeof opts.pipsOf === 'function') {
          let n = NaN;
          try { n = num(opts.pipsOf(delta, p.symbol)); } catch (e) { n = NaN; }
          if (Number.isFinite(n)) return Math.abs(n);
        }
        return delta / fallbackPip(p.symbol);
      };
      const round1 = (v) => Math.round(v * 10) / 10;
      const slPips = round1(pips(Math.abs(num(p.entry) - num(p.sl))));
      const tpPips = round1(pips(Math.abs(num(p.tp) - num(p.entry))));
      const rr = slPips > 0 && Number.isFinite(tpPips) ? `RR=${(tpPips / slPips).toFixed(1)}` : 'RR=—';
      return Object.freeze({
        symbol: text(p.symbol), number: p.id, sideLabel: p.side === 'sell' ? 'SELL / 做空' : 'BUY / 做多',
        entry: priceText(p.entry, d), sl: `损 ${priceText(p.sl, d)}`, tp: `盈 ${priceText(p.tp, d)}`,
        slPips, tpPips, slText: `SL/${Number.isFinite(slPips) ? slPips.toFixed(1) : '—'} PIPS`,
        tpText: `TP/${Number.isFinite(tpPips) ? tpPips.toFixed(1) : '—'} PIPS`, rr, why: text(p.why),
      });
    }

    const SETUP_COLORS = Object.freeze(['#4da3ff', '#f0b429', '#c084fc']);
    const SL_COLOR = '#ef5350';
    const TP_COLOR = '#26a69a';
    const LINE_WORDS = Object.freeze({ entry: '进', sl: '损', tp: '盈' });
    // a setup line's label: number, blank, 进/损/盈, blank, price.
    const lineLabel = (setup, kind, digits) => `${setup.id} ${LINE_WORDS[kind]} ${priceText(setup[kind], digits)}`;
    // x span of a setup line: from 28 px left of its bar (at least 8 px in) to 12 px before the
    // right edge, at least 40 px long.
    function lineSpan(barX, width) {
      const right = num(width) - 12;
      const bx = num(barX);
      let left = Math.max(8, Number.isFinite(bx) ? bx - 28 : 8);
      if (right - left < 40) left = Math.max(0, right - 40);
      return { x1: left, x2: right };
    }

    // panel zoom: 80 % to 130 % in steps of 5 %.
    function zoomStep(current, dir) {
      const n = Number.isFinite(num(current)) ? num(current) : 100;
      return Math.min(130, Math.max(80, Math.round(n / 5) * 5 + (dir < 0 ? -5 : 5)));
    }
    // panel size inside its container: width 300..min(640, w - 16), height 360..min(900, h - 16).
    function clampPanelSize({ width, height } = {}, { containerWidth, containerHeight } = {}) {
      const fit = (v, lo, hi) => { const top = Math.max(lo, hi); return Math.min(top, Math.max(lo, Number.isFinite(num(v)) ? num(v) : lo)); };
      return { width: fit(width, 300, Math.min(640, num(containerWidth) - 16 || 640)),
        height: fit(height, 360, Math.min(900, num(containerHeight) - 16 || 900)) };
    }

    const ASK_PRICES = '请建议给我入场价格位置';
    const PRESET_QUESTIONS = Object.freeze([
      '用 SMC 看这张图。', '按道氏理论标趋势。', '用缠论画出笔和中枢。', '请按日内交易，给我最多 3 个进场位置。',
      '只看接下来 1 到 4 小时，给我最多 3 个进场。', '按波段拿几天，给我最多 3 个进场。', '现在适合做多还是做空？给一个方向和价位。',
      '价格如果回踩，在哪里接多。', '价格如果反弹，在哪里接空。', '突破最近高点后，在哪里追多。', '跌破最近低点后，在哪里追空。',
      '只做顺势，逆势的位置不要。', '只做回调，突破追单不要。', '用最近这一段高低，给我回撤进场。', '亚盘这段区间的上下沿，哪里可以进。',
      '伦敦开盘这一段，哪里可以进。', '纽约开盘这一段，哪里可以进。', '今天已经走过的高低点，哪里还能做。', '假突破之后的反向，在哪里进。',
      '风险小一点，止损尽量短。', '盈亏比至少 2 倍，不够的不要。', '只给 1 个最有把握的位置。', '把刚才的计划改一版，止损放宽一点。',
    ].map((q) => q + ASK_PRICES));

    return Object.freeze({
      PRESETS, PRESET_QUESTIONS, SYSTEM_TEXT, TEXTS, FLOW_NOTE, SETUP_COLORS, SL_COLOR, TP_COLOR,
      logoFor, brandOf, presetOf, presetBases, presetAddress, modelConfig, isReady, keyNameFor, validModelName, clampTemperature,
      normalizeSavedForm, migrateStored, cleanList, groupModels, pickSelected,
      buildContext, userText, buildMessages,
      structurePlan, structureMessages, structureFallback, structureSummary, structureCard,
      extractJson, validateSetups, summaryOf, drawnNote, rewriteNumbers, answerTurns, pushTurn,
      explainFail, isInvalidTemperature, retryWithTemperatureOne, pageReplyText, savedToast, pageFailure,
      setupCard, fallbackPip, priceText, lineLabel, lineSpan, zoomStep, clampPanelSize,
    });
  });
})(typeof self !== 'undefined' ? self : globalThis);
