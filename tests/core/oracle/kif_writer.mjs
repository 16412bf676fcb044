// KIF writer for the converter tests: writes games given as USI moves as KIF
// records, the moves written by the independent rules library's KIF move
// writer. Each record has header lines, the move heading, times in
// parentheses, "*" comments, "+" marks of moves that have variations, the
// end word when one is given, and a variation section after the main line.
//
//   node kif_writer.mjs < games > records
//
// Input: one game a line, "first<TAB>second<TAB>date<TAB>end<TAB>usi usi ...".
// Output: the records in UTF-8, each followed by a line holding only "\f".
import { Shogi } from 'shogiops/variant/shogi';
import { parseUsi } from 'shogiops/util';
import { makeKifHeader, makeKifMoveOrDrop } from 'shogiops/notation/kif';
import { readFileSync } from 'node:fs';

function moveLine(n, text, seconds, mark) {
  const mm = String(Math.floor(seconds / 60)).padStart(2, ' ');
  const ss = String(seconds % 60).padStart(2, '0');
  const total = `00:${String(Math.floor(seconds / 60)).padStart(2, '0')}:${ss}`;
  return `${String(n).padStart(4, ' ')} ${text}   (${mm}:${ss}/${total})${mark}`;
}

// The first legal move of the position other than the one not to take.
function otherMove(pos, not) {
  for (const [from, dests] of pos.allMoveDests()) {
    for (const to of dests) {
      if (from !== not.from || to !== not.to) return { from, to, promotion: false };
    }
  }
  return undefined;
}

const out = [];
const input = readFileSync(0, 'utf8').split('\n').filter(l => l.length > 0);
input.forEach((line, g) => {
  const [first, second, date, end, moves] = line.split('\t');
  const usis = moves.length ? moves.split(' ') : [];
  const pos = Shogi.default();
  const lines = [
    '# ---- 棋譜ファイル ----',
    `# 対  局  日：${date}`,
    `# コメント  ：乱数対局 ${g}`,
    '棋戦：変換試験',
    makeKifHeader(pos),
    `先手：${first}`,
    `後手：${second}`,
    '手数----指手---------消費時間--',
    '*対局前',
  ];
  const branch = 2;  // the move (0-based) that has a variation
  let variation;
  let last;
  usis.forEach((usi, i) => {
    const md = parseUsi(usi);
    if (i === branch) variation = { pos: pos.clone(), md, last };
    const text = makeKifMoveOrDrop(pos, md, last);
    lines.push(moveLine(i + 1, text, (i * 7) % 75, i === branch ? '+' : ''));
    if (i % 5 === 1) lines.push(`*${i + 1}手目の注釈`);
    pos.play(md);
    last = md.to;
  });
  if (end) lines.push(`${String(usis.length + 1).padStart(4, ' ')} ${end}`);
  lines.push(`まで${usis.length}手`);
  if (variation) {
    const alt = otherMove(variation.pos, variation.md);
    if (alt) {
      lines.push('', `変化：${branch + 1}手`);
      lines.push(moveLine(branch + 1, makeKifMoveOrDrop(variation.pos, alt, variation.last), 3, ''));
    }
  }
  out.push(lines.join('\n'), '\f');
});
process.stdout.write(out.join('\n') + '\n');
