"""Stage 3: training on the detector's own block sequences.

  train.py OUT.pt TAG[,TAG...] [--init IN.pt] --epochs E --qat Q

Sequences come from the dumps of the training mixtures (DIR/dumps/TAG/
train/...): the blocks in the order the detector scored them, cut where
the detector reset the network. Each epoch lays them end to end in rows
and runs the rows in windows, carrying the state from one window to the
next, so long sequences are trained as the detector runs them. Silent
blocks keep the state and carry no loss, as at run time; labels are the
frames' labels (don't-care frames carry no loss). The last Q epochs train
through the rounding to 1/256.
Writes the float weights (OUT.pt) and the int8 model file (OUT.bin)."""

import argparse
import glob
import os
import sys

import numpy as np

# One thread everywhere, fixed before torch loads its math libraries: the
# figures then do not depend on the machine's core count.
for _var in ("OMP_NUM_THREADS", "OPENBLAS_NUM_THREADS", "MKL_NUM_THREADS"):
    os.environ[_var] = "1"
import torch  # noqa: E402

from common import HIDDEN, SEED, scratch, seed_for
from model import VoiceNet

WINDOW = 100  # blocks per step of truncated back-propagation
LANES = 128   # sequences trained side by side
# The detector ends an utterance only after a run of blocks below its quiet
# threshold (0.05 x threshold: 0.025 by default), and every non-speech block
# above it before or after speech is delivered with the utterance. So
# non-speech must score far below 0.5: its loss is taken as if the logit
# were NEG_MARGIN higher, and weighs NEG_WEIGHT times its share. Both were
# chosen on the `valid` set alone (best frame F1 with 90 % of its islands
# hit), never on the evaluation sets.
NEG_MARGIN = 10.0
NEG_WEIGHT = 3.0
# A sequence's first blocks follow a reset or the start of the stream, with
# no history in the state or the features; a sound that starts abruptly
# must not pass for speech there, and they are few, so they weigh more.
FIRST_BLOCKS = 10
FIRST_WEIGHT = 10.0
# At 48 kHz the network hears the first 10 ms of each 30 ms frame, so its
# blocks are not contiguous and speech is harder to tell there: `valid`
# hit fewest islands at that rate. Its sequences are trained twice.
RATE_REPEAT = {48000: 2}
# Added to the training stages' seeds (initial weights, the order of the
# sequences, torch's own). Trials with the same settings and other seeds
# differ by a point or two in the islands `valid` hits at 48 kHz; of 0, 1
# and 2, this one gave the best `valid` frame F1 with 90 % of its islands
# hit at 16 and 48 kHz.
SEED_OFFSET = 2


def sequences(tags):
    """Each run of blocks between two resets of the network, as the
    detector scored them: (features, active, labels)."""
    out = []
    for tag in tags:
        for d in sorted(glob.glob(os.path.join(scratch(), "dumps", tag, "train", "*", "*"))):
            rate, name = d.split(os.sep)[-2:]
            frame = np.load(os.path.join(d, "frame.npy"))
            if len(frame) == 0:
                continue
            feats = np.load(os.path.join(d, "features.npy"))
            silent = np.load(os.path.join(d, "silent.npy")).astype(bool)
            labels = np.load(os.path.join(scratch(), "data", "train", rate, name + ".npz"))["labels"]
            lab = labels[np.minimum(frame, len(labels) - 1)]
            cuts = sorted(set([0, len(frame)] + [int(c) for c in np.load(os.path.join(d, "reset_call.npy"))]))
            for a, b in zip(cuts[:-1], cuts[1:]):
                out.extend([(feats[a:b], ~silent[a:b], lab[a:b])] * RATE_REPEAT.get(int(rate), 1))
    return out


