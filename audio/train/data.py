"""Stage 1: the mixtures. Speech islands over non-speech beds, each mixture
composed at 48 kHz from its own seed and resampled to the rates it is used
at, with per-frame labels from its clean speech track.

Sets: `train` (espeak-ng training voices and languages over the training
noise kinds, one rate per mixture, with an extra share at 48 kHz; every
tenth mixture holds only events of the training noise kinds; short streams
of noise alone), `valid` (speech mixtures like the training ones at every
rate, never trained on: the recipe's own check of its training), and, at
every rate, `synth` (held-out espeak-ng voices and languages, festival and
flite over held-out noise kinds), `real` (the packaged human recordings
over held-out noise kinds) and `noise` (packaged non-speech sounds and
held-out noise kinds, no speech). Writes DIR/data/SET/RATE/NAME.f32 (float32 samples, -1..1) and
NAME.npz (labels per 30 ms frame: 1 speech, 0 none, -1 don't care; the
islands as frame ranges; the mixing figures), and DIR/data/manifest.json.
"""

import os
import sys
from multiprocessing import Pool

import numpy as np

import sounds
from common import (RATES, frame_length, jobs, resample, scratch, seed_for, sha256_file,
                    write_json)

LABEL_FLOOR_DB = -75.0  # frame RMS in dBFS below which nothing is speech
LABEL_RANGE_DB = 40.0   # speech: within this of its island's loudest frame


def minutes(name, default):
    return float(os.environ.get(name, default))


def mixtures():
    """Every mixture to make, in a fixed order; each carries its own seed."""
    out = []
    train = int(minutes("ORMIX_TRAIN_MINUTES", 240))
    for i in range(train):
        out.append(dict(set="train", name=f"train{i:04d}", rates=[RATES[i % 4]], seconds=60.0,
                        events=i % 10 == 9))
    # At 48 kHz the network hears a third of each frame, and speech is
    # hardest to tell there: that rate gets mixtures of its own on top.
    for i in range(int(minutes("ORMIX_TRAIN48_MINUTES", 60))):
        out.append(dict(set="train", name=f"train48k{i:03d}", rates=[48000], seconds=60.0,
                        events=i % 10 == 9))
    # Short noise-only streams: the detector's first blocks of a stream see no
    # history, and a sound that starts abruptly must not pass for speech.
    for i in range(int(minutes("ORMIX_START_MIXTURES", 200))):
        out.append(dict(set="train", name=f"start{i:03d}", rates=[RATES[i % 4]], seconds=6.0,
                        start=True))
    for i in range(int(minutes("ORMIX_VALID_MIXTURES", 36))):
        out.append(dict(set="valid", name=f"valid{i:03d}", rates=list(RATES), seconds=60.0))
    for i in range(int(minutes("ORMIX_SYNTH_MIXTURES", 16))):
        out.append(dict(set="synth", name=f"synth{i:03d}", rates=list(RATES), seconds=60.0))
    recordings = sounds.real_recordings()
    order = np.random.default_rng(seed_for("real-order")).permutation(len(recordings))
    per = 15
    for k, start in enumerate(range(0, len(order), per)):
        picked = [recordings[int(i)] for i in order[start:start + per]]
        out.append(dict(set="real", name=f"real{k:03d}", rates=list(RATES), recordings=picked))
    for i in range(int(minutes("ORMIX_NOISE_MIXTURES", 10))):
        out.append(dict(set="noise", name=f"noise{i:03d}", rates=list(RATES), seconds=60.0))
    for s in out:
        s["seed"] = seed_for("mixture", s["name"])
    return out


def snr_for(rng, kind):
    """Training: clean one time in eight, else uniform -5..30 dB. Evaluation:
    a quarter clean, a half 10..30 dB, a quarter -5..10 dB."""
    u = rng.random()
    if kind in ("train", "valid"):
        return None if u < 0.125 else float(rng.uniform(-5, 30))
    if u < 0.25:
        return None
    return float(rng.uniform(10, 30)) if u < 0.75 else float(rng.uniform(-5, 10))


