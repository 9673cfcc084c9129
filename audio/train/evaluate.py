"""Stage 5: the figures, from the evaluation dumps of the held-out sets.

  evaluate.py OUT.json

Reads DIR/dumps/{net,webrtc0..3,alone}/{synth,real,noise}/RATE/NAME and the
mixtures' labels. Per set, rate and SNR band:
- the network alone (every frame's block scored in order, no resets):
  ROC-AUC, precision and recall at 0.3, 0.5 and 0.7;
- the detector (trained network, documented set-up) and the WebRTC-only
  segmenter in modes 0-3: precision, recall and F1 of the delivered frames
  against the speech frames; hit rate (an island is hit when at least half
  of its speech frames are delivered); false utterances (delivered with no
  speech frame) per minute of non-speech frames; onset and offset error of
  hit islands (first and last delivered frame of the utterance holding most
  of the island against the island's first and last speech frame);
- the ideal network: the same figures for what a network right on every
  frame would deliver with the set-up's preroll and silence (a reference).
Frames labelled don't-care count nowhere."""

import os
import sys

import numpy as np

import data
from common import DEFAULT_CONFIG, scratch, write_json

DETECTORS = ("net", "webrtc0", "webrtc1", "webrtc2", "webrtc3")
BANDS = (("clean", None, None), ("20..30 dB", 20, 99), ("10..20 dB", 10, 20),
         ("0..10 dB", 0, 10), ("-5..0 dB", -99, 0))


def band_of(snr):
    if np.isnan(snr):
        return "clean"
    for name, lo, hi in BANDS[1:]:
        if lo <= snr < hi:
            return name
    return BANDS[-1][0]


def auc(scores, labels):
    """ROC-AUC by ranks (ties share their mean rank)."""
    pos = labels.sum()
    neg = len(labels) - pos
    if pos == 0 or neg == 0:
        return float("nan")
    order = np.argsort(scores, kind="mergesort")
    s = scores[order]
    ranks = np.empty(len(s))
    i = 0
    while i < len(s):
        j = i
        while j + 1 < len(s) and s[j + 1] == s[i]:
            j += 1
        ranks[order[i:j + 1]] = (i + j) / 2 + 1
        i = j + 1
    return float((ranks[labels.astype(bool)].sum() - pos * (pos + 1) / 2) / (pos * neg))


class Tally:
    def __init__(self):
        self.tp = self.fp = self.fn = 0
        self.islands = self.hits = 0
        self.false_utts = 0
        self.nonspeech_frames = 0
        self.onset, self.offset = [], []
        self.frame_s = 0.03

    def add(self, labels, islands, delivered):
        n = len(labels)
        got = np.zeros(n, dtype=bool)
        utt = np.full(n, -1)
        if len(delivered):
            keep = delivered[:, 1] < n
            got[delivered[keep, 1]] = True
            utt[delivered[keep, 1]] = delivered[keep, 0]
        speech, none = labels == 1, labels == 0
        self.tp += int((got & speech).sum())
        self.fp += int((got & none).sum())
        self.fn += int((~got & speech).sum())
        self.nonspeech_frames += int(none.sum())
        for u in np.unique(delivered[:, 0]) if len(delivered) else ():
            frames = delivered[delivered[:, 0] == u, 1]
            frames = frames[frames < n]
            if not (labels[frames] != 0).any():
                self.false_utts += 1
        for a, b in islands:
            sp = np.nonzero(speech[a:b])[0] + a
            if len(sp) == 0:
                continue
            self.islands += 1
            if got[sp].sum() * 2 < len(sp):
                continue
            self.hits += 1
            u = np.bincount(utt[sp][utt[sp] >= 0]).argmax()
            frames = delivered[delivered[:, 0] == u, 1]
            self.onset.append((frames.min() - sp[0]) * self.frame_s * 1000)
            self.offset.append((frames.max() - sp[-1]) * self.frame_s * 1000)

    def figures(self):
        p = self.tp / (self.tp + self.fp) if self.tp + self.fp else float("nan")
        r = self.tp / (self.tp + self.fn) if self.tp + self.fn else float("nan")
        f = 2 * p * r / (p + r) if self.tp else (0.0 if self.tp + self.fn else float("nan"))
        minutes = self.nonspeech_frames * self.frame_s / 60
        return dict(precision=p, recall=r, f1=f,
                    hit=self.hits / self.islands if self.islands else float("nan"),
                    islands=self.islands,
                    false_per_min=self.false_utts / minutes if minutes else float("nan"),
                    nonspeech_min=minutes,
                    onset_ms=float(np.mean(self.onset)) if self.onset else float("nan"),
                    offset_ms=float(np.mean(self.offset)) if self.offset else float("nan"))


