"""Stage 7: audio/train/report.md from the figures.

  report.py METRICS.json TRAIN_LOG REPRO_NOTE"""

import os
import sys

from common import DEFAULT_CONFIG, RATES, RECIPE_VERSION, ROOT, SEED, read_json

SETS = (("valid", "Training-like mixtures never trained on (the training voices, languages and noise kinds; "
                  "the recipe's check of its own training, not a goal)"),
        ("synth", "Held-out synthetic speech (unseen espeak-ng voices and languages, festival, flite; "
                  "unseen noise kinds)"),
        ("real", "Packaged human recordings (ktuberling-data words, ALSA channel names) over unseen "
                 "noise kinds"),
        ("noise", "Non-speech only (freedesktop theme sounds, ALSA Noise.wav, unseen noise kinds)"))
BANDS = ("clean", "20..30 dB", "10..20 dB", "0..10 dB", "-5..0 dB", "clean and >= 10 dB", "all")
DETS = (("net", "detector"), ("ideal", "ideal network (reference)"), ("webrtc0", "WebRTC-only 0"),
        ("webrtc1", "WebRTC-only 1"), ("webrtc2", "WebRTC-only 2"), ("webrtc3", "WebRTC-only 3"))


def pct(x):
    return "n/a" if x != x else f"{100 * x:.1f}"


def num(x, fmt="{:.2f}"):
    return "n/a" if x != x else fmt.format(x)


def best_webrtc(row, key="f1", low=False):
    vals = [row[f"webrtc{m}"][key] for m in range(4) if row[f"webrtc{m}"][key] == row[f"webrtc{m}"][key]]
    if not vals:
        return float("nan")
    return min(vals) if low else max(vals)


def goals(m):
    det = m["detector"]
    out = []

    def line(ok, text):
        out.append(f"| {'met' if ok else '**missed**'} | {text} |")

    for r in RATES:
        k = f"synth/{r}/clean and >= 10 dB"
        if k in det:
            row = det[k]
            line(row["net"]["hit"] >= 0.95, f"synthetic, SNR >= 10 dB, {r} Hz: hit rate {pct(row['net']['hit'])} % "
                 "(goal >= 95 %)")
            line(row["net"]["f1"] >= best_webrtc(row) + 0.10,
                 f"synthetic, SNR >= 10 dB, {r} Hz: frame F1 {pct(row['net']['f1'])} against the best "
                 f"WebRTC-only mode's {pct(best_webrtc(row))} (goal: 10 points above; an ideal network: "
                 f"{pct(row['ideal']['f1'])})")
    for r in RATES:
        k = f"noise/{r}/all"
        if k in det:
            row = det[k]
            line(row["net"]["false_per_min"] <= 0.5 * row["webrtc1"]["false_per_min"],
                 f"non-speech, {r} Hz: {num(row['net']['false_per_min'])} false utterances per minute against "
                 f"WebRTC-only mode 1's {num(row['webrtc1']['false_per_min'])} (goal: at most half; the "
                 f"fewest of modes 0-3: {num(best_webrtc(row, 'false_per_min', low=True))})")
    for r in RATES:
        k = f"real/{r}/all"
        if k not in det:
            continue
        row = det[k]
        floor = r in (16000, 48000)
        line(row["net"]["hit"] >= 0.90, f"real speech, {r} Hz: hit rate {pct(row['net']['hit'])} % (goal >= 90 %"
             + ("; floor" if floor else "") + ")")
        if floor:
            line(row["net"]["f1"] >= best_webrtc(row) + 0.05,
                 f"real speech, {r} Hz: frame F1 {pct(row['net']['f1'])} against the best WebRTC-only mode's "
                 f"{pct(best_webrtc(row))} (goal: 5 points above; floor: not below; an ideal network: "
                 f"{pct(row['ideal']['f1'])})")
            line(row["net"]["f1"] >= best_webrtc(row),
                 f"real speech, {r} Hz, floor: frame F1 not below the best WebRTC-only mode's")
    for r in RATES:
        for s in ("synth", "real"):
            k = f"{s}/{r}/all"
            if k in det:
                row = det[k]
                line(row["net"]["f1"] >= best_webrtc(row),
                     f"{s}, {r} Hz, all SNR: detector F1 {pct(row['net']['f1'])} not below the best WebRTC-only "
                     f"mode's {pct(best_webrtc(row))}")
    return ["| Result | Goal |", "|---|---|"] + out


