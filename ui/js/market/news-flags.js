// ui/js/market/news-flags.js: ZOLT.newsFlags, small currency flags drawn on a 24×16 canvas from fixed
// shapes and colours (the desktop's browser engine shows flag emoji as bare letters).
(function (root) {
  'use strict';
  root.ZOLT.define('newsFlags', [], () => {
    const W = 24;
    const H = 16;
    const RED = '#d52b1e';
    const BLUE = '#1f3f8f';
    const WHITE = '#ffffff';

    function rect(c, x, y, w, h, color) { c.fillStyle = color; c.fillRect(x, y, w, h); }
    function disc(c, x, y, r, color) { c.fillStyle = color; c.beginPath(); c.arc(x, y, r, 0, Math.PI * 2); c.fill(); }
    function star(c, x, y, r, color) {
      c.fillStyle = color;
      c.beginPath();
      for (let i = 0; i < 10; i++) {
        const a = -Math.PI / 2 + (i * Math.PI) / 5;
        const rr = i % 2 ? r * 0.45 : r;
        c.lineTo(x + rr * Math.cos(a), y + rr * Math.sin(a));
      }
      c.closePath();
      c.fill();
    }
    function line(c, x1, y1, x2, y2, width, color) {
      c.strokeStyle = color;
      c.lineWidth = width;
      c.beginPath();
      c.moveTo(x1, y1);
      c.lineTo(x2, y2);
      c.stroke();
    }
    // A simplified union mark in the box (x, y, w, h).
    function union(c, x, y, w, h) {
      rect(c, x, y, w, h, BLUE);
      line(c, x, y, x + w, y + h, h / 4, WHITE);
      line(c, x + w, y, x, y + h, h / 4, WHITE);
      line(c, x, y, x + w, y + h, h / 10, RED);
      line(c, x + w, y, x, y + h, h / 10, RED);
      rect(c, x + w / 2 - h / 6, y, h / 3, h, WHITE);
      rect(c, x, y + h / 2 - h / 6, w, h / 3, WHITE);
      rect(c, x + w / 2 - h / 12, y, h / 6, h, RED);
      rect(c, x, y + h / 2 - h / 12, w, h / 6, RED);
    }

    const DRAW = Object.freeze({
      USD(c) {
        for (let i = 0; i < 7; i++) rect(c, 0, (i * H) / 7, W, H / 14 + 0.2, RED);
        for (let i = 0; i < 7; i++) rect(c, 0, (i * H) / 7 + H / 14, W, H / 14, WHITE);
        rect(c, 0, 0, 10, 8.6, '#3c3b6e');
      },
      EUR(c) {
        rect(c, 0, 0, W, H, '#003399');
        for (let i = 0; i < 12; i++) {
          const a = (i * Math.PI) / 6;
          disc(c, 12 + 5 * Math.cos(a), 8 + 5 * Math.sin(a), 0.8, '#ffcc00');
        }
      },
      JPY(c) { rect(c, 0, 0, W, H, WHITE); disc(c, 12, 8, 4.8, '#bc002d'); },
      GBP(c) { union(c, 0, 0, W, H); },
      AUD(c) {
        rect(c, 0, 0, W, H, '#00247d');
        union(c, 0, 0, 12, 8);
        star(c, 6, 12.5, 2, WHITE);
        for (const [x, y] of [[18, 3.5], [15, 8], [20.5, 7], [18, 13]]) star(c, x, y, 1.3, WHITE);
      },
      NZD(c) {
        rect(c, 0, 0, W, H, '#00247d');
        union(c, 0, 0, 12, 8);
        for (const [x, y] of [[18, 3.5], [15.5, 8], [20.5, 7], [18, 13]]) star(c, x, y, 1.4, '#cc142b');
      },
      CAD(c) {
        rect(c, 0, 0, W, H, WHITE);
        rect(c, 0, 0, 6, H, RED);
        rect(c, 18, 0, 6, H, RED);
        star(c, 12, 7.5, 4.2, RED);
        rect(c, 11.5, 9, 1, 4, RED);
      },
      CHF(c) { rect(c, 0, 0, W, H, RED); rect(c, 10.5, 3, 3, 10, WHITE); rect(c, 7, 6.5, 10, 3, WHITE); },
      CNY(c) {
        rect(c, 0, 0, W, H, '#de2910');
        star(c, 5, 5, 3, '#ffde00');
        for (const [x, y] of [[9.5, 1.8], [11, 3.8], [11, 6.4], [9.5, 8.4]]) star(c, x, y, 1, '#ffde00');
      },
      HKD(c) {
        rect(c, 0, 0, W, H, '#de2910');
        for (let i = 0; i < 5; i++) {
          const a = -Math.PI / 2 + (i * 2 * Math.PI) / 5;
          disc(c, 12 + 2.6 * Math.cos(a), 8 + 2.6 * Math.sin(a), 1.9, WHITE);
        }
        disc(c, 12, 8, 0.8, '#de2910');
      },
      SGD(c) {
        rect(c, 0, 0, W, H / 2, '#ef3340');
        rect(c, 0, H / 2, W, H / 2, WHITE);
        disc(c, 5.5, 4, 2.8, WHITE);
        disc(c, 6.7, 4, 2.6, '#ef3340');
        for (let i = 0; i < 5; i++) {
          const a = -Math.PI / 2 + (i * 2 * Math.PI) / 5;
          disc(c, 9.5 + 1.6 * Math.cos(a), 4 + 1.6 * Math.sin(a), 0.5, WHITE);
        }
      },
      KRW(c) {
        rect(c, 0, 0, W, H, WHITE);
        disc(c, 12, 8, 4, '#0047a0');
        c.fillStyle = '#cd2e3a';
        c.beginPath();
        c.arc(12, 8, 4, Math.PI, 0);
        c.fill();
        for (const [x, y] of [[3, 2.5], [18, 2.5], [3, 10.5], [18, 10.5]]) rect(c, x, y, 3, 3, '#222');
      },
      INR(c) {
        rect(c, 0, 0, W, H / 3, '#ff9933');
        rect(c, 0, H / 3, W, H / 3, WHITE);
        rect(c, 0, (2 * H) / 3, W, H / 3 + 0.5, '#138808');
        c.strokeStyle = '#000080';
        c.lineWidth = 0.8;
        c.beginPath();
        c.arc(12, 8, 2.2, 0, Math.PI * 2);
        c.stroke();
      },
    });

    // The grey globe every other code shows.
    function globe(c) {
      rect(c, 0, 0, W, H, '#e3e6ea');
      c.strokeStyle = '#7b8794';
      c.lineWidth = 1;
      c.beginPath();
      c.arc(12, 8, 6, 0, Math.PI * 2);
      c.moveTo(6, 8);
      c.lineTo(18, 8);
      c.moveTo(12, 2);
      c.lineTo(12, 14);
      c.stroke();
      c.beginPath();
      c.ellipse(12, 8, 2.8, 6, 0, 0, Math.PI * 2);
      c.stroke();
    }

    const codeOf = (code) => String(code ?? '').trim().toUpperCase();
    const hasFlag = (code) => Object.prototype.hasOwnProperty.call(DRAW, codeOf(code));

    // flag(document, code, width) -> a canvas element labelled with the code (其它 for the globe).
    function flag(doc, code, width = 22) {
      const key = codeOf(code);
      const known = hasFlag(key);
      const canvas = doc.createElement('canvas');
      canvas.width = W;
      canvas.height = H;
      canvas.className = 'news-flag';
      canvas.style.width = width + 'px';
      canvas.style.height = Math.round((width * 15) / 22) + 'px';
      canvas.setAttribute('role', 'img');
      canvas.setAttribute('aria-label', known ? key : '其它');
      const c = typeof canvas.getContext === 'function' ? canvas.getContext('2d') : null;
      if (c) (known ? DRAW[key] : globe)(c);
      return canvas;
    }

    return Object.freeze({ flag, hasFlag, codes: Object.freeze(Object.keys(DRAW)) });
  });
})(typeof self !== 'undefined' ? self : globalThis);
