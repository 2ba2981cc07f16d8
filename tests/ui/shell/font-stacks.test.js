// The style sheets' font lists against the fonts the set-up script installs: a text run resolves
// to the first family the system has, and every family before it that the system lacks costs the
// desktop window a font lookup per text style before its first paint.
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');

const ROOT = path.join(__dirname, '..', '..', '..');

// What each Debian package of the set-up script brings; DejaVu comes with fontconfig itself.
const PACKAGE_FAMILIES = {
  'fonts-noto-cjk': ['SC', 'TC', 'JP', 'KR', 'HK'].flatMap((r) => [`Noto Sans CJK ${r}`, `Noto Sans Mono CJK ${r}`]),
  'fonts-inter': ['Inter'],
};
const ALWAYS = ['DejaVu Sans', 'DejaVu Sans Mono', 'DejaVu Serif'];
const GENERIC = new Set(['sans-serif', 'serif', 'monospace', 'ui-monospace', 'ui-sans-serif', 'system-ui']);
const CJK = /CJK/;

function installedFamilies() {
  const script = fs.readFileSync(path.join(ROOT, 'scripts', 'install-deps.sh'), 'utf8');
  const list = /DEBIAN_PACKAGES=\(([\s\S]*?)\)/.exec(script)[1].split(/\s+/).filter(Boolean);
  return new Set([...ALWAYS, ...list.flatMap((p) => PACKAGE_FAMILIES[p] || [])]);
}

function cssFiles(dir) {
  return fs.readdirSync(dir, { withFileTypes: true }).flatMap((e) => {
    const p = path.join(dir, e.name);
    return e.isDirectory() ? cssFiles(p) : e.name.endsWith('.css') ? [p] : [];
  });
}

// Every font list written out in a sheet: the font variables and font-family values, each as
// [where, [family, ...]]; lists that only name a variable are left out.
function fontLists() {
  const out = [];
  for (const file of cssFiles(path.join(ROOT, 'ui', 'css'))) {
    const text = fs.readFileSync(file, 'utf8').replace(/\/\*[\s\S]*?\*\//g, '');
    for (const m of text.matchAll(/(--font-[\w-]+|font-family)\s*:\s*([^;}]+)/g)) {
      const value = m[2].trim();
      if (/^var\(/.test(value)) continue;
      const families = value.split(',').map((f) => f.trim().replace(/^["']|["']$/g, ''));
      out.push([`${path.relative(ROOT, file)} ${m[1]}`, families]);
    }
  }
  return out;
}

describe('font lists', () => {
  const installed = installedFamilies();
  const lists = fontLists();
  const have = (f) => installed.has(f) || GENERIC.has(f);

  test('the sheets write font lists out (the parse finds them)', () => {
    assert.ok(lists.some(([where]) => where.endsWith('--font-ui')), 'no --font-ui list found');
    assert.ok(lists.some(([where]) => where.endsWith('--font-mono')), 'no --font-mono list found');
  });

  test('every list begins with a family the set-up script installs (or a generic one)', () => {
    for (const [where, families] of lists) {
      assert.ok(have(families[0]), `${where} begins with "${families[0]}", which scripts/install-deps.sh does not install`);
    }
  });

  test('a list that names a CJK family reaches it through installed families only', () => {
    for (const [where, families] of lists) {
      const at = families.findIndex((f) => CJK.test(f));
      if (at < 0) continue;
      const missing = families.slice(0, at).filter((f) => !have(f));
      assert.deepEqual(missing, [], `${where}: CJK text looks up ${missing.join(', ')} first`);
      assert.ok(installed.has(families[at]), `${where}: "${families[at]}" is not installed by scripts/install-deps.sh`);
    }
  });

  test('the interface font keeps its families for the machines that have them', () => {
    const ui = lists.find(([where]) => where === 'ui/css/shell/zolt-layout.css --font-ui')[1];
    for (const f of ['IBM Plex Sans', 'Inter', 'Segoe UI', 'PingFang SC', 'Microsoft YaHei']) assert.ok(ui.includes(f), `--font-ui lacks "${f}"`);
    const order = ['Segoe UI', 'PingFang SC', 'Microsoft YaHei', 'sans-serif'].map((f) => ui.indexOf(f));
    assert.deepEqual(order, [...order].sort((a, b) => a - b), 'the other systems\' families keep their order');
    assert.equal(ui[ui.length - 1], 'sans-serif');
  });
});
