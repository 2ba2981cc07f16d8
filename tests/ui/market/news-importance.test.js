// Re-rating calendar events onto five stars: what the title names, whose economy it is, and the
// service's own level as the fallback.
'use strict';
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { loadScripts } = require('../support/load-scripts');

const { newsImportance: M } = loadScripts(['js/market/news-importance-mapper.js']);

describe('star mapping', () => {
  // [why, source importance, title, code, country, stars]
  const cases = [
    // tier 5 whatever the economy
    ['非农 lifts a 3 to 5', 3, '美国11月非农就业人口变动', 'US', '美国', 5],
    ['English non-farm', 2, 'Non-Farm Employment Change', 'XXX', '', 5],
    ['利率决议 with any code', 1, '土耳其央行利率决议', 'TRY', '土耳其', 5],
    ['fomc', 1, 'FOMC Meeting Minutes', 'USD', '', 5],
    ['flash gdp', 1, 'Flash GDP q/q', 'NOK', '挪威', 5],
    ['gdp preliminary in Chinese', 2, '日本第三季度GDP初值', 'JP', '日本', 5],
    ['nfp needs word bounds', 1, 'nfpx index', 'SEK', '瑞典', 1],
    // the employment report is a 4, checked before tier 5
    ['ADP with USD is 4 even when it says 非农', 3, 'ADP非农就业人数', 'USD', '美国', 4],
    ['ADP National Employment', 1, 'ADP National Employment Report', 'USD', '', 4],
    ['ADP of a non-major economy falls to tier 5', 1, 'ADP非农就业', 'BRL', '巴西', 5],
    ['ADP of a non-major economy without tier 5 keeps its level', 2, 'ADP Employment Change', 'BRL', '巴西', 2],
    // tier 4 for major economies only
    ['euro-area CPI with EUR', 2, '欧元区11月CPI年率终值', 'EUR', '欧元区', 4],
    ['CPI of Turkey keeps its level', 2, '土耳其11月CPI年率', 'TRY', '土耳其', 2],
    ['CPI of Turkey naming a major economy in the title', 2, '土耳其CPI (对比美国)', 'TRY', '土耳其', 4],
    ['Russia CPI counts through the letters us', 1, 'Russia CPI', 'RUB', '俄罗斯', 4],
    ['major by country word, any case', 1, 'Core CPI m/m', 'XX', 'United KINGDOM', 4],
    ['major by a lower-case code with spaces', 1, 'Retail Sales m/m', ' cad ', '', 4],
    ['消费者物价 with a major code', 2, '瑞士11月消费者物价指数', 'CH', '瑞士', 4],
    ['cpi needs word bounds', 1, 'cpix release', 'EUR', '', 1],
    ['ideographic spaces become spaces', 1, '\u3000Core\u3000CPI\u3000', 'EUR', '', 4],
    // otherwise the source level, clamped
    ['plain title keeps 3', 3, 'Building Permits', 'CAD', '加拿大', 3],
    ['source 0 reads as 1', 0, 'Building Permits', 'CAD', '', 1],
    ['a non-numeric source reads as 1', 'high', 'Building Permits', 'CAD', '', 1],
    ['source 7 reads as 3', 7, 'Building Permits', 'CAD', '', 3],
    ['source 2 stays 2', 2, 'Building Permits', 'CAD', '', 2],
    ['a missing source reads as 1', undefined, 'Building Permits', 'CAD', '', 1],
    ['a numeric text is read as its number', '3', 'Building Permits', 'CAD', '', 3],
    ['an empty title keeps the source level', 2, '   ', 'USD', '美国', 2],
    ['a missing title keeps the source level', 9, undefined, undefined, undefined, 3],
  ];
  for (const [why, src, title, code, country, stars] of cases) {
    test(why, () => assert.equal(M.map(src, title, code, country), stars));
  }
});

describe('re-rating events', () => {
  test('remap rewrites in place and keeps the service level only when it changes', () => {
    const nfp = { title: '非农', importance: 3, code: 'USD' };
    const plain = { title: 'Building Permits', importance: 2, code: 'CAD' };
    assert.equal(M.remap(nfp), nfp);
    assert.deepEqual(nfp, { title: '非农', importance: 5, code: 'USD', importanceSource: 3 });
    M.remap(plain);
    assert.deepEqual(plain, { title: 'Building Permits', importance: 2, code: 'CAD' });
  });
  test('remapAll maps a list and turns an absent one into an empty list', () => {
    const none = M.remapAll(undefined);
    assert.ok(Array.isArray(none) && none.length === 0);
    assert.deepEqual([...M.remapAll([{ title: 'FOMC', importance: 1 }]).map((e) => e.importance)], [5]);
  });
});
