// What the chart's quote board and its toolbar button show, for the toolbar tests of the main
// window and of a pop-out: hidden or not, the stored switch, the button's pressed state.
'use strict';

function quoteBoard(page) {
  return page.evaluate(() => {
    const btn = document.getElementById('btnToggleQuote');
    return {
      hidden: document.getElementById('chartQuote').classList.contains('is-quote-hidden'),
      key: localStorage.getItem('zolt:chartQuoteBoardVisible'),
      active: btn.classList.contains('active'), pressed: btn.getAttribute('aria-pressed'),
    };
  });
}

module.exports = { quoteBoard };