def lanes(seqs, rng):
    """The sequences in a fresh order, laid end to end in LANES rows of
    nearly equal length; the state is cleared where each one starts, so a
    row runs the network as the detector does, however long a sequence."""
    rows = [[] for _ in range(LANES)]
    length = np.zeros(LANES, dtype=np.int64)
    for k in rng.permutation(len(seqs)):
        i = int(np.argmin(length))
        rows[i].append(seqs[k])
        length[i] += len(seqs[k][0])
    T = int(length.max())
    x = np.zeros((LANES, T, 42), dtype=np.float32)
    act = np.zeros((LANES, T), dtype=bool)
    start = np.zeros((LANES, T), dtype=bool)
    y = np.zeros((LANES, T), dtype=np.float32)
    m = np.zeros((LANES, T), dtype=bool)
    first = np.zeros((LANES, T), dtype=bool)
    for i, row in enumerate(rows):
        at = 0
        for f, a, lab in row:
            n = len(f)
            x[i, at:at + n], act[i, at:at + n], y[i, at:at + n] = f, a, lab > 0
            m[i, at:at + n] = a & (lab >= 0)
            first[i, at:at + min(n, FIRST_BLOCKS)] = True
            start[i, at] = True
            at += n
    return [torch.from_numpy(v) for v in (x, act, start, y, m, first)]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("out")
    ap.add_argument("tags")
    ap.add_argument("--init")
    ap.add_argument("--epochs", type=int, required=True)
    ap.add_argument("--qat", type=int, required=True)
    opts = ap.parse_args()

    torch.manual_seed(SEED + SEED_OFFSET)
    torch.set_num_threads(1)
    torch.use_deterministic_algorithms(True)
    rng = np.random.default_rng(seed_for("train", os.path.basename(opts.out)) + SEED_OFFSET)

    seqs = sequences(opts.tags.split(","))
    blocks = sum(int(m.sum()) for _, m, _ in seqs)
    pos = sum(int(((l > 0) & m).sum()) for _, m, l in seqs)
    neg = sum(int(((l == 0) & m).sum()) for _, m, l in seqs)
    print(f"train: {len(seqs)} sequences, {blocks} scored blocks, {pos} speech, {neg} non-speech", flush=True)
    w_pos = 0.5 * (pos + neg) / max(pos, 1)
    w_neg = 0.5 * (pos + neg) / max(neg, 1) * NEG_WEIGHT

    net = VoiceNet(seed_for("init") + SEED_OFFSET)
    if opts.init:
        net.load_state_dict(torch.load(opts.init))
    opt = torch.optim.Adam(net.trained(), lr=3e-3)
    for epoch in range(opts.epochs):
        net.quantised = epoch >= opts.epochs - opts.qat
        if epoch == opts.epochs - opts.qat:
            for g in opt.param_groups:
                g["lr"] = 1e-3
        total, count = 0.0, 0
        xs, acts, starts, ys, ms, firsts = lanes(seqs, rng)
        state = torch.zeros(LANES, HIDDEN)
        for w in range(0, xs.shape[1], WINDOW):
            x, act, start = xs[:, w:w + WINDOW], acts[:, w:w + WINDOW], starts[:, w:w + WINDOW]
            y, m = ys[:, w:w + WINDOW], ms[:, w:w + WINDOW]
            boost = 1 + (FIRST_WEIGHT - 1) * firsts[:, w:w + WINDOW].float()
            logits, state = net(x, act, state, start)
            state = state.detach()
            weight = torch.where(y > 0, torch.tensor(w_pos), torch.tensor(w_neg)) * m * boost
            shifted = logits + NEG_MARGIN * (1 - y)
            loss = torch.nn.functional.binary_cross_entropy_with_logits(shifted, y, weight=weight,
                                                                        reduction="sum")
            opt.zero_grad()
            (loss / max(float(m.sum()), 1.0)).backward()
            opt.step()
            net.clip()
            total += float(loss)
            count += int(m.sum())
        print(f"epoch {epoch + 1}/{opts.epochs}{' (rounded)' if net.quantised else ''}: "
              f"loss {total / max(count, 1):.4f}", flush=True)

    torch.save(net.state_dict(), opts.out)
    net.int8_values().tofile(os.path.splitext(opts.out)[0] + ".bin")


if __name__ == "__main__":
    sys.exit(main())
