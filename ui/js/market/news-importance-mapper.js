// ui/js/market/news-importance-mapper.js: ZOLT.newsImportance, re-rating calendar events from the services'
// three importance levels onto 1..5 stars by what the title names and whose economy it is.
(function (root) {
  'use strict';
  root.ZOLT.define('newsImportance', [], () => {
    const MAJOR_CODES = new Set(['USD', 'EUR', 'GBP', 'JPY', 'CNY', 'AUD', 'CAD', 'CHF', 'NZD', 'HKD']);
    const MAJOR_COUNTRY_WORDS = Object.freeze([
      '美国', 'united states', 'usa', '欧元', 'euro', '英国', 'united kingdom', 'britain', 'uk', '日本', 'japan',
      '中国', 'china', '澳洲', '澳大利亚', 'australia', '加拿大', 'canada', '瑞士', 'swiss', 'switzerland',
      '新西兰', 'new zealand',
    ]);
    // The u.s. alternative carries no word boundaries on purpose: any title with the letters "us" counts.
    const MAJOR_IN_TITLE = /美国|欧元区|英國|英国|日本|中国|澳洲|澳大利亚|加拿大|瑞士|新西兰|u\.?s\.?a?|euro\s*zone|euro\s*area|\buk\b|japan|china|australia|canada|switzerland|new\s*zealand/i;
    const TIER5 = Object.freeze([
      /非农/i, /non[\s-]?farm/i, /\bnfp\b/i, /fomc/i, /利率决议/i, /interest\s*rate\s*decision/i, /rate\s*decision/i,
      /cash\s*rate/i, /federal\s*funds/i, /fed\s*rate/i, /联邦基金/i, /欧央行.*利率/i, /ecb\s*(interest\s*)?rate/i,
      /boe\s*(interest\s*)?rate/i, /boj\s*(interest\s*)?rate/i, /日银.*利率/i, /英央行.*利率/i,
      /gdp.{0,12}(初值|预估|快报|初估)/i, /(preliminary|advance|flash).{0,12}gdp/i, /gdp.{0,12}(preliminary|advance|flash)/i,
      /gdp\s*(qoq|yoy)?.{0,8}(初值|预估)/i,
    ]);
    const TIER4 = Object.freeze([
      /核心\s*cpi/i, /core\s*cpi/i, /\bcpi\b/i, /未季调\s*cpi/i, /核心\s*pce/i, /core\s*pce/i, /\bpce\b/i,
      /个人消费支出/i, /消费者物价/i, /consumer\s*price/i, /零售销售/i, /retail\s*sales/i,
    ]);
    // ADP titles often also say 非农; the employment report is a 4, so it is checked before tier 5.
    const EMPLOYMENT = /\badp\b|adp\s*就业|adp\s*(non[\s-]?farm|employment|emp\.?)|adp\s*national\s*employment/i;

    const anyOf = (patterns, text) => patterns.some((re) => re.test(text));

    function sourceLevel(sourceImportance) {
      const n = Number(sourceImportance);
      if (sourceImportance === null || sourceImportance === undefined || !Number.isFinite(n) || n === 0) return 1;
      if (n >= 3) return 3;
      return n === 2 ? 2 : 1;
    }

    function isMajorEconomy(title, code, country) {
      if (MAJOR_CODES.has(String(code ?? '').trim().toUpperCase())) return true;
      const place = String(country ?? '').trim().toLowerCase();
      if (place && MAJOR_COUNTRY_WORDS.some((w) => place.includes(w))) return true;
      return MAJOR_IN_TITLE.test(title);
    }

    // map(sourceImportance, title, code, country) -> 1..5; never throws.
    function map(sourceImportance, title, code, country) {
      const base = sourceLevel(sourceImportance);
      const text = String(title ?? '').trim().replace(/\u3000/g, ' ').toLowerCase();
      if (!text) return base;
      const major = isMajorEconomy(text, code, country);
      if (major && EMPLOYMENT.test(text)) return 4;
      if (anyOf(TIER5, text)) return 5;
      if (major && anyOf(TIER4, text)) return 4;
      return base;
    }

    // Rewrites one event's importance in place, keeping the service's value when it changes.
    function remap(event) {
      if (!event || typeof event !== 'object') return event;
      const stars = map(event.importance, event.title, event.code, event.country);
      if (stars !== event.importance) event.importanceSource = event.importance;
      event.importance = stars;
      return event;
    }

    const remapAll = (events) => (Array.isArray(events) ? events.map(remap) : []);

    return Object.freeze({ map, remap, remapAll, sourceLevel });
  });
})(typeof self !== 'undefined' ? self : globalThis);
