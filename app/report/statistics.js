// The statistics of a run or a portfolio's account as the pages show them: the table of every
// figure with its dates, the daily equity under water, and the returns of the months and years;
// and what the pages' scripts share. The pages load it before their own script, which finds it
// as window.BrindlemoxieFigures.
(function () {
  'use strict';

  const moneyFormat = new Intl.NumberFormat('en-US', { minimumFractionDigits: 2, maximumFractionDigits: 2 });
  const countFormat = new Intl.NumberFormat('en-US', { maximumFractionDigits: 0 });
  const num = (v) => (typeof v === 'string' ? Number(v) : v);
  const isNum = (v) => v !== null && v !== undefined && !Number.isNaN(num(v));
  const money = (v) => (isNum(v) ? moneyFormat.format(num(v)) : '–');
  const signedMoney = (v) => (isNum(v) && num(v) > 0 ? '+' : '') + money(v);
  const percent = (v, digits = 2) => (isNum(v) ? num(v).toFixed(digits) + '%' : '–');
  const fraction = (v, digits = 2) => (isNum(v) ? (num(v) * 100).toFixed(digits) + '%' : '–');
  const ratio = (v) => (isNum(v) ? num(v).toFixed(2) : '–');
  const signClass = (v) => (isNum(v) && num(v) > 0 ? 'gain' : isNum(v) && num(v) < 0 ? 'loss' : '');
  const lossClass = (v) => (isNum(v) && num(v) > 0 ? 'loss' : '');
  const pad2 = (n) => String(n).padStart(2, '0');
  const isoDate = (yyyymmdd) => {
    if (!yyyymmdd) return '–';
    const d = Number(yyyymmdd);
    return `${Math.floor(d / 10000)}-${pad2(Math.floor(d / 100) % 100)}-${pad2(d % 100)}`;
  };
  const dayText = (d) => (d ? isoDate(d) : 'the start');
  const episode = (e) => {
    if (!e || !e.trough) return '';
    return ` (${dayText(e.peak)} to ${isoDate(e.trough)}, ` +
      (e.recovery ? `recovered ${isoDate(e.recovery)})` : 'not recovered)');
  };

  function el(tag, attrs, ...children) {
    const node = document.createElement(tag);
    for (const [key, value] of Object.entries(attrs || {})) {
      if (key === 'class') node.className = value;
      else if (key === 'style') node.style.cssText = value;
      else node.setAttribute(key, value);
    }
    for (const child of children) {
      if (child === null || child === undefined) continue;
      node.append(child instanceof Node ? child : document.createTextNode(String(child)));
    }
    return node;
  }

  // Every figure into `table`: summary.json's `statistics` block (`figures.statistics`) and the
  // run's own figures (`stats`); without the block, the run's figures alone.
  function fillStatistics(table, figures, stats) {
    const statistics = figures ? figures.statistics : null;
    const statRow = (label, value, cls, sub) => table.append(
      el('tr', { class: sub ? 'sub' : '' }, el('td', {}, label), el('td', { class: cls || '' }, value)));
    statRow('Net profit', signedMoney(stats.netProfit), signClass(stats.netProfit));
    statRow('Return', percent(stats.returnPercent), signClass(stats.returnPercent));
    statRow('Initial capital', money(stats.initialCapital));
    statRow('Final equity', money(stats.finalEquity));
    if (statistics) {
      const s = statistics;
      statRow('Trading days', countFormat.format(s.trading_days));
      statRow('Annual return (CAGR)', fraction(s.cagr), signClass(s.cagr));
      statRow('Annual volatility', fraction(s.annual_volatility));
      statRow('Sharpe ratio', ratio(s.sharpe), signClass(s.sharpe));
      statRow('Sortino ratio', ratio(s.sortino), signClass(s.sortino));
      statRow('Calmar ratio', ratio(s.calmar), signClass(s.calmar));
      statRow('Ulcer index', ratio(s.ulcer_index));
      statRow('Max drawdown, daily', (s.max_drawdown ? fraction(s.max_drawdown.fraction) : '–') +
        episode(s.max_drawdown), s.max_drawdown ? lossClass(s.max_drawdown.fraction) : '');
      statRow('Max drawdown, daily, in money', (s.max_drawdown_money ? money(s.max_drawdown_money.money) : '–') +
        episode(s.max_drawdown_money), s.max_drawdown_money ? lossClass(s.max_drawdown_money.money) : '');
      const bar = s.bar_max_drawdown, barPercent = s.bar_max_drawdown_percent;
      statRow('Max drawdown, bar by bar', money(bar.money) + episode(bar), lossClass(bar.money));
      statRow('Max drawdown, bar by bar, %', percent(barPercent.percent) + episode(barPercent),
        lossClass(barPercent.percent));
      const longest = s.longest_drawdown;
      statRow('Longest drawdown', longest.days > 0
        ? `${countFormat.format(longest.days)} trading days (${dayText(longest.peak)} to ${isoDate(longest.end)}` +
          (longest.recovered ? ')' : ', not recovered)')
        : 'none');
      statRow('Best day', s.best_day ? `${fraction(s.best_day.return)} on ${isoDate(s.best_day.day)}` : '–');
      statRow('Worst day', s.worst_day ? `${fraction(s.worst_day.return)} on ${isoDate(s.worst_day.day)}` : '–');
      statRow('Days up', fraction(s.share_of_days_up, 1));
      statRow('Exposure', fraction(s.exposure, 1));
      const t = s.trades;
      statRow('Trades', `${t.count} (${t.wins} won, ${t.losses} lost)`);
      statRow('Win rate', fraction(t.win_rate, 1));
      statRow('Average trade', signedMoney(t.average), signClass(t.average));
      statRow('Average win', money(t.average_win));
      statRow('Average loss', money(t.average_loss));
      statRow('Payoff ratio', ratio(t.payoff_ratio));
      statRow('Largest win', money(t.largest_win));
      statRow('Largest loss', money(t.largest_loss));
      statRow('Most wins in a row', String(t.most_wins_in_row));
      statRow('Most losses in a row', String(t.most_losses_in_row));
      statRow('Average held', isNum(t.average_bars_held)
        ? `${num(t.average_bars_held).toFixed(1)} bars, ${num(t.average_days_held).toFixed(1)} trading days` : '–');
      statRow('Profit factor', ratio(t.profit_factor));
      statRow('Commissions', money(s.costs.commission));
      statRow('Slippage', money(s.costs.slippage));
    } else {
      statRow('Maximum drawdown, in money', money(stats.maxDrawdown), lossClass(stats.maxDrawdown));
      statRow('Maximum drawdown, %', percent(stats.maxDrawdownPercent), lossClass(stats.maxDrawdownPercent));
      statRow('Trades', `${stats.trades} (${stats.winningTrades} won, ${stats.losingTrades} lost)`);
      statRow('Win rate', percent(stats.winRatePercent, 1));
      statRow('Profit factor', isNum(stats.profitFactor) ? num(stats.profitFactor).toFixed(2)
        : (stats.trades > 0 ? 'no losses' : '–'));
    }
    statRow('Orders sent', countFormat.format(stats.ordersSent));
    statRow('Orders rejected', countFormat.format(stats.ordersRejected), stats.ordersRejected > 0 ? 'loss' : '');
    const reasons = Array.isArray(stats.rejectedByReason)
      ? stats.rejectedByReason : Object.entries(stats.rejectedByReason || {});
    for (const [reason, count] of reasons) statRow(reason, countFormat.format(count), '', true);
  }

  // The daily equity's drawdown, one point a trading day, into a chart made with `options`.
  function drawUnderwater(LC, element, figures, options) {
    const dayTime = (d) => Date.UTC(Math.floor(d / 10000), Math.floor(d / 100) % 100 - 1, d % 100) / 1000;
    const underwater = LC.createChart(element, options);
    underwater.timeScale().applyOptions({ timeVisible: false, fixLeftEdge: true, fixRightEdge: true });
    const area = underwater.addSeries(LC.AreaSeries, {
      lineColor: '#ef5350', topColor: 'rgba(239,83,80,0.05)', bottomColor: 'rgba(239,83,80,0.35)',
      invertFilledArea: true, lineWidth: 1, priceLineVisible: false,
      priceFormat: { type: 'custom', formatter: (v) => v.toFixed(1) + '%', minMove: 0.01 },
    });
    area.setData(figures.daily.day.map((d, i) => {
      const v = figures.daily.drawdown[i];
      return v === null ? { time: dayTime(d) } : { time: dayTime(d), value: -100 * v };
    }));
    underwater.timeScale().fitContent();
    element.dataset.days = String(figures.daily.day.length);
    return underwater;
  }

  // A row a year, its months and the year's own return, coloured by size.
  function fillMonths(table, statistics) {
    const MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];
    table.append(el('thead', {}, el('tr', {}, el('th', {}, 'Year'),
      ...MONTHS.map((m) => el('th', {}, m)), el('th', {}, 'Year'))));
    const byMonth = new Map(statistics.months.map((m) => [m.month, m.return]));
    const cell = (v) => {
      if (v === undefined) return el('td', {}, '');
      if (!isNum(v)) return el('td', {}, '–');
      // Deeper colour for a larger move, up to 10% a month.
      const alpha = Math.min(1, Math.abs(num(v)) / 0.1) * 0.55 + 0.08;
      const colour = num(v) >= 0 ? `rgba(38,166,154,${alpha})` : `rgba(239,83,80,${alpha})`;
      return el('td', { class: 'month', style: `background:${colour}` }, fraction(v, 1));
    };
    const body = el('tbody');
    for (const year of statistics.years) {
      body.append(el('tr', {}, el('th', {}, String(year.year)),
        ...MONTHS.map((_, m) => cell(byMonth.get(year.year * 100 + m + 1))), cell(year.return)));
    }
    table.append(body);
  }

  // Inside another page's frame, tells that page the height of this one, so that the frame
  // shows it whole instead of scrolling.
  function reportHeightToParent() {
    if (window.parent === window) return;
    document.body.classList.add('embedded');
    // The body's own height: the document's is at least the frame's, so would never shrink.
    const post = () => window.parent.postMessage(
      { brindlemoxieHeight: Math.ceil(document.body.getBoundingClientRect().height) }, '*');
    new ResizeObserver(post).observe(document.body);
    post();
  }

  // Runs a page's `draw`; if it fails, says so at the top of the page, and lets the error go on
  // to the console.
  function drawPage(draw, what) {
    try {
      draw();
    } catch (error) {
      const note = document.createElement('div');
      note.className = 'error';
      note.textContent = `The ${what} could not be drawn: ${error}`;
      document.querySelector('main').prepend(note);
      throw error;
    }
  }

  window.BrindlemoxieFigures = {
    el, drawPage, fillStatistics, drawUnderwater, fillMonths, fraction, reportHeightToParent,
  };
})();
