"""Stage 2 (and the evaluation's runs): the real detector over the mixtures,
through `voicenet_dump --vad`, so every block the network is trained or
measured on is one the detector hands it, in the detector's order.

  dump.py DUMP TAG SETS [--model FILE | --webrtc] [--mode M | --mode-per-file]
  dump.py DUMP alone-TAG SETS --model FILE     (the network on every frame)

Writes DIR/dumps/TAG/SET/RATE/NAME/ (the dump's .npy files and a `done`
mark); an existing mark skips the mixture.
"""

import argparse
import os
import sys
from multiprocessing import Pool

import numpy as np

import data
from common import BLOCK, DEFAULT_CONFIG, frame_length, jobs, run, scratch


def detector_args(mode):
    c = DEFAULT_CONFIG
    return ["--mode", str(mode), "--threshold", str(c["threshold"]), "--preroll", str(c["preroll"]),
            "--silence", str(c["silence"]), "--min-voice", str(c["min_voice"]),
            "--cooldown", str(c["cooldown"])]


def network_input(samples, rate):
    """Each frame's block as the detector builds it: the first 480 samples
    (the 240 of an 8 kHz frame and 240 zeros), on the 16-bit scale."""
    F = frame_length(rate)
    n = len(samples) // F
    frames = samples[:n * F].reshape(n, F)
    block = np.zeros((n, BLOCK), dtype=np.float32)
    take = min(F, BLOCK)
    block[:, :take] = frames[:, :take] * np.float32(32767.0)
    return block.reshape(-1)


def one(job):
    tool, tag, entry, opts = job
    src = os.path.join(scratch(), "data", entry["set"], str(entry["rate"]), entry["name"] + ".f32")
    out = os.path.join(scratch(), "dumps", tag, entry["set"], str(entry["rate"]), entry["name"])
    if os.path.exists(os.path.join(out, "done")):
        return
    os.makedirs(out, exist_ok=True)
    if tag.startswith("alone"):
        blocks = os.path.join(out, "blocks.f32")
        network_input(np.fromfile(src, dtype="<f4"), entry["rate"]).tofile(blocks)
        run([tool, "--model", opts.model, str(entry["rate"]), blocks, out])
        os.remove(blocks)
    else:
        cmd = [tool, "--vad"]
        if opts.model:
            cmd += ["--model", opts.model]
        if opts.webrtc:
            cmd += ["--webrtc"]
        mode = entry["seed"] % 4 if opts.mode_per_file else opts.mode
        run(cmd + detector_args(mode) + [str(entry["rate"]), src, out])
    open(os.path.join(out, "done"), "w").close()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("tool")
    ap.add_argument("tag")
    ap.add_argument("sets")
    ap.add_argument("--model")
    ap.add_argument("--webrtc", action="store_true")
    ap.add_argument("--mode", type=int, default=DEFAULT_CONFIG["mode"])
    ap.add_argument("--mode-per-file", action="store_true")
    opts = ap.parse_args()
    sets = opts.sets.split(",")
    entries = [dict(set=s["set"], name=s["name"], rate=r, seed=s["seed"])
               for s in data.mixtures() for r in s["rates"]]
    todo = [(opts.tool, opts.tag, e, opts) for e in entries if e["set"] in sets]
    with Pool(jobs()) as pool:
        for _ in pool.imap_unordered(one, todo, chunksize=4):
            pass
    print(f"dump {opts.tag}: {len(todo)} mixtures", flush=True)


if __name__ == "__main__":
    sys.exit(main())
