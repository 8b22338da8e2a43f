// The report page: the charts, the bar panel and the tables, built from the data element.
(function () {
  'use strict';

  const { el, drawPage } = window.BrindlemoxieFigures;
  drawPage(draw, 'report');

  function draw() {
    const LC = window.LightweightCharts;
    const data = JSON.parse(document.getElementById('report-data').textContent);
    const bars = data.bars;
    const barCount = bars.t.length;
    const stats = data.stats;

    const THEME = {
      background: '#ffffff',
      text: '#3c4652',
      grid: '#f0f2f6',
      border: '#d6dbe3',
      up: '#26a69a',
      down: '#ef5350',
    };

    // The system's lines: name as the rules call it, then how it is drawn.
    const LINE_STYLE = {
      EntryHighestPrice: { label: 'Entry channel', color: '#1e63d6', style: 0, group: 'entry' },
      EntryLowestPrice: { label: 'Entry channel', color: '#1e63d6', style: 0, group: 'entry' },
      fsDonchianHi: { label: 'Fail-safe channel', color: '#f08c00', style: 2, group: 'failsafe' },
      fsDonchianLo: { label: 'Fail-safe channel', color: '#f08c00', style: 2, group: 'failsafe' },
      ExitHighestPrice: { label: 'Exit channel', color: '#0097a7', style: 1, group: 'exit' },
      ExitLowestPrice: { label: 'Exit channel', color: '#0097a7', style: 1, group: 'exit' },
      N: { label: 'N', color: '#455a64', style: 0, group: 'n', pane: 1 },
    };
    const SWATCH_CLASS = ['', 'dotted', 'dashed'];

    // Markers of the fills by kind, for long (buying) and short (selling) orders.
    const FILL_STYLE = {
      entry: { label: 'Entry', buy: '#0f8b6d', sell: '#d32f2f', size: 1.3 },
      add: { label: 'Added unit', buy: '#5cc0a8', sell: '#f08a80', size: 0.9 },
      exit: { label: 'Exit', buy: '#263238', sell: '#263238', size: 1.1 },
      stop: { label: 'Stop', buy: '#8e24aa', sell: '#8e24aa', size: 1.1 },
    };
    const REJECTED_COLOR = '#a0a7b1';

    const moneyFormat = new Intl.NumberFormat('en-US', {
      minimumFractionDigits: 2, maximumFractionDigits: 2,
    });
    const countFormat = new Intl.NumberFormat('en-US', { maximumFractionDigits: 0 });
    const pricePrecision = data.pricePrecision;

    const num = (v) => (typeof v === 'string' ? Number(v) : v);
    const isNum = (v) => v !== null && v !== undefined && !Number.isNaN(num(v));
    const money = (v) => (isNum(v) ? moneyFormat.format(num(v)) : '–');
    const signedMoney = (v) => (isNum(v) && num(v) > 0 ? '+' : '') + money(v);
    const percent = (v, digits = 2) => (isNum(v) ? num(v).toFixed(digits) + '%' : '–');
    const price = (v) => (isNum(v) ? num(v).toFixed(pricePrecision) : '–');
    const lots = (v) => (isNum(v) ? String(num(v)) : '–');
    const pad2 = (n) => String(n).padStart(2, '0');
    const isoDate = (yyyymmdd) => {
      if (!yyyymmdd) return '–';
      const d = Number(yyyymmdd);
      return `${Math.floor(d / 10000)}-${pad2(Math.floor(d / 100) % 100)}-${pad2(d % 100)}`;
    };
    const intraday = bars.t.some((t) => t % 86400 !== 0);
    const barTime = (bar) => {
      const d = new Date(bars.t[bar] * 1000);
      const date = `${d.getUTCFullYear()}-${pad2(d.getUTCMonth() + 1)}-${pad2(d.getUTCDate())}`;
      if (!intraday) return date;
      return `${date} ${pad2(d.getUTCHours())}:${pad2(d.getUTCMinutes())}:${pad2(d.getUTCSeconds())}`;
    };
    const signClass = (v) => (isNum(v) && num(v) > 0 ? 'gain' : isNum(v) && num(v) < 0 ? 'loss' : '');


    // Rows of a column store grouped by bar: the rows of bar b are order[start[b] .. start[b+1]).
    function indexByBar(barColumn) {
      const start = new Int32Array(barCount + 1);
      for (const b of barColumn) if (b < barCount) start[b + 1]++;
      for (let b = 0; b < barCount; b++) start[b + 1] += start[b];
      const next = start.slice(0, barCount);
      const order = new Int32Array(start[barCount]);
      barColumn.forEach((b, row) => {
        if (b < barCount) order[next[b]++] = row;
      });
      return (bar) => Array.from(order.subarray(start[bar], start[bar + 1]));
    }

    function chartOptions(extra) {
      return Object.assign({
        autoSize: true,
        layout: {
          background: { type: 'solid', color: THEME.background },
          textColor: THEME.text,
          fontSize: 11,
          panes: { separatorColor: THEME.border, enableResize: true },
        },
        grid: { vertLines: { color: THEME.grid }, horzLines: { color: THEME.grid } },
        rightPriceScale: { borderColor: THEME.border, minimumWidth: 86 },
        timeScale: {
          borderColor: THEME.border,
          timeVisible: intraday,
          secondsVisible: false,
          // Bounds how many bars one frame draws, so zoom and pan cost the same on any run.
          minBarSpacing: 0.5,
          rightOffset: 4,
        },
        crosshair: { mode: LC.CrosshairMode.Normal },
      }, extra);
    }

    // --- Header --------------------------------------------------------------------------------

    const details = document.getElementById('details');
    for (const [name, value] of data.details) details.append(el('div', {}, el('dt', {}, name), el('dd', {}, value)));

    // --- Price chart ---------------------------------------------------------------------------

    const priceElement = document.getElementById('price-chart');
    const priceChart = LC.createChart(priceElement, chartOptions());
    const priceFormat = { type: 'price', precision: pricePrecision, minMove: data.priceStep };
    const candles = priceChart.addSeries(LC.CandlestickSeries, {
      upColor: THEME.up, downColor: THEME.down, borderVisible: false,
      wickUpColor: THEME.up, wickDownColor: THEME.down, priceFormat,
    });
    const candleData = new Array(barCount);
    for (let i = 0; i < barCount; i++) {
      const o = bars.o[i], h = bars.h[i], l = bars.l[i], c = bars.c[i];
      candleData[i] = o === null || h === null || l === null || c === null
        ? { time: bars.t[i] }
        : { time: bars.t[i], open: o, high: h, low: l, close: c };
    }
    candles.setData(candleData);

    const lineSeries = [];
    for (const line of data.lines) {
      const style = LINE_STYLE[line.name] || { label: line.name, color: '#607d8b', style: 0, group: line.name };
      const isN = style.pane === 1;
      const series = priceChart.addSeries(LC.LineSeries, {
        color: style.color,
        lineWidth: isN ? 2 : 1,
        lineStyle: style.style,
        priceLineVisible: false,
        lastValueVisible: isN,
        crosshairMarkerVisible: false,
        title: isN ? 'N' : '',
        priceFormat: isN ? { type: 'price', precision: pricePrecision + 2, minMove: data.priceStep / 100 } : priceFormat,
      }, isN ? 1 : 0);
      const points = new Array(barCount);
      for (let i = 0; i < barCount; i++) {
        const v = line.values[i];
        points[i] = v === null ? { time: bars.t[i] } : { time: bars.t[i], value: v };
      }
      series.setData(points);
      lineSeries.push({ name: line.name, style, series, values: line.values });
    }
    const panes = priceChart.panes();
    if (panes.length > 1) {
      panes[0].setStretchFactor(4);
      panes[1].setStretchFactor(1);
    }

    // Orders: a marker for each, at the fill price; rejected ones grey, beside the bar.
    const orders = data.orders;
    const markers = [];
    for (let i = 0; i < orders.bar.length; i++) {
      const bar = orders.bar[i];
      if (bar >= barCount) continue;
      const buy = orders.op[i] === 'Buy' || orders.op[i] === 'BuyToCover';
      const kind = orders.kind[i];
      if (kind === 'rejected') {
        markers.push({
          time: bars.t[bar], position: buy ? 'belowBar' : 'aboveBar', shape: 'circle',
          color: REJECTED_COLOR, size: 0.7, id: 'r' + i,
        });
        continue;
      }
      const style = FILL_STYLE[kind];
      const atPrice = isNum(orders.fillPrice[i]);
      markers.push({
        time: bars.t[bar],
        position: atPrice ? (buy ? 'atPriceTop' : 'atPriceBottom') : (buy ? 'belowBar' : 'aboveBar'),
        price: atPrice ? num(orders.fillPrice[i]) : undefined,
        shape: buy ? 'arrowUp' : 'arrowDown',
        color: buy ? style.buy : style.sell,
        size: style.size,
        id: 'f' + i,
      });
    }
    // The plugin wants the markers in time order; equal times keep the log's order.
    markers.sort((a, b) => a.time - b.time);
    const markerPlugin = LC.createSeriesMarkers(candles, markers, { autoScale: false });
    const placed = markerPlugin.markers();
    priceElement.dataset.fillMarkers = String(placed.filter((m) => m.id[0] === 'f').length);
    priceElement.dataset.rejectedMarkers = String(placed.filter((m) => m.id[0] === 'r').length);

    // Legend: the lines (a click hides or shows a channel) and the marker kinds.
    const priceLegend = document.getElementById('price-legend');
    const groups = new Map();
    for (const line of lineSeries) {
      if (!groups.has(line.style.group)) groups.set(line.style.group, { style: line.style, members: [] });
      groups.get(line.style.group).members.push(line.series);
    }
    for (const { style, members } of groups.values()) {
      const item = el('span', { class: 'item toggle', title: 'Show or hide' },
        el('span', { class: 'swatch ' + SWATCH_CLASS[style.style], style: `border-top-color:${style.color}` }),
        style.label);
      let visible = true;
      item.addEventListener('click', () => {
        visible = !visible;
        for (const series of members) series.applyOptions({ visible });
        item.classList.toggle('off', !visible);
      });
      priceLegend.append(item);
    }
    for (const style of Object.values(FILL_STYLE)) {
      priceLegend.append(el('span', { class: 'item' },
        el('span', { class: 'glyph', style: `color:${style.buy}` }, '▲'),
        el('span', { class: 'glyph', style: `color:${style.sell}` }, '▼'), style.label));
    }
    priceLegend.append(el('span', { class: 'item' },
      el('span', { class: 'glyph', style: `color:${REJECTED_COLOR}` }, '●'), 'Rejected'));

    // --- Equity chart --------------------------------------------------------------------------

    const equity = data.equity;
    const equityByBar = new Float64Array(barCount).fill(NaN);
    const positionByBar = new Float64Array(barCount).fill(NaN);
    for (let i = 0; i < equity.bar.length; i++) {
      const bar = equity.bar[i];
      if (bar >= barCount || !isNum(equity.equity[i])) continue;
      equityByBar[bar] = num(equity.equity[i]);
      positionByBar[bar] = isNum(equity.position[i]) ? num(equity.position[i]) : NaN;
    }
    const drawdownByBar = new Float64Array(barCount).fill(NaN);
    let peak = -Infinity;
    for (let i = 0; i < barCount; i++) {
      const v = equityByBar[i];
      if (Number.isNaN(v)) continue;
      peak = Math.max(peak, v);
      drawdownByBar[i] = peak > 0 ? (v - peak) / peak * 100 : 0;
    }

    const equityElement = document.getElementById('equity-chart');
    // The whole run at a glance: it does not zoom, shows the price chart's window and moves
    // that window to the bar clicked.
    const equityChart = LC.createChart(equityElement, chartOptions({
      handleScroll: false,
      handleScale: false,
    }));
    equityChart.timeScale().applyOptions({
      minBarSpacing: 0.0001, rightOffset: 0, fixLeftEdge: true, fixRightEdge: true,
    });
    const equitySeries = equityChart.addSeries(LC.BaselineSeries, {
      baseValue: { type: 'price', price: num(stats.initialCapital) || 0 },
      topLineColor: THEME.up, topFillColor1: 'rgba(38,166,154,0.28)', topFillColor2: 'rgba(38,166,154,0.04)',
      bottomLineColor: THEME.down, bottomFillColor1: 'rgba(239,83,80,0.04)', bottomFillColor2: 'rgba(239,83,80,0.28)',
      lineWidth: 2, priceLineVisible: false, crosshairMarkerVisible: true,
      priceFormat: { type: 'custom', formatter: (v) => countFormat.format(v), minMove: 0.01 },
    }, 0);
    const drawdownSeries = equityChart.addSeries(LC.AreaSeries, {
      lineColor: THEME.down, topColor: 'rgba(239,83,80,0.30)', bottomColor: 'rgba(239,83,80,0.05)',
      invertFilledArea: true, lineWidth: 1, priceLineVisible: false,
      priceFormat: { type: 'custom', formatter: (v) => v.toFixed(1) + '%', minMove: 0.01 },
    }, 1);
    const equityPoints = new Array(barCount);
    const drawdownPoints = new Array(barCount);
    for (let i = 0; i < barCount; i++) {
      const t = bars.t[i];
      equityPoints[i] = Number.isNaN(equityByBar[i]) ? { time: t } : { time: t, value: equityByBar[i] };
      drawdownPoints[i] = Number.isNaN(drawdownByBar[i]) ? { time: t } : { time: t, value: drawdownByBar[i] };
    }
    equitySeries.setData(equityPoints);
    drawdownSeries.setData(drawdownPoints);
    const equityPanes = equityChart.panes();
    if (equityPanes.length > 1) {
      equityPanes[0].setStretchFactor(2);
      equityPanes[1].setStretchFactor(1);
    }
    const equityLegend = document.getElementById('equity-legend');
    equityLegend.append(
      el('span', { class: 'item' }, el('span', { class: 'swatch', style: `border-top-color:${THEME.up}` }),
        'Equity (against the initial capital)'),
      el('span', { class: 'item' }, el('span', { class: 'swatch', style: `border-top-color:${THEME.down}` }),
        'Drawdown from the peak, %'),
      el('span', { class: 'item' }, el('span', { class: 'swatch band' }), 'Window of the price chart (a click moves it)'));

    equityChart.timeScale().fitContent();
    new ResizeObserver(() => equityChart.timeScale().fitContent()).observe(equityElement);

    // Both charts have a point for every bar, so a logical range means the same bars in both.
    const windowBand = el('div', { class: 'window-band' });
    equityElement.append(windowBand);
    function showWindow() {
      const range = priceChart.timeScale().getVisibleLogicalRange();
      const scale = equityChart.timeScale();
      if (range === null || barCount === 0) {
        windowBand.style.display = 'none';
        return;
      }
      // The scale places whole bar indexes only.
      const left = scale.logicalToCoordinate(Math.max(0, Math.floor(range.from)));
      const right = scale.logicalToCoordinate(Math.min(barCount - 1, Math.ceil(range.to)));
      if (left === null || right === null) return;
      windowBand.style.display = 'block';
      windowBand.style.left = `${left}px`;
      windowBand.style.width = `${Math.max(2, right - left)}px`;
      windowBand.style.height = `${equityElement.clientHeight - scale.height()}px`;
    }
    priceChart.timeScale().subscribeVisibleLogicalRangeChange(() => requestAnimationFrame(showWindow));
    equityChart.timeScale().subscribeSizeChange(() => requestAnimationFrame(showWindow));
    equityChart.subscribeClick((param) => {
      if (param.logical === undefined || param.logical === null) return;
      const range = priceChart.timeScale().getVisibleLogicalRange();
      const half = range === null ? 250 : (range.to - range.from) / 2;
      priceChart.timeScale().setVisibleLogicalRange({ from: param.logical - half, to: param.logical + half });
    });
    let syncing = false;

    // --- Bar panel -----------------------------------------------------------------------------

    // Commentary comes as steps between the lines' bars, label indexes and the rest of each text.
    const commentary = data.commentary;
    const commentaryBar = new Int32Array(commentary.step.length);
    for (let i = 0, bar = 0; i < commentaryBar.length; i++) {
      bar += commentary.step[i];
      commentaryBar[i] = bar;
    }
    const commentaryText = (i) => commentary.labels[commentary.label[i]] + commentary.value[i];
    const commentaryOf = indexByBar(commentaryBar);
    const ordersOf = indexByBar(orders.bar);
    const barInfo = document.getElementById('bar-info');

    function kv(rows) {
      return el('table', { class: 'kv' }, ...rows.map(([k, v, cls]) => el('tr', {}, el('td', {}, k), el('td', { class: cls || '' }, v))));
    }

    function showBar(bar) {
      barInfo.dataset.bar = String(bar);
      const rows = [
        ['Open', price(bars.o[bar])], ['High', price(bars.h[bar])],
        ['Low', price(bars.l[bar])], ['Close', price(bars.c[bar])],
      ];
      const system = lineSeries.map((line) => [line.name, line.style.pane === 1
        ? (isNum(line.values[bar]) ? num(line.values[bar]).toFixed(pricePrecision + 2) : '–')
        : price(line.values[bar])]);
      const account = [];
      if (!Number.isNaN(equityByBar[bar])) {
        account.push(['Position', Number.isNaN(positionByBar[bar]) ? '–' : String(positionByBar[bar])]);
        account.push(['Equity', money(equityByBar[bar])]);
        account.push(['Drawdown', percent(drawdownByBar[bar])]);
      }
      const orderItems = ordersOf(bar).map((i) => {
        const kind = orders.kind[i];
        const buy = orders.op[i] === 'Buy' || orders.op[i] === 'BuyToCover';
        const color = kind === 'rejected' ? REJECTED_COLOR : (buy ? FILL_STYLE[kind].buy : FILL_STYLE[kind].sell);
        const label = kind === 'rejected' ? 'rejected' : FILL_STYLE[kind].label.toLowerCase();
        const what = kind === 'rejected'
          ? `${orders.op[i]} ${lots(orders.lots[i])} @ ${price(orders.price[i])}: ${orders.reason[i]}`
          : `${orders.op[i]} ${lots(orders.filledLots[i])} @ ${price(orders.fillPrice[i])}` +
            (orders.reason[i] ? ` (${orders.reason[i]})` : '');
        return el('li', {}, el('span', { class: 'tag', style: `background:${color}` }, label), what);
      });
      const lines = commentaryOf(bar).map((i) => el('li', {}, commentaryText(i)));
      barInfo.replaceChildren(...[
        el('div', { class: 'when' }, barTime(bar)),
        el('div', { class: 'index' }, `bar ${bar}`),
        el('div', { class: 'ohlc' }, ...rows.map(([k, v]) => el('span', {}, el('b', {}, k[0]), ' ', v))),
        el('h3', {}, 'Commentary'),
        lines.length ? el('ol', { id: 'commentary-lines' }, ...lines) : el('div', { class: 'none', id: 'commentary-lines' }, 'none'),
        el('h3', {}, 'Orders'),
        orderItems.length ? el('ul', {}, ...orderItems) : el('div', { class: 'none' }, 'none'),
        system.length ? el('h3', {}, 'System') : null, system.length ? kv(system) : null,
        account.length ? el('h3', {}, 'Account') : null, account.length ? kv(account) : null,
      ].filter((node) => node !== null));
    }

    let pendingBar = -1;
    function requestBar(bar) {
      if (bar < 0 || bar >= barCount) return;
      if (pendingBar < 0) {
        requestAnimationFrame(() => {
          const b = pendingBar;
          pendingBar = -1;
          if (String(b) !== barInfo.dataset.bar) showBar(b);
        });
      }
      pendingBar = bar;
    }

    function followCrosshair(source, target, targetSeries, valueOf) {
      source.subscribeCrosshairMove((param) => {
        if (syncing) return;
        if (param.logical === undefined || param.logical === null || param.time === undefined) {
          syncing = true;
          target.clearCrosshairPosition();
          syncing = false;
          return;
        }
        const bar = Math.round(param.logical);
        requestBar(bar);
        const value = valueOf(bar);
        syncing = true;
        if (Number.isNaN(value)) target.clearCrosshairPosition();
        else target.setCrosshairPosition(value, param.time, targetSeries);
        syncing = false;
      });
    }
    followCrosshair(priceChart, equityChart, equitySeries, (bar) => equityByBar[bar]);
    followCrosshair(equityChart, priceChart, candles, (bar) => (bars.c[bar] === null ? NaN : bars.c[bar]));

    // --- Statistics, under water and the months ---------------------------------------------

    const figures = data.figures;
    const figurePages = window.BrindlemoxieFigures;
    figurePages.fillStatistics(document.getElementById('stats'), figures, stats);
    if (figures && figures.daily.day.length > 0) {
      figurePages.drawUnderwater(LC, document.getElementById('underwater-chart'), figures,
        chartOptions({ handleScroll: false, handleScale: false }));
      figurePages.fillMonths(document.getElementById('months'), figures.statistics);
    } else {
      document.getElementById('underwater-card').hidden = true;
      document.getElementById('months-card').hidden = true;
    }

    // --- Trades --------------------------------------------------------------------------------

    const trades = data.trades;
    const tradeDetails = figures ? figures.tradeDetails : [];
    const tradesTable = document.getElementById('trades');
    const heads = ['#', 'Side', 'Entry', 'Exit', 'Reason', 'Bars', 'Days', 'Lots', 'Entry price',
      'Exit price', 'Profit', 'Return', 'Adverse', 'Favourable', 'Commission'];
    tradesTable.append(el('thead', {}, el('tr', {}, ...heads.map((h) => el('th', {}, h)))));
    const body = el('tbody');
    const tradeCount = trades.side ? trades.side.length : 0;
    const when = (bar) => (bar < barCount ? barTime(bar) : '–');
    const tradeRow = (i, t, detail, open) => el('tr', { 'data-entry': t.entryBar, 'data-exit': t.exitBar, class: open ? 'open' : '' },
      el('td', {}, open ? 'open' : i + 1),
      el('td', { class: t.long ? 'gain' : 'loss' }, t.long ? 'long' : 'short'),
      el('td', {}, when(t.entryBar)),
      el('td', {}, when(t.exitBar)),
      el('td', {}, detail ? detail.reason : '–'),
      el('td', {}, t.exitBar - t.entryBar),
      el('td', {}, detail ? detail.days : '–'),
      el('td', {}, lots(t.lots)),
      el('td', {}, price(t.entryPrice)),
      el('td', {}, price(t.exitPrice)),
      el('td', { class: signClass(t.profit) }, signedMoney(t.profit)),
      el('td', { class: signClass(detail && detail.return) }, detail ? figurePages.fraction(detail.return) : '–'),
      el('td', { class: detail && num(detail.adverse) < 0 ? 'loss' : '' }, detail ? money(detail.adverse) : '–'),
      el('td', { class: detail && num(detail.favourable) > 0 ? 'gain' : '' }, detail ? money(detail.favourable) : '–'),
      el('td', {}, t.commission === undefined ? '–' : money(t.commission)));
    for (let i = 0; i < tradeCount; i++) {
      const side = trades.side[i];
      body.append(tradeRow(i, {
        long: side === 'long' || num(side) > 0,
        entryBar: num(trades.entry_bar[i]), exitBar: num(trades.exit_bar[i]), lots: trades.lots[i],
        entryPrice: trades.entry_price[i], exitPrice: trades.exit_price[i], profit: trades.profit[i],
        commission: trades.commission ? trades.commission[i] : undefined,
      }, tradeDetails[i], false));
    }
    if (figures && figures.open) {
      const o = figures.open;
      body.append(tradeRow(tradeCount, {
        long: o.side === 'long', entryBar: o.entry_bar, exitBar: o.exit_bar, lots: o.lots,
        entryPrice: o.entry_price, exitPrice: o.exit_price, profit: o.profit,
      }, o, true));
    }
    if (body.children.length === 0) body.append(el('tr', {}, el('td', { colspan: heads.length, class: 'none' }, 'No trades')));
    tradesTable.append(body);
    // A click on a trade shows it on the charts, with room around it.
    body.addEventListener('click', (event) => {
      const row = event.target.closest('tr[data-entry]');
      if (!row) return;
      const entry = Number(row.dataset.entry), exit = Number(row.dataset.exit);
      const room = Math.max(20, (exit - entry) * 0.6);
      priceChart.timeScale().setVisibleLogicalRange({ from: entry - room, to: exit + room });
      requestBar(entry);
      priceElement.scrollIntoView({ behavior: 'smooth', block: 'center' });
    });

    // --- Start ---------------------------------------------------------------------------------

    // A long run opens on its most recent bars; the whole run is a zoom away.
    const initialBars = 1000;
    if (barCount > 2 * initialBars) {
      priceChart.timeScale().setVisibleLogicalRange({ from: barCount - initialBars, to: barCount + 4 });
    } else {
      priceChart.timeScale().fitContent();
    }
    if (barCount > 0) showBar(barCount - 1);
    figurePages.reportHeightToParent();
    document.body.dataset.ready = '1';
  }
})();
