// The 16×16 pixel icons of the buttons, drawn as SVG paths made of whole
// pixels so that they stay crisp at any zoom. Each icon is a picture of 16
// rows, "#" for a lit pixel.

export const ICONS = Object.freeze({
  folder: [
    '................',
    '................',
    '.#####..........',
    '.######.........',
    '.##############.',
    '.#............#.',
    '.##############.',
    '.##############.',
    '.##############.',
    '.##############.',
    '.##############.',
    '.##############.',
    '.##############.',
    '................',
    '................',
    '................',
  ],
  undo: [
    '................',
    '................',
    '....#...........',
    '...##...........',
    '..###...........',
    '.###########....',
    '.############...',
    '..###......###..',
    '...##.......##..',
    '....#.......###.',
    '.............##.',
    '............###.',
    '...........###..',
    '.......#######..',
    '.......#####....',
    '................',
  ],
  export: [
    '................',
    '......####......',
    '......####......',
    '......####......',
    '......####......',
    '......####......',
    '...##########...',
    '....########....',
    '.....######.....',
    '......####......',
    '.......##.......',
    '................',
    '.##..........##.',
    '.##############.',
    '.##############.',
    '................',
  ],
  save: [
    '................',
    '.############...',
    '.##.#######.##..',
    '.##.####..#.###.',
    '.##.####..#.###.',
    '.##.#######.###.',
    '.##.........###.',
    '.##############.',
    '.##..........##.',
    '.##.########.##.',
    '.##..........##.',
    '.##.########.##.',
    '.##..........##.',
    '.##############.',
    '................',
    '................',
  ],
  search: [
    '................',
    '....#####.......',
    '..##.....##.....',
    '.##.......##....',
    '.#.........#....',
    '##.........##...',
    '##.........##...',
    '##.........##...',
    '.#.........#....',
    '.##.......##....',
    '..##.....####...',
    '....#####.####..',
    '...........####.',
    '............###.',
    '.............#..',
    '................',
  ],
});

// Redo is undo turned around.
const mirrored = (rows) => rows.map((r) => [...r].reverse().join(''));

export function iconRows(name) {
  if (name === 'redo') return mirrored(ICONS.undo);
  return ICONS[name] || null;
}

// SVG path data for a picture: one rectangle per run of lit pixels in a row.
export function iconPath(rows) {
  let d = '';
  rows.forEach((row, y) => {
    let x = 0;
    while (x < row.length) {
      if (row[x] !== '#') {
        x++;
        continue;
      }
      const start = x;
      while (row[x] === '#') x++;
      d += `M${start} ${y}h${x - start}v1h${start - x}z`;
    }
  });
  return d;
}

const SVG = 'http://www.w3.org/2000/svg';

// An icon element, or fills an existing <svg> with it.
export function icon(name, into) {
  const rows = iconRows(name);
  const svg = into || document.createElementNS(SVG, 'svg');
  svg.setAttribute('viewBox', '0 0 16 16');
  svg.setAttribute('aria-hidden', 'true');
  svg.classList.add('ic');
  svg.replaceChildren();
  if (rows) {
    const p = document.createElementNS(SVG, 'path');
    p.setAttribute('d', iconPath(rows));
    svg.appendChild(p);
  }
  return svg;
}

// Fills every <svg data-i="name"> below root.
export function fillIcons(root = document) {
  for (const svg of root.querySelectorAll('svg[data-i]')) icon(svg.dataset.i, svg);
}
