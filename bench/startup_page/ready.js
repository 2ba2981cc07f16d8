// The trivial page of the start-up benchmark: ready as soon as its document is.
window.addEventListener('DOMContentLoaded', function () { window.__appReady = true; });