def active_rms(x):
    if len(x) == 0:
        return 0.0
    peak = np.max(np.abs(x))
    loud = x[np.abs(x) > peak * 0.01]
    return float(np.sqrt(np.mean(loud * loud))) if len(loud) else 0.0


def compose(mixture):
    """The mixture at 48 kHz, or at its one rate when it has only one."""
    rng = np.random.default_rng(mixture["seed"])
    kind = mixture["set"]
    events = mixture.get("events", False) or kind == "noise"
    base = mixture["rates"][0] if len(mixture["rates"]) == 1 else 48000
    if mixture.get("start"):
        n = int(mixture["seconds"] * base)
        bed_kind = sounds.TRAIN_NOISES[int(rng.integers(0, len(sounds.TRAIN_NOISES)))]
        level = float(rng.uniform(-45, -3))
        bed = sounds.noise(bed_kind, rng, n, base)
        mix = bed * 10 ** (level / 20) / max(np.max(np.abs(bed)), 1e-12) + rng.standard_normal(n) * 1e-5
        return dict(mix=mix, clean=np.zeros(n), islands=[], snr=None, level=level, bed=bed_kind,
                    sources=[], rate=base)
    train_variants, held_variants = sounds.split_variants()
    clips, sources = [], []
    if kind == "real":
        for path in mixture["recordings"]:
            x = sounds.read_recording(path, base)
            if x is None:
                sources.append("unreadable, left out: " + os.path.relpath(path, "/usr/share"))
                continue
            clips.append(x)
            sources.append(os.path.relpath(path, "/usr/share"))
    elif not events:
        budget = mixture["seconds"]
        while budget > 0:
            if kind in ("train", "valid"):
                x, src = sounds.espeak(rng, base, sounds.TRAIN_LANGS, train_variants)
                x = sounds.colour_speech(rng, x, base)
            else:
                x, src = sounds.held_out_speech(rng, base, held_variants)
            target = rng.uniform(0.5, 4.0)
            if len(x) > target * base:
                x = x[:int(target * base)]
                fade = min(len(x), base // 50)
                x[-fade:] *= np.linspace(1, 0, fade)
            if len(x) < base // 10:
                continue
            clips.append(x)
            sources.append(src)
            budget -= len(x) / base + 2.65
    else:
        packaged = sounds.packaged_non_speech() if kind == "noise" else []
        event_kinds = sounds.HELD_NOISES if kind == "noise" else sounds.TRAIN_NOISES
        budget = mixture["seconds"]
        while budget > 0:
            if rng.random() < 0.6 and packaged:
                path = packaged[int(rng.integers(0, len(packaged)))]
                x, src = sounds.packaged_sound(path, base), os.path.relpath(path, "/usr/share")
            else:
                k = event_kinds[int(rng.integers(0, len(event_kinds)))]
                x = sounds.noise(k, rng, int(rng.uniform(0.5, 4) * base), base)
                src = k
            clips.append(x)
            sources.append(src)
            budget -= len(x) / base + 2.65

    gaps = rng.uniform(0.3, 5.0, len(clips) + 1)
    total = int((sum(len(c) for c in clips) / base + gaps.sum()) * base) + 1
    track = np.zeros(total)
    islands = []
    t = int(gaps[0] * base)
    for clip, gap in zip(clips, gaps[1:]):
        r = active_rms(clip)
        gain = (10 ** (rng.uniform(-6, 6) / 20) / r) if r > 0 else 0.0
        track[t:t + len(clip)] += clip * gain
        islands.append((t, t + len(clip)))
        t += len(clip) + int(gap * base)

    kinds = sounds.TRAIN_NOISES if kind in ("train", "valid") else sounds.HELD_NOISES
    bed_kind = kinds[int(rng.integers(0, len(kinds)))]
    bed = sounds.noise(bed_kind, rng, total, base)
    if rng.random() < 0.3:
        second = kinds[int(rng.integers(0, len(kinds)))]
        bed = bed + 0.3 * sounds.noise(second, rng, total, base)
        bed_kind += "+" + second
    if events:
        # Events over a quiet bed: the bed sits 10..30 dB under the events.
        snr = None
        clean = np.zeros(total)
        mix = track + bed * 10 ** (-rng.uniform(10, 30) / 20)
    else:
        snr = snr_for(rng, kind)
        clean = track
        mix = track + (bed * 10 ** (-snr / 20) if snr is not None else 0.0)
    level = float(rng.uniform(-45, -3))
    scale = 10 ** (level / 20) / max(np.max(np.abs(mix)), 1e-12)
    mix = mix * scale + rng.standard_normal(total) * 1e-5
    clean = clean * scale
    return dict(mix=mix, clean=clean, islands=islands, snr=snr, level=level, bed=bed_kind,
                sources=sources, rate=base)


def labels(clean, islands_s, rate, base_rate):
    """Per 30 ms frame: 1 where the clean track is within 40 dB of its
    island's loudest frame and above the floor, 0 elsewhere, -1 on the
    frame either side of each edge."""
    F = frame_length(rate)
    n = len(clean) // F
    e = 10 * np.log10(np.mean(clean[:n * F].reshape(n, F) ** 2, axis=1) + 1e-20)
    lab = np.zeros(n, dtype=np.int8)
    islands = []
    for a, b in islands_s:
        fa, fb = int(a * rate / base_rate) // F, min(n, -(-int(b * rate / base_rate) // F))
        if fb <= fa:
            continue
        peak = e[fa:fb].max()
        lab[fa:fb] = e[fa:fb] > max(peak - LABEL_RANGE_DB, LABEL_FLOOR_DB)
        islands.append((fa, fb))
    edges = np.nonzero(np.diff(lab.astype(np.int16)))[0]
    out = lab.copy()
    for k in edges:  # the transition lies between frames k and k + 1
        if lab[k] == 0:
            out[k] = -1
        else:
            out[k + 1] = -1
    return out, np.array(islands, dtype=np.int32).reshape(-1, 2)


def make(mixture):
    root = os.path.join(scratch(), "data", mixture["set"])
    done = [os.path.join(root, str(r), mixture["name"] + ".npz") for r in mixture["rates"]]
    if all(os.path.exists(p) for p in done):
        return
    m = compose(mixture)
    for rate in mixture["rates"]:
        folder = os.path.join(root, str(rate))
        os.makedirs(folder, exist_ok=True)
        mix = resample(m["mix"], m["rate"], rate).astype("<f4")
        clean = resample(m["clean"], m["rate"], rate)
        lab, isl = labels(clean, m["islands"], rate, m["rate"])
        base = os.path.join(folder, mixture["name"])
        mix.tofile(base + ".f32")
        np.savez(base + ".tmp.npz", labels=lab, islands=isl,
                 snr=np.float64(np.nan if m["snr"] is None else m["snr"]),
                 level=np.float64(m["level"]), bed=m["bed"], sources="\n".join(m["sources"]))
        os.replace(base + ".tmp.npz", base + ".npz")


def manifest(all_mixtures):
    entries = []
    for mixture in all_mixtures:
        for rate in mixture["rates"]:
            base = os.path.join(scratch(), "data", mixture["set"], str(rate), mixture["name"])
            z = np.load(base + ".npz")
            entries.append(dict(set=mixture["set"], name=mixture["name"], rate=rate,
                                seed=mixture["seed"],
                                snr=None if np.isnan(z["snr"]) else round(float(z["snr"]), 3),
                                level=round(float(z["level"]), 3), bed=str(z["bed"]),
                                sources=str(z["sources"]).split("\n"),
                                frames=int(len(z["labels"])),
                                sha256=sha256_file(base + ".f32")))
    write_json(os.path.join(scratch(), "data", "manifest.json"), entries)


def main():
    all_mixtures = mixtures()
    with Pool(jobs()) as pool:
        for i, _ in enumerate(pool.imap_unordered(make, all_mixtures)):
            if i % 50 == 0:
                print(f"data: {i}/{len(all_mixtures)}", flush=True)
    manifest(all_mixtures)
    print("data: done", flush=True)


if __name__ == "__main__":
    sys.exit(main())
