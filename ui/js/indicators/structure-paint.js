// ui/js/indicators/structure-paint.js: ZOLT.structurePaint, what the structure layer draws: the
// engines' results (SMC, ICT, supply and demand) turned into boxes, lines, labels and grab markers
// in pixels, culled to the visible bars, and the painter that puts that list on a 2D context.
//
// `plan` is pure: the chart's geometry comes in as a view {from, to, width, x(time), y(price),
// high, low} and the result is a plain list, so the drawing rules are tested without a canvas.
(function (root) {
  'use strict';
  root.ZOLT.define('structurePaint', [], () => {
    const BOX_CULL_PX = 40;
    const LABEL_H = 14;
    const LABEL_PAD = 4;
    const FONT = '10px Inter, sans-serif';
    const LABEL_ON_FILL = '#e0e3eb';
    const LABEL_ON_LINE = '#0b0e11';

    const C = Object.freeze({
      bullFill: 'rgba(38, 166, 154, 0.22)', bearFill: 'rgba(239, 83, 80, 0.22)',
      bullStroke: 'rgba(38, 166, 154, 0.85)', bearStroke: 'rgba(239, 83, 80, 0.85)',
      breakerFill: 'rgba(255, 213, 79, 0.28)',
      bullGap: 'rgba(38, 166, 154, 0.16)', bearGap: 'rgba(239, 83, 80, 0.16)',
      shift: 'rgba(255, 167, 38, 0.95)', bullBos: 'rgba(38, 166, 154, 0.95)', bearBos: 'rgba(239, 83, 80, 0.95)',
      eqh: 'rgba(129, 199, 132, 0.9)', eql: 'rgba(239, 154, 154, 0.9)',
      premium: 'rgba(239, 83, 80, 0.08)', equilibrium: 'rgba(255, 255, 255, 0.05)', discount: 'rgba(38, 166, 154, 0.08)',
      premiumTag: 'rgba(239,83,80,0.55)', equilibriumTag: 'rgba(255,255,255,0.25)', discountTag: 'rgba(38,166,154,0.55)',
      buyside: 'rgba(66, 165, 245, 0.18)', sellside: 'rgba(255, 112, 67, 0.18)',
      nwog: 'rgba(171, 71, 188, 0.2)', ndog: 'rgba(126, 87, 194, 0.16)', openingStroke: 'rgba(171,71,188,0.6)',
      demandFill: 'rgba(38, 166, 154, 0.2)', supplyFill: 'rgba(239, 83, 80, 0.2)',
      demandStroke: 'rgba(0, 200, 150, 0.9)', supplyStroke: 'rgba(255, 90, 74, 0.9)',
      grabBull: 'rgba(0, 255, 136, 0.95)', grabBear: 'rgba(255, 184, 0, 0.95)',
    });

    const list = (v) => (Array.isArray(v) ? v : []);
    const isBull = (item) => item && item.bias === 'bull';
    const stroke = (item) => (isBull(item) ? C.bullStroke : C.bearStroke);
    const fin = (v) => typeof v === 'number' && Number.isFinite(v);

    // ---- the plan: engine results to pixel primitives

    // One plan per paint; `out` collects primitives, the helpers below cull as they go.
    function planner(view) {
      const out = [];
      const meets = (t0, t1) => {
        const a = Math.min(t0, t1), b = Math.max(t0, t1);
        return b >= view.from && a <= view.to;
      };
      const label = (text, x, y, bg, fg, align) => {
        if (text) out.push({ op: 'label', text: String(text), x, y, bg, fg, align: align || 'left' });
      };

      // A box between two times and two prices, or null when culled or off the scale.
      function box(t0, t1, p0, p1, fill, line, dash) {
        if (!fin(t0) || !fin(t1) || !fin(p0) || !fin(p1) || !meets(t0, t1)) return null;
        const xa = view.x(t0), xb = view.x(t1), ya = view.y(p0), yb = view.y(p1);
        if (!fin(xa) || !fin(xb) || !fin(ya) || !fin(yb)) return null;
        let x1 = Math.min(xa, xb), x2 = Math.max(xa, xb);
        if (x2 < -BOX_CULL_PX || x1 > view.width + BOX_CULL_PX) return null;
        if (x2 - x1 < 2) x2 = x1 + 2;
        const y1 = Math.min(ya, yb);
        const y2 = Math.max(ya, yb, y1 + 1);
        const b = { op: 'box', x1, x2, y1, y2, fill: fill || null, stroke: line || null, dash: dash || null, width: dash ? 1.5 : 1 };
        out.push(b);
        return b;
      }

      function hline(t0, t1, price, color, dashed) {
        if (!fin(t0) || !fin(t1) || !fin(price) || !meets(t0, t1)) return null;
        const xa = view.x(t0), xb = view.x(t1), y = view.y(price);
        if (!fin(xa) || !fin(xb) || !fin(y)) return null;
        const l = { op: 'line', x1: Math.min(xa, xb), x2: Math.max(xa, xb), y, color, dash: dashed ? [5, 4] : null, width: dashed ? 1.25 : 1.5 };
        out.push(l);
        return l;
      }

      const zoneSpan = (z) => [z.startTime, z.endTime];

      function orderBlock(ob, text) {
        const b = box(...zoneSpan(ob), ob.top, ob.bottom, isBull(ob) ? C.bullFill : C.bearFill, stroke(ob));
        if (b) label(text, b.x1 + 14, isBull(ob) ? b.y2 + LABEL_H + 2 : b.y1, isBull(ob) ? C.bullFill : C.bearFill, LABEL_ON_FILL);
      }
      function breaker(bb) {
        const b = box(...zoneSpan(bb), bb.top, bb.bottom, C.breakerFill, stroke(bb));
        if (b) label('BB', b.x1 + 14, isBull(bb) ? b.y2 + LABEL_H + 2 : b.y1, C.breakerFill, LABEL_ON_FILL);
      }
      function gap(g, forceBull, text) {
        const bull = forceBull || isBull(g);
        const fill = bull ? C.bullGap : C.bearGap;
        const b = box(...zoneSpan(g), g.top, g.bottom, fill, bull ? C.bullStroke : C.bearStroke);
        if (b) label(text || g.kind || 'FVG', b.x1 + 16, b.y1 + 12, fill, LABEL_ON_FILL);
      }
      function openingGap(g, weekly) {
        const fill = weekly ? C.nwog : C.ndog;
        const b = box(...zoneSpan(g), g.top, g.bottom, fill, C.openingStroke);
        if (b) label(weekly ? 'NWOG' : 'NDOG', b.x1 + 4, b.y1, fill, LABEL_ON_FILL);
      }
      function structureLine(ev, prefix) {
        const shift = ev.type === 'CHoCH' || ev.type === 'MSS';
        const color = shift ? C.shift : isBull(ev) ? C.bullBos : C.bearBos;
        const solid = shift && !ev.internal;
        const l = hline(ev.startTime, ev.endTime, ev.level, color, !solid);
        if (l) label(`${prefix && ev.internal ? 'i' : ''}${ev.type}`, l.x2, isBull(ev) ? l.y - 2 : l.y + 16, color, LABEL_ON_LINE, 'right');
      }
      function equalLevel(eq) {
        const color = eq.type === 'EQH' ? C.eqh : C.eql;
        const l = hline(eq.startTime, eq.endTime, eq.price, color, true);
        if (l) label(eq.type, l.x2, l.y - 2, color, LABEL_ON_LINE, 'right');
      }
      function premiumDiscount(pd) {
        const bands = pd && pd.bands;
        if (!bands) return;
        const rows = [
          ['premium', C.premium, 'Premium', C.premiumTag, (b) => b.bottom],
          ['equilibrium', C.equilibrium, 'EQ', C.equilibriumTag, (b) => (b.top + b.bottom) / 2],
          ['discount', C.discount, 'Discount', C.discountTag, (b) => b.top],
        ];
        for (const [key, fill, text, tag, anchor] of rows) {
          const band = bands[key];
          if (!band) continue;
          const b = box(pd.startTime, pd.endTime, band.top, band.bottom, fill, null);
          const y = b && view.y(anchor(band));
          if (b && fin(y)) label(text, b.x2, key === 'discount' ? y + LABEL_H + 2 : y, tag, '#fff', 'right');
        }
      }
      function liquidity(lq) {
        const buy = lq.side === 'buyside';
        const fill = buy ? C.buyside : C.sellside;
        const b = box(...zoneSpan(lq), lq.top, lq.bottom, fill, null);
        if (b) label(lq.label || (buy ? 'BSL' : 'SSL'), b.x1 + 4, b.y1, fill, LABEL_ON_FILL);
      }
      function displacement(d) {
        const top = fin(d.top) ? d.top : d.high;
        const bottom = fin(d.bottom) ? d.bottom : d.low;
        const b = box(...zoneSpan(d), top, bottom, null, stroke(d), [2, 3]);
        if (b) label('Disp', b.x1, b.y1, stroke(d), LABEL_ON_LINE);
      }
      function grab(g) {
        if (!fin(g.time) || !fin(g.sweepPrice) || !meets(g.time, g.time)) return;
        const x = view.x(g.time), y = view.y(g.sweepPrice);
        if (!fin(x) || !fin(y) || x < -BOX_CULL_PX || x > view.width + BOX_CULL_PX) return;
        const up = isBull(g);
        out.push({ op: 'grab', x, y, up, color: up ? C.grabBull : C.grabBear, text: up ? 'GRAB↑' : 'GRAB↓' });
      }
      function killzone(kz) {
        if (fin(view.high) && fin(view.low)) box(kz.startTime, kz.endTime, view.high, view.low, kz.color, null);
      }
      function sdZone(z) {
        const demand = z.side === 'demand' || (z.side !== 'supply' && isBull(z));
        const b = box(...zoneSpan(z), z.top, z.bottom, demand ? C.demandFill : C.supplyFill, demand ? C.demandStroke : C.supplyStroke);
        const text = `${demand ? 'DEM' : 'SUP'} ${z.pattern || ''}`.trim();
        if (b) label(text, b.x1 + 4, demand ? b.y2 + LABEL_H + 2 : b.y1, demand ? C.demandStroke : C.supplyStroke, LABEL_ON_LINE);
      }

      return { out, orderBlock, breaker, gap, openingGap, structureLine, equalLevel, premiumDiscount, liquidity, displacement, grab, killzone, sdZone };
    }

    const open = (xs) => list(xs).filter((x) => x && x.mitigated !== true);

    // results: {ict, smc, sd} (each null when off or not analysed), ictOn: the ICT switch.
    function plan(results, view) {
      const r = results || {};
      const p = planner(view);
      const ict = r.ict;
      if (ict) {
        list(ict.killzones).forEach(p.killzone);
        if (ict.premiumDiscount) p.premiumDiscount(ict.premiumDiscount);
        open(ict.ndog).forEach((g) => p.openingGap(g, false));
        open(ict.nwog).forEach((g) => p.openingGap(g, true));
        open(ict.fvgs).forEach((g) => p.gap(g));
        open(ict.ifvgs).forEach((g) => p.gap(g));
        open(ict.bprs).forEach((g) => p.gap(g, true, 'BPR'));
        open(ict.volumeImbalances).forEach((g) => p.gap(g));
        open(ict.orderBlocks).forEach((ob) => p.orderBlock(ob, 'OB'));
        open(ict.breakers).forEach(p.breaker);
        list(ict.liquidities).forEach(p.liquidity);
        list(ict.displacements).forEach(p.displacement);
        list(ict.structures).forEach((ev) => p.structureLine(ev, false));
        list(ict.equalLevels).forEach(p.equalLevel);
        list(ict.liquidityGrabs).forEach(p.grab);
      }
      const smc = r.smc;
      if (smc) {
        if (!r.ictOn && smc.premiumDiscount) p.premiumDiscount(smc.premiumDiscount);
        open(smc.fvgs).forEach((g) => p.gap(g));
        open(smc.orderBlocks).forEach((ob) => p.orderBlock(ob, ob.kind === 'internal' ? 'iOB' : 'OB'));
        list(smc.structures).forEach((ev) => p.structureLine(ev, true));
        list(smc.equalLevels).forEach(p.equalLevel);
      }
      if (r.sd) open(r.sd.zones).forEach(p.sdZone);
      return p.out;
    }

    // The time window the plan draws: the visible logical range widened by `pad` bars each side,
    // as bar times. Null without bars or a range.
    function timeWindow(times, range, pad = 12) {
      const n = times ? times.length : 0;
      if (!n || !range || !fin(range.from) || !fin(range.to)) return null;
      const clamp = (i) => Math.min(n - 1, Math.max(0, i));
      const a = clamp(Math.floor(range.from) - pad), b = clamp(Math.ceil(range.to) + pad);
      return { from: times[a], to: times[b] };
    }

    // ---- the painter

    function paint(ctx, ops) {
      for (const o of ops) {
        if (o.op === 'box') paintBox(ctx, o);
        else if (o.op === 'line') paintLine(ctx, o);
        else if (o.op === 'label') paintLabel(ctx, o);
        else if (o.op === 'grab') paintGrab(ctx, o);
      }
      ctx.setLineDash([]);
      ctx.globalAlpha = 1;
    }

    function paintBox(ctx, b) {
      const w = b.x2 - b.x1, h = b.y2 - b.y1;
      if (b.fill) { ctx.fillStyle = b.fill; ctx.fillRect(b.x1, b.y1, w, h); }
      if (b.stroke) {
        ctx.setLineDash(b.dash || []);
        ctx.lineWidth = b.width;
        ctx.strokeStyle = b.stroke;
        ctx.strokeRect(b.x1 + 0.5, b.y1 + 0.5, Math.max(1, w - 1), Math.max(0, h - 1));
      }
    }

    function paintLine(ctx, l) {
      ctx.setLineDash(l.dash || []);
      ctx.lineWidth = l.width;
      ctx.strokeStyle = l.color;
      ctx.beginPath();
      ctx.moveTo(l.x1, l.y);
      ctx.lineTo(l.x2, l.y);
      ctx.stroke();
    }

    function paintLabel(ctx, t) {
      ctx.font = FONT;
      const w = Math.ceil(ctx.measureText(t.text).width) + LABEL_PAD * 2;
      const x = t.align === 'right' ? t.x - w : t.x;
      const y = t.y - LABEL_H;
      ctx.fillStyle = t.bg;
      ctx.fillRect(x, y, w, LABEL_H);
      ctx.fillStyle = t.fg;
      ctx.textBaseline = 'middle';
      ctx.textAlign = 'center';
      ctx.fillText(t.text, x + w / 2, y + LABEL_H / 2 + 0.5);
    }

    function paintGrab(ctx, g) {
      ctx.setLineDash([]);
      ctx.fillStyle = g.color;
      ctx.strokeStyle = g.color;
      ctx.beginPath();
      ctx.arc(g.x, g.y, 3.5, 0, Math.PI * 2);
      ctx.fill();
      ctx.globalAlpha = 0.5;
      ctx.lineWidth = 1;
      ctx.beginPath();
      ctx.arc(g.x, g.y, 7, 0, Math.PI * 2);
      ctx.stroke();
      ctx.globalAlpha = 1;
      // The arrow stands beyond the swept wick and points back into the bars.
      const dir = g.up ? -1 : 1;
      const tail = g.y - dir * 26, tip = tail + dir * 18;
      ctx.lineWidth = 1.5;
      ctx.beginPath();
      ctx.moveTo(g.x, tail);
      ctx.lineTo(g.x, tip);
      ctx.stroke();
      ctx.beginPath();
      ctx.moveTo(g.x, tip + dir * 4);
      ctx.lineTo(g.x - 4, tip);
      ctx.lineTo(g.x + 4, tip);
      ctx.closePath();
      ctx.fill();
      paintLabel(ctx, { text: g.text, x: g.x + 8, y: tip + (g.up ? 4 : 10), bg: g.color, fg: LABEL_ON_LINE, align: 'left' });
    }

    return Object.freeze({ plan, timeWindow, paint, COLORS: C });
  });
})(typeof self !== 'undefined' ? self : globalThis);
