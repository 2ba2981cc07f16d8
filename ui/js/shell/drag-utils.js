// ui/js/shell/drag-utils.js: converts between what the user sees (viewport rectangles) and what a float
// writes (left/top inside its positioning parent) when the page or a parent is zoomed with CSS zoom.
(function (root) {
  'use strict';
  root.ZOLT.define('drag', [], (ZOLT, global) => {
    var doc = global.document;

    function computed(el) {
      try { return global.getComputedStyle(el); } catch (e) { return null; }
    }

    function ownZoom(el) {
      var raw = el.style && el.style.zoom;
      if (!raw) {
        var cs = computed(el);
        raw = cs && cs.zoom;
      }
      var z = parseFloat(raw);
      if (raw && /%\s*$/.test(String(raw))) z /= 100;
      return z > 0 && isFinite(z) ? z : 1;
    }

    // The zoom the element is drawn with: its own times every ancestor's, since a float inside a
    // zoomed panel is scaled by the panel too.
    function readZoom(el) {
      var z = 1;
      for (var node = el; node && node.nodeType === 1; node = node.parentElement) z *= ownZoom(node);
      return z > 0 && isFinite(z) ? z : 1;
    }

    // Engines disagree on whether bounding rectangles of zoomed elements are in viewport pixels
    // (current Chromium) or already divided by the zoom (WebKit, older Chromium). One probe tells.
    var rectsAreVisual = null;
    function rectScale(zoom) {
      if (zoom === 1) return 1;
      if (rectsAreVisual === null) {
        var probe = doc.createElement('div');
        probe.style.cssText = 'position:absolute;left:-9999px;top:0;width:100px;height:1px;zoom:2;visibility:hidden';
        (doc.body || doc.documentElement).appendChild(probe);
        rectsAreVisual = probe.getBoundingClientRect().width > 150;
        probe.remove();
      }
      return rectsAreVisual ? zoom : 1;
    }

    function isFixed(el) {
      var cs = computed(el);
      return !!cs && cs.position === 'fixed';
    }

    function getPositionParent(el) {
      var root = doc.documentElement;
      if (!el || isFixed(el)) return root;
      return el.offsetParent || root;
    }

    function rootLike(parent) {
      return parent === doc.documentElement || parent === doc.body;
    }

    function visualToStylePos(el) {
      var rect = el.getBoundingClientRect();
      var zoom = readZoom(el);
      var scale = rectScale(zoom);
      var parent = getPositionParent(el);
      var left;
      var top;
      if (rootLike(parent) || isFixed(el)) {
        left = rect.left / scale;
        top = rect.top / scale;
      } else {
        var pr = parent.getBoundingClientRect();
        left = (rect.left - pr.left) / scale + (parent.scrollLeft || 0);
        top = (rect.top - pr.top) / scale + (parent.scrollTop || 0);
      }
      return {
        left: left, top: top, width: rect.width / scale, height: rect.height / scale,
        parent: parent, zoom: zoom, rect: rect
      };
    }

    // Pins the element where it is seen, so that dropping a centring transform does not make it jump.
    function pinAtVisualPos(el) {
      var pos = visualToStylePos(el);
      el.style.left = pos.left + 'px';
      el.style.top = pos.top + 'px';
      el.style.right = 'auto';
      el.style.bottom = 'auto';
      el.style.transform = 'none';
      return pos;
    }

    function clampStylePos(el, left, top, margin) {
      var m = Number(margin) || 0;
      var zoom = readZoom(el);
      var parent = getPositionParent(el);
      var maxLeft;
      var maxTop;
      if (isFixed(el) || rootLike(parent)) {
        var rect = el.getBoundingClientRect();
        var scale = rectScale(zoom);
        maxLeft = (global.innerWidth - rect.width) / scale - m;
        maxTop = (global.innerHeight - rect.height) / scale - m;
      } else {
        maxLeft = parent.clientWidth - el.offsetWidth - m;
        maxTop = parent.clientHeight - el.offsetHeight - m;
      }
      maxLeft = Math.max(m, maxLeft);
      maxTop = Math.max(m, maxTop);
      return {
        left: Math.min(maxLeft, Math.max(m, Number(left) || 0)),
        top: Math.min(maxTop, Math.max(m, Number(top) || 0))
      };
    }

    return Object.freeze({
      readZoom: readZoom,
      getPositionParent: getPositionParent,
      visualToStylePos: visualToStylePos,
      pinAtVisualPos: pinAtVisualPos,
      clampStylePos: clampStylePos
    });
  });
})(typeof self !== 'undefined' ? self : globalThis);