def detector_tables(m):
    det = m["detector"]
    out = []
    for s, title in SETS:
        out += [f"### {title}", ""]
        if s == "noise":
            out += ["| Rate | Minutes | " + " | ".join(f"{n}: false/min" for _, n in DETS) + " |",
                    "|---|---|" + "---|" * len(DETS)]
            for r in RATES:
                k = f"{s}/{r}/all"
                if k in det:
                    out.append(f"| {r} | {num(det[k]['net']['nonspeech_min'], '{:.1f}')} | "
                               + " | ".join(num(det[k][d]["false_per_min"]) for d, _ in DETS) + " |")
            out.append("")
            continue
        out += ["| Rate | SNR | Segmenter | Precision | Recall | F1 | Hit rate | Islands | False/min | "
                "Onset ms | Offset ms |", "|---|---|---|---|---|---|---|---|---|---|---|"]
        for r in RATES:
            for b in BANDS:
                k = f"{s}/{r}/{b}"
                if k not in det:
                    continue
                for d, name in DETS:
                    f = det[k][d]
                    out.append(f"| {r} | {b} | {name} | {pct(f['precision'])} | {pct(f['recall'])} | "
                               f"{pct(f['f1'])} | {pct(f['hit'])} | {f['islands']} | {num(f['false_per_min'])} | "
                               f"{num(f['onset_ms'], '{:.0f}')} | {num(f['offset_ms'], '{:.0f}')} |")
        out.append("")
    return out


def alone_table(m):
    out = ["| Set | Rate | SNR | Blocks | ROC-AUC | P@0.3 | R@0.3 | P@0.5 | R@0.5 | P@0.7 | R@0.7 |",
           "|---|---|---|---|---|---|---|---|---|---|---|"]
    for s in [name for name, _ in SETS]:
        for r in RATES:
            for b in BANDS:
                k = f"{s}/{r}/{b}"
                if k not in m["alone"]:
                    continue
                a = m["alone"][k]
                out.append(f"| {s} | {r} | {b} | {a['blocks']} | {num(a['auc'], '{:.3f}')} | "
                           + " | ".join(f"{pct(a[f'p@{t}'])} | {pct(a[f'r@{t}'])}" for t in (0.3, 0.5, 0.7))
                           + " |")
    return out


def main():
    metrics_path, log_path, repro = sys.argv[1:4]
    m = read_json(metrics_path)
    c = DEFAULT_CONFIG
    log = open(log_path).read().strip().split("\n") if os.path.exists(log_path) else []
    lines = [
        "# Voice network: how the built-in weights were made and how well they do",
        "",
        f"Regenerated by `scripts/train-voicenet.sh` (recipe version {RECIPE_VERSION}, root seed {SEED}). "
        "Every figure below comes from one run of the recipe, on data it never trained on; the "
        "WebRTC-only segmenter is measured side by side in the same run.",
        "",
    ] + ([os.environ["ORMIX_TRAIN_STATUS"], ""] if os.environ.get("ORMIX_TRAIN_STATUS") else []) + [
        "## Set-up",
        "",
        f"- Detector (documented default): mode {c['mode']}, threshold {c['threshold']}, preroll "
        f"{c['preroll']} s, silence {c['silence']} s, min_voice {c['min_voice']} s, cooldown {c['cooldown']} s.",
        "- WebRTC-only segmenter: the same detector and set-up with the network replaced by the WebRTC frame "
        "decision (probability 1 for a voiced frame, else 0), in modes 0 to 3.",
        "- Frames are 30 ms. A frame is speech when its clean speech track is within 40 dB of its island's "
        "loudest frame and above -75 dBFS; the frame either side of each edge counts nowhere.",
        "- Precision, recall and F1 are of the delivered frames against the speech frames. An island is hit "
        "when at least half of its speech frames are delivered. A false utterance holds no speech frame; "
        "they are counted per minute of non-speech frames. Onset and offset errors (mean, signed: negative "
        "is early) compare the first and last delivered frame of the utterance that holds most of a hit "
        "island with the island's first and last speech frame; the preroll makes onsets early by design.",
        "- The ideal network (a reference, not a measurement): what the detector would deliver if the network "
        "were right on every frame and the frame detector voiced exactly the speech frames: each run of "
        "speech frames with the preroll before it and the silence after it, runs closer than the silence "
        "joined. The preroll and the silence are delivered by design, so it never reaches 100 % precision. "
        "It is not a ceiling on F1: it delivers every speech frame, and a detector that lets a few go may "
        "deliver fewer frames around them and score higher.",
        "- The network alone: every frame's block (what the detector hands the network) scored in stream "
        "order without resets; silent blocks score 0.",
        "- Real speech is measured only on the packaged recordings (ktuberling-data's words, ALSA's channel "
        "names): real-microphone quality beyond them is not measured here. The real set is for testing "
        "only, never for tuning.",
        "",
        "## Goals",
        "",
    ] + goals(m) + [
        "",
        "## Reproducibility",
        "",
        repro,
        "",
        "## The detector against the WebRTC-only segmenter",
        "",
    ] + detector_tables(m) + [
        "## The network alone",
        "",
    ] + alone_table(m) + [
        "",
        "## Training log",
        "",
        "```",
    ] + log + ["```", ""]
    if "export_check" in m:
        e = m["export_check"]
        lines[lines.index("## Reproducibility") - 1:lines.index("## Reproducibility") - 1] = [
            "", f"Export check: the C++ network with the written tables matches the rounded torch model on "
                f"{e['non_silent']} non-silent of {e['blocks']} held-out blocks (worst difference "
                f"{e['worst']:.2e}; silent blocks are 0 in both)."]
    with open(os.path.join(ROOT, "audio", "train", "report.md"), "w") as f:
        f.write("\n".join(lines))


if __name__ == "__main__":
    sys.exit(main())
