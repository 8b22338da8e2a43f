// The portfolio's page: the account's equity and drawdown, each chart's contribution, the
// charts' figures, the correlation of their daily profits, and one chart's own report at a time.
(function () {
  'use strict';

  const { el, drawPage } = window.BrindlemoxieFigures;
  drawPage(draw, 'report');

  function draw() {
    const LC = window.LightweightCharts;
    const data = JSON.parse(document.getElementById('report-data').textContent);
    const THEME = { background: '#ffffff', text: '#3c4652', grid: '#f0f2f6', border: '#d6dbe3',
      up: '#26a69a', down: '#ef5350' };
    const COLORS = ['#1e63d6', '#f08c00', '#0f8b6d', '#8e24aa', '#d32f2f', '#0097a7', '#6d4c41',
      '#455a64', '#c2185b', '#7cb342'];
    const moneyFormat = new Intl.NumberFormat('en-US', { minimumFractionDigits: 2, maximumFractionDigits: 2 });
    const countFormat = new Intl.NumberFormat('en-US', { maximumFractionDigits: 0 });
    const money = (v) => (v === null ? '–' : moneyFormat.format(v));
    const percent = (v) => (v === null ? '–' : v.toFixed(1) + '%');
    const signClass = (v) => (v > 0 ? 'gain' : v < 0 ? 'loss' : '');

    function chartOptions() {
      return {
        autoSize: true,
        layout: { background: { type: 'solid', color: THEME.background }, textColor: THEME.text,
          fontSize: 11, panes: { separatorColor: THEME.border } },
        grid: { vertLines: { color: THEME.grid }, horzLines: { color: THEME.grid } },
        rightPriceScale: { borderColor: THEME.border, minimumWidth: 86 },
        timeScale: { borderColor: THEME.border, timeVisible: false,
          minBarSpacing: 0.0001, rightOffset: 0, fixLeftEdge: true, fixRightEdge: true },
        handleScroll: false,
        handleScale: false,
      };
    }
    const moneyScale = { type: 'custom', formatter: (v) => countFormat.format(v), minMove: 0.01 };

    document.getElementById('title').textContent = data.title;
    const details = document.getElementById('details');
    for (const [name, value] of data.details) details.append(el('div', null, el('dt', null, name), el('dd', null, value)));

    // The account's equity, with its drawdown from the highest equity before, in percent.
    const equityChart = LC.createChart(document.getElementById('equity-chart'), chartOptions());
    const equitySeries = equityChart.addSeries(LC.BaselineSeries, {
      baseValue: { type: 'price', price: data.stats.initialCapital },
      topLineColor: THEME.up, topFillColor1: 'rgba(38,166,154,0.28)', topFillColor2: 'rgba(38,166,154,0.04)',
      bottomLineColor: THEME.down, bottomFillColor1: 'rgba(239,83,80,0.04)', bottomFillColor2: 'rgba(239,83,80,0.28)',
      lineWidth: 2, priceLineVisible: false, priceFormat: moneyScale,
    }, 0);
    const drawdownSeries = equityChart.addSeries(LC.AreaSeries, {
      lineColor: THEME.down, topColor: 'rgba(239,83,80,0.30)', bottomColor: 'rgba(239,83,80,0.05)',
      invertFilledArea: true, lineWidth: 1, priceLineVisible: false,
      priceFormat: { type: 'custom', formatter: (v) => v.toFixed(1) + '%', minMove: 0.01 },
    }, 1);
    const equityPoints = [];
    const drawdownPoints = [];
    let peak = -Infinity;
    data.days.forEach((t, i) => {
      const v = data.equity[i];
      peak = Math.max(peak, v);
      equityPoints.push({ time: t, value: v });
      drawdownPoints.push({ time: t, value: peak > 0 ? (v - peak) / peak * 100 : 0 });
    });
    equitySeries.setData(equityPoints);
    drawdownSeries.setData(drawdownPoints);
    const panes = equityChart.panes();
    if (panes.length > 1) {
      panes[0].setStretchFactor(2);
      panes[1].setStretchFactor(1);
    }
    equityChart.timeScale().fitContent();
    document.getElementById('equity-legend').append(
      el('span', { class: 'item' }, el('span', { class: 'swatch', style: `background:${THEME.up}` }), 'Equity'),
      el('span', { class: 'item' }, el('span', { class: 'swatch', style: `background:${THEME.down}` }), 'Drawdown'));

    // Each chart's own profit, open and realised, less commission, at the end of each day.
    const shareChart = LC.createChart(document.getElementById('share-chart'), chartOptions());
    const shareLegend = document.getElementById('share-legend');
    data.charts.forEach((chart, i) => {
      const color = COLORS[i % COLORS.length];
      // Named in the legend: seven names on the price scale would lie on one another.
      const series = shareChart.addSeries(LC.LineSeries, {
        color, lineWidth: 2, priceLineVisible: false, lastValueVisible: false,
        priceFormat: moneyScale,
      });
      series.setData(data.days.map((t, d) => ({ time: t, value: chart.contribution[d] })));
      shareLegend.append(el('span', { class: 'item' }, el('span', { class: 'swatch', style: `background:${color}` }), chart.name));
    });
    shareChart.timeScale().fitContent();

    // The charts' figures, a column for each reason of rejection, and the whole account.
    const reasons = [...new Set([data.stats, ...data.charts.map((c) => c.stats)]
      .flatMap((s) => Object.keys(s.rejectedByReason)))].sort();
    const charts = document.getElementById('charts');
    charts.className = 'figures';
    charts.append(el('thead', null, el('tr', null, ...['Chart', 'Net profit', 'Trades', 'Won',
      'Max drawdown', 'CAGR', 'Sharpe', 'Sortino', 'Calmar', 'Daily drawdown', 'Longest drawdown',
      'Orders', ...reasons.map((r) => `Rejected: ${r}`)].map((h) => el('th', null, h)))));
    const body = el('tbody');
    const fraction = (v) => (v === null || v === undefined ? '–' : (v * 100).toFixed(1) + '%');
    const ratio = (v) => (v === null || v === undefined ? '–' : v.toFixed(2));
    const row = (name, stats, figures, total) => el('tr', total ? { class: 'total' } : null,
      el('td', null, name),
      el('td', { class: signClass(stats.netProfit) }, money(stats.netProfit)),
      el('td', null, countFormat.format(stats.trades)),
      el('td', null, percent(stats.winRatePercent)),
      el('td', null, money(stats.maxDrawdown)),
      el('td', { class: signClass(figures.cagr) }, fraction(figures.cagr)),
      el('td', { class: signClass(figures.sharpe) }, ratio(figures.sharpe)),
      el('td', { class: signClass(figures.sortino) }, ratio(figures.sortino)),
      el('td', { class: signClass(figures.calmar) }, ratio(figures.calmar)),
      el('td', null, fraction(figures.maxDrawdown)),
      el('td', null, `${countFormat.format(figures.longestDrawdown)} days`),
      el('td', null, countFormat.format(stats.ordersSent)),
      ...reasons.map((r) => el('td', null, countFormat.format(stats.rejectedByReason[r] || 0))));
    for (const chart of data.charts) body.append(row(chart.name, chart.stats, chart.figures, false));
    const account = data.figures ? data.figures.statistics : null;
    body.append(row('Account', data.stats, account ? {
      cagr: account.cagr, sharpe: account.sharpe, sortino: account.sortino, calmar: account.calmar,
      maxDrawdown: account.max_drawdown ? account.max_drawdown.fraction : null,
      longestDrawdown: account.longest_drawdown.days,
    } : {}, true));
    charts.append(body);

    const correlation = document.getElementById('correlation');
    correlation.className = 'figures';
    correlation.append(el('thead', null, el('tr', null, el('th', null, ''),
      ...data.charts.map((c) => el('th', null, c.name)))));
    const matrix = el('tbody');
    for (const chart of data.charts) {
      matrix.append(el('tr', null, el('th', null, chart.name), ...chart.correlation.map((v) => {
        if (v === null) return el('td', null, '–');
        const hue = v >= 0 ? '220,90%' : '0,80%';
        return el('td', { style: `background:hsla(${hue},55%,${(Math.abs(v) * 0.6).toFixed(2)})` }, v.toFixed(2));
      })));
    }
    correlation.append(matrix);

    // The account's statistics, its days under water and its months.
    const figurePages = window.BrindlemoxieFigures;
    figurePages.fillStatistics(document.getElementById('stats'), data.figures, data.stats);
    if (data.figures && data.figures.daily.day.length > 0) {
      figurePages.drawUnderwater(LC, document.getElementById('underwater-chart'), data.figures,
        chartOptions());
      figurePages.fillMonths(document.getElementById('months'), data.figures.statistics);
    } else {
      document.getElementById('underwater-card').hidden = true;
      document.getElementById('months-card').hidden = true;
    }

    // One chart's own report at a time: loading twenty at once would be slow. The frame takes
    // the height its page says, so the chart's report shows whole, without a scrollbar of its
    // own.
    const select = document.getElementById('chart-select');
    const frame = document.getElementById('chart-frame');
    window.addEventListener('message', (event) => {
      const height = event.data && event.data.brindlemoxieHeight;
      if (event.source === frame.contentWindow && typeof height === 'number' && height > 0) {
        frame.style.height = `${Math.ceil(height)}px`;
      }
    });
    data.charts.forEach((chart, i) => select.append(el('option', { value: String(i) }, chart.name)));
    select.addEventListener('change', () => { frame.src = data.charts[Number(select.value)].report; });
    if (data.charts.length > 0) frame.src = data.charts[0].report;
    document.body.dataset.ready = '1';
  }
})();
