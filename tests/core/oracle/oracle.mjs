// Oracle for the rules engine tests: an independent shogi rules library
// plays random games and reports, at every node, the position as SFEN, its
// legal moves as USI, and the pawn drops that are refused only because they
// mate. Also times the library's own perft for the benchmark.
//
//   node oracle.mjs playouts SEED PLIES SFEN...   one game from each SFEN
//   node oracle.mjs handicaps                      the handicap start SFENs
//   node oracle.mjs perft DEPTH                    "nodes milliseconds"
import { Shogi } from 'shogiops/variant/shogi';
import { parseSfen, makeSfen } from 'shogiops/sfen';
import { perft } from 'shogiops/debug';
import { handicaps } from 'shogiops/handicaps';
import { makeUsi } from 'shogiops/util';
import { pieceCanPromote, pieceForcePromote } from 'shogiops/variant/util';

function rng(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

function legalMoves(pos) {
  const out = [];
  const canPromote = pieceCanPromote('standard');
  const forcePromote = pieceForcePromote('standard');
  for (const [from, dests] of pos.allMoveDests()) {
    const piece = pos.board.get(from);
    for (const to of dests) {
      if (canPromote(piece, from, to, pos.board.get(to))) {
        out.push({ from, to, promotion: true });
        if (!forcePromote(piece, to)) out.push({ from, to, promotion: false });
      } else {
        out.push({ from, to, promotion: false });
      }
    }
  }
  for (const [name, dests] of pos.allDropDests()) {
    const role = name.split(' ')[1];
    for (const to of dests) out.push({ role, to });
  }
  return out;
}

// Pawn drops that break no rule but the one against mating by a pawn drop.
function matingPawnDrops(pos, legalUsi) {
  const out = [];
  const color = pos.turn;
  if (!(pos.hands.color(color).get('pawn') > 0)) return out;
  for (let rank = 0; rank < 9; rank++) {
    for (let file = 0; file < 9; file++) {
      const to = file + 16 * rank;
      if (pos.board.get(to)) continue;
      if ((color === 'sente' && rank === 0) || (color === 'gote' && rank === 8)) continue;
      let doubled = false;
      for (let r = 0; r < 9; r++) {
        const p = pos.board.get(file + 16 * r);
        if (p && p.color === color && p.role === 'pawn') doubled = true;
      }
      if (doubled) continue;
      const drop = { role: 'pawn', to };
      const usi = makeUsi(drop);
      if (legalUsi.has(usi)) continue;
      const child = pos.clone();
      child.play(drop);
      if (!child.isCheck(color) && child.isCheckmate()) out.push(usi);
    }
  }
  return out;
}

function playouts(seed, plies, sfens) {
  const rand = rng(seed);
  const lines = [];
  for (const sfen of sfens) {
    const pos = parseSfen('standard', sfen, false).unwrap();
    lines.push(`G ${makeSfen(pos)}`);
    for (let ply = 0; ply <= plies; ply++) {
      const moves = legalMoves(pos);
      const usi = moves.map(makeUsi);
      const mates = matingPawnDrops(pos, new Set(usi));
      const pick = ply < plies && moves.length > 0 ? Math.floor(rand() * moves.length) : -1;
      lines.push(`N ${makeSfen(pos)}|${usi.join(' ')}|${mates.join(' ')}|${pick < 0 ? '-' : usi[pick]}`);
      if (pick < 0) break;
      pos.play(moves[pick]);
    }
  }
  process.stdout.write(lines.join('\n') + '\n');
}

const [mode, ...args] = process.argv.slice(2);
if (mode === 'playouts') {
  playouts(Number(args[0]), Number(args[1]), args.slice(2));
} else if (mode === 'handicaps') {
  for (const h of handicaps) if (h.rules === 'standard') console.log(h.sfen);
} else if (mode === 'perft') {
  const t0 = process.hrtime.bigint();
  const nodes = perft(Shogi.default(), Number(args[0]));
  const ms = Number(process.hrtime.bigint() - t0) / 1e6;
  console.log(`${nodes} ${ms.toFixed(1)}`);
} else {
  console.error('usage: oracle.mjs playouts SEED PLIES SFEN... | handicaps | perft DEPTH');
  process.exit(2);
}
