"""Golden vectors: the runtime's voicenet_dump against the numpy model on
about 20 blocks each of five signals at 8, 16 and 48 kHz, with a seeded
random int8 model.

Usage: test_golden.py VOICENET_DUMP
Features must agree within 1e-4 x max(1, |x|), periods and silent flags
exactly, probabilities within 1e-5.

The tonal signals carry a noise floor (a standard deviation of 20 on the
16-bit scale, about -64 dB), as every recording does. Without one, the bands
above a pure low tone hold nothing but the transform's float rounding
(energies 1e-15 below the peak), and the normalised pitch correlation of
features 34-39 divides that rounding by sqrt(0.001): two correct float
transforms then differ there by up to 5e-4.
"""

import os
import subprocess
import sys
import tempfile

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import voicenet_model as vm  # noqa: E402

BLOCKS = 20
RATES = (8000, 16000, 48000)


def signals(rate):
    n = BLOCKS * vm.BLOCK
    t = np.arange(n) / rate
    top = min(4000.0, 0.4 * rate)
    chirp_phase = 2 * np.pi * (100.0 * t + (top - 100.0) * t * t / (2 * t[-1]))
    buzz = sum(np.sin(2 * np.pi * 130.0 * h * t + 0.3 * np.sin(2 * np.pi * 5 * t)) / h
               for h in range(1, 12))
    pulses = np.zeros(n)
    pulses[::150] = 8000.0
    rng = np.random.default_rng(rate)
    floor = rng.normal(0.0, 20.0, n)
    # The ramp starts with three blocks of digital silence, then rises from
    # nothing: silent blocks, the first voiced ones, and growing levels.
    ramp = np.linspace(0.0, 8000.0, n) * (np.sin(2 * np.pi * 440 * t) +
                                          0.5 * np.sin(2 * np.pi * 1000 * t)) + floor
    ramp[:3 * vm.BLOCK] = 0.0
    return {
        "chirp": 6000.0 * np.sin(chirp_phase) + floor,
        "buzz": 3000.0 * buzz + floor,
        "noise": rng.normal(0.0, 2000.0, n),
        "pulse train": pulses,
        "level ramp": ramp,
    }


def run_dump(dump, rate, samples, model_path, workdir):
    raw = os.path.join(workdir, "in.f32")
    samples.astype("<f4").tofile(raw)
    out = os.path.join(workdir, "out")
    os.makedirs(out, exist_ok=True)
    subprocess.run([dump, "--model", model_path, str(rate), raw, out], check=True)
    return {k: np.load(os.path.join(out, k + ".npy"))
            for k in ("features", "silent", "period", "probability")}


def main():
    dump = sys.argv[1]
    weights = np.random.default_rng(2024).integers(-128, 128, 4585).astype(np.int8)
    failures = []
    worst_feature = 0.0
    worst_prob = 0.0
    silent_seen = False
    with tempfile.TemporaryDirectory() as workdir:
        model_path = os.path.join(workdir, "model.i8")
        weights.tofile(model_path)
        for rate in RATES:
            for name, x in signals(rate).items():
                x = x.astype(np.float32)
                got = run_dump(dump, rate, x, model_path, workdir)
                ref = vm.VoiceNetModel(rate, weights)
                rows = [ref.process(x[b * vm.BLOCK:(b + 1) * vm.BLOCK]) for b in range(BLOCKS)]
                want_f = np.array([r[0] for r in rows])
                want_s = np.array([r[1] for r in rows])
                want_p = np.array([r[2] for r in rows])
                want_q = np.array([r[3] for r in rows])
                tag = "%s at %d Hz" % (name, rate)
                if got["features"].shape != (BLOCKS, vm.FEATURES):
                    failures.append("%s: %s features" % (tag, got["features"].shape))
                    continue
                if not np.array_equal(got["silent"], want_s):
                    failures.append("%s: silent %s != %s" % (tag, got["silent"], want_s))
                if not np.array_equal(got["period"], want_p):
                    failures.append("%s: period %s != %s" % (tag, got["period"], want_p))
                err = np.abs(got["features"].astype(np.float64) - want_f) / np.maximum(
                    1.0, np.abs(want_f))
                worst_feature = max(worst_feature, float(err.max()))
                if err.max() > 1e-4:
                    b, k = np.unravel_index(np.argmax(err), err.shape)
                    failures.append("%s: feature %d of block %d: %r != %r" %
                                    (tag, k, b, got["features"][b, k], want_f[b, k]))
                perr = np.abs(got["probability"].astype(np.float64) - want_q)
                worst_prob = max(worst_prob, float(perr.max()))
                if perr.max() > 1e-5:
                    b = int(np.argmax(perr))
                    failures.append("%s: probability of block %d: %r != %r" %
                                    (tag, b, got["probability"][b], want_q[b]))
                if want_s.all():
                    failures.append("%s: every block silent, the signal tests nothing" % tag)
                silent_seen |= bool(want_s.any())
    if not silent_seen:
        failures.append("no silent block: the silence rule went unchecked")
    print("largest feature error %.3g, largest probability error %.3g" %
          (worst_feature, worst_prob))
    for f in failures:
        print("FAIL", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