def ideal_delivered(labels, preroll, silence):
    """What the detector would deliver with a network that is right on every
    frame and a frame detector that voices exactly the speech frames: each
    run of speech frames with `preroll` frames before it and `silence`
    after, runs closer than `silence` frames joined. A reference for what
    the preroll and the silence cost, not a measurement and not a ceiling:
    it delivers every speech frame, and a detector that lets a few go may
    deliver fewer frames around them and score a higher F1."""
    speech = np.nonzero(labels == 1)[0]
    rows = []
    if len(speech):
        cut = np.nonzero(np.diff(speech) > silence)[0]
        starts = np.concatenate([speech[:1], speech[cut + 1]])
        ends = np.concatenate([speech[cut], speech[-1:]])
        for u, (a, b) in enumerate(zip(starts, ends)):
            frames = np.arange(max(0, a - preroll), min(len(labels), b + silence + 1))
            rows.append(np.stack([np.full(len(frames), u), frames], 1))
    return np.concatenate(rows).astype(np.int64) if rows else np.zeros((0, 2), dtype=np.int64)


def load_delivered(path):
    return np.load(path).reshape(-1, 2) if os.path.exists(path) else np.zeros((0, 2), dtype=np.int32)


def main():
    out = sys.argv[1]
    results = dict(detector={}, alone={})
    groups = {}
    for mixture in data.mixtures():
        if mixture["set"] == "train":
            continue
        for rate in mixture["rates"]:
            z = np.load(os.path.join(scratch(), "data", mixture["set"], str(rate),
                                     mixture["name"] + ".npz"))
            keys = [(mixture["set"], rate, "all"), (mixture["set"], rate, band_of(float(z["snr"])))]
            if mixture["set"] != "noise" and (np.isnan(z["snr"]) or z["snr"] >= 10):
                keys.append((mixture["set"], rate, "clean and >= 10 dB"))
            islands = (z["islands"] if mixture["set"] != "noise"
                       else np.zeros((0, 2), dtype=np.int32))
            for det in DETECTORS:
                d = os.path.join(scratch(), "dumps", det, mixture["set"], str(rate),
                                 mixture["name"])
                delivered = load_delivered(os.path.join(d, "delivered.npy"))
                for k in keys:
                    groups.setdefault((det,) + k, Tally()).add(z["labels"], islands, delivered)
            ideal = ideal_delivered(z["labels"], round(DEFAULT_CONFIG["preroll"] / 0.03),
                                    round(DEFAULT_CONFIG["silence"] / 0.03))
            for k in keys:
                groups.setdefault(("ideal",) + k, Tally()).add(z["labels"], islands, ideal)
            d = os.path.join(scratch(), "dumps", "alone", mixture["set"], str(rate),
                             mixture["name"])
            prob = np.load(os.path.join(d, "probability.npy"))
            lab = z["labels"][:len(prob)]
            for k in keys:
                g = groups.setdefault(("alone",) + k, ([], []))
                g[0].append(prob[lab >= 0])
                g[1].append(lab[lab >= 0])
    for key, g in sorted(groups.items(), key=lambda kv: str(kv[0])):
        name = "/".join(str(k) for k in key[1:])
        if key[0] == "alone":
            p, lab = np.concatenate(g[0]), np.concatenate(g[1])
            row = dict(auc=auc(p, lab), blocks=int(len(p)))
            for t in (0.3, 0.5, 0.7):
                tp = int(((p >= t) & (lab == 1)).sum())
                row[f"p@{t}"] = tp / max(int((p >= t).sum()), 1)
                row[f"r@{t}"] = tp / max(int((lab == 1).sum()), 1)
            results["alone"][name] = row
        else:
            results["detector"].setdefault(name, {})[key[0]] = g.figures()
    write_json(out, results)


if __name__ == "__main__":
    sys.exit(main())
