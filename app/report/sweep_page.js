// The sweep's page: the heatmap of a figure over two inputs, and the table of rows with each
// row's stability, per data file or across them.
(function () {
  'use strict';

  const { el, drawPage } = window.BrindlemoxieFigures;
  drawPage(draw, 'page');

  function draw() {
    const data = JSON.parse(document.getElementById('sweep-data').textContent);
    const inputs = data.inputs;
    const figures = data.figures;
    const inputCount = inputs.length;
    const ACROSS = -1;  // the files taken together

    const moneyFormat = new Intl.NumberFormat('en-US', { minimumFractionDigits: 2, maximumFractionDigits: 2 });
    const countFormat = new Intl.NumberFormat('en-US', { maximumFractionDigits: 1 });
    const show = (figure, v) => {
      if (v === null || v === undefined || Number.isNaN(v)) return '–';
      switch (figure.format) {
        case 'money': return moneyFormat.format(v);
        case 'percent': return v.toFixed(2) + '%';
        case 'fraction': return (v * 100).toFixed(2) + '%';
        case 'count': return countFormat.format(v);
        default: return v.toFixed(3);
      }
    };

    // A row: { file, at: [index of each input's value], values: [each figure] }.
    const fileRows = data.rows.map((r) => ({
      file: r[0], at: r.slice(1, 1 + inputCount), values: r.slice(1 + inputCount),
    }));
    const key = (at) => at.join(',');

    // Across files: one row a combination, each figure the mean over the files that have it.
    const acrossRows = (() => {
      const groups = new Map();
      for (const row of fileRows) {
        const k = key(row.at);
        if (!groups.has(k)) groups.set(k, { file: ACROSS, at: row.at, sums: figures.map(() => 0), counts: figures.map(() => 0) });
        const group = groups.get(k);
        row.values.forEach((v, f) => {
          if (v !== null) {
            group.sums[f] += v;
            group.counts[f] += 1;
          }
        });
      }
      return [...groups.values()].map((g) => ({
        file: ACROSS, at: g.at, values: g.sums.map((s, f) => (g.counts[f] > 0 ? s / g.counts[f] : null)),
      }));
    })();

    const state = {
      figure: Math.max(0, figures.findIndex((f) => f.key === 'net_profit')),
      x: inputCount > 0 ? 0 : -1,
      y: inputCount > 1 ? 1 : -1,
      fixed: inputs.map(() => 'best'),  // 'best' or a value's index, for the other inputs
      file: data.files.length > 1 ? ACROSS : 0,
      sort: { column: -1, down: true },
    };

    const rowsOf = (file) => (file === ACROSS ? acrossRows : fileRows.filter((r) => r.file === file));
    const better = (figure, a, b) => (figure.lowerIsBetter ? a < b : a > b);

    // The mean of the figure over each row's neighbours: the other rows of its set whose inputs
    // are each at most one value away.
    function stability(rows, f) {
      const byKey = new Map(rows.map((r) => [key(r.at), r]));
      return rows.map((row) => {
        let sum = 0;
        let count = 0;
        const offsets = new Array(inputCount).fill(-1);
        for (;;) {
          if (offsets.some((o) => o !== 0)) {
            const neighbour = byKey.get(key(row.at.map((a, i) => a + offsets[i])));
            if (neighbour && neighbour.values[f] !== null) {
              sum += neighbour.values[f];
              count += 1;
            }
          }
          let i = 0;
          while (i < inputCount && offsets[i] === 1) offsets[i++] = -1;
          if (i === inputCount) break;
          offsets[i] += 1;
        }
        return count > 0 ? sum / count : null;
      });
    }

    // --- Controls ------------------------------------------------------------------------------

    const select = (label, options, value, change) => {
      const node = el('select', { 'data-control': label });
      options.forEach(([v, text]) => node.append(el('option', { value: String(v) }, text)));
      node.value = String(value);
      node.addEventListener('change', () => { change(node.value); render(); });
      return el('label', {}, label, node);
    };
    const fileOptions = [[ACROSS, 'all files, mean'], ...data.files.map((f, i) => [i, f])];
    const inputOptions = inputs.map((input, i) => [i, input.name]);

    function controls() {
      const heat = document.getElementById('heatmap-controls');
      heat.replaceChildren(
        select('figure', figures.map((f, i) => [i, f.label]), state.figure, (v) => { state.figure = Number(v); }),
        select('across', inputOptions, state.x, (v) => { state.x = Number(v); }),
        select('down', inputOptions, state.y, (v) => { state.y = Number(v); }),
        ...inputs.map((input, i) => (i === state.x || i === state.y ? null
          : select(input.name, [['best', 'at its best'], ...input.values.map((v, j) => [j, v])], state.fixed[i],
            (v) => { state.fixed[i] = v === 'best' ? 'best' : Number(v); }))).filter((n) => n !== null),
        select('file', fileOptions, state.file, (v) => { state.file = Number(v); }));
    }

    // --- Heatmap -------------------------------------------------------------------------------

    function heatmap() {
      const table = document.getElementById('heatmap');
      const note = document.getElementById('heatmap-note');
      const figure = figures[state.figure];
      const f = state.figure;
      const rows = rowsOf(state.file);
      const xs = state.x >= 0 ? inputs[state.x].values : [''];
      const ys = state.y >= 0 && state.y !== state.x ? inputs[state.y].values : [''];
      const cells = ys.map(() => xs.map(() => null));
      for (const row of rows) {
        const v = row.values[f];
        if (v === null) continue;
        const fits = row.at.every((a, i) => i === state.x || i === state.y || state.fixed[i] === 'best' || state.fixed[i] === a);
        if (!fits) continue;
        const cx = state.x >= 0 ? row.at[state.x] : 0;
        const cy = state.y >= 0 && state.y !== state.x ? row.at[state.y] : 0;
        if (cells[cy][cx] === null || better(figure, v, cells[cy][cx])) cells[cy][cx] = v;
      }
      const shown = cells.flat().filter((v) => v !== null);
      const low = Math.min(...shown), high = Math.max(...shown);
      const colour = (v) => {
        // Green for the better end, red for the worse; white between, or at zero across signs.
        const good = figure.lowerIsBetter ? -1 : 1;
        let t;
        if (low < 0 && high > 0) t = v >= 0 ? v / high : -v / low;
        else t = high > low ? 2 * (v - low) / (high - low) - 1 : 0;
        t *= good;
        const alpha = (0.12 + 0.6 * Math.abs(t)).toFixed(3);
        return t >= 0 ? `rgba(38,166,154,${alpha})` : `rgba(239,83,80,${alpha})`;
      };
      table.replaceChildren(
        el('thead', {}, el('tr', {},
          el('th', { class: 'axis' }, `${state.y >= 0 ? inputs[state.y].name : ''} \\ ${state.x >= 0 ? inputs[state.x].name : ''}`),
          ...xs.map((x) => el('th', {}, x)))),
        el('tbody', {}, ...ys.map((y, r) => el('tr', {}, el('th', {}, y), ...xs.map((_, c) => {
          const v = cells[r][c];
          return v === null ? el('td', { class: 'none' }, '–')
            : el('td', { style: `background:${colour(v)}`, 'data-value': String(v) }, show(figure, v));
        })))));
      const others = inputs.map((input, i) => (i === state.x || i === state.y ? null
        : `${input.name} ${state.fixed[i] === 'best' ? 'at its best' : '= ' + input.values[state.fixed[i]]}`))
        .filter((t) => t !== null);
      note.textContent = `${figure.label}${figure.lowerIsBetter ? ' (lower is better)' : ''}` +
        `${state.file === ACROSS ? ', the mean over the files' : ', ' + data.files[state.file]}` +
        (others.length ? `; ${others.join(', ')}` : '') + '.';
    }

    // --- Rows ----------------------------------------------------------------------------------

    function rowsTable() {
      const table = document.getElementById('rows');
      const rows = rowsOf(state.file);
      const f = state.figure;
      const stable = stability(rows, f);
      const columns = [
        ...inputs.map((input, i) => ({ head: input.name, value: (r) => r.at[i], text: (r) => input.values[r.at[i]] })),
        { head: 'file', cls: 'file', value: (r) => r.file, text: (r) => (r.file === ACROSS ? 'all, mean' : data.files[r.file]) },
        ...figures.map((figure, j) => ({ head: figure.label, value: (r) => r.values[j], text: (r) => show(figure, r.values[j]) })),
        { head: `stability of ${figures[f].label}`, value: (r, k) => stable[k], text: (r, k) => show(figures[f], stable[k]) },
      ];
      const order = rows.map((_, k) => k);
      if (state.sort.column >= 0) {
        const column = columns[state.sort.column];
        const sign = state.sort.down ? -1 : 1;
        order.sort((a, b) => {
          const va = column.value(rows[a], a), vb = column.value(rows[b], b);
          if (va === null && vb === null) return a - b;
          if (va === null) return 1;
          if (vb === null) return -1;
          return va !== vb ? sign * (va < vb ? -1 : 1) : a - b;
        });
      }
      const heads = columns.map((column, c) => {
        const cls = [column.cls || '', c === state.sort.column ? (state.sort.down ? 'sorted-down' : 'sorted-up') : ''].join(' ').trim();
        const th = el('th', { class: cls, 'data-column': String(c) }, column.head);
        th.addEventListener('click', () => {
          state.sort = { column: c, down: state.sort.column === c ? !state.sort.down : true };
          rowsTable();
        });
        return th;
      });
      table.replaceChildren(el('thead', {}, el('tr', {}, ...heads)),
        el('tbody', {}, ...order.map((k) => el('tr', {}, ...columns.map((column) =>
          el('td', { class: column.cls || '' }, column.text(rows[k], k)))))));
    }

    function render() {
      if (state.x === state.y && inputCount > 1) state.y = (state.x + 1) % inputCount;
      controls();
      heatmap();
      rowsTable();
    }

    render();
    document.body.dataset.ready = '1';
  }
})();
