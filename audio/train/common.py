"""Shared pieces of the voice-network recipe: paths, seeds, the detector's
framing, audio helpers built on the command-line tools, and small file
formats. Every stage imports this; nothing here keeps state."""

import hashlib
import json
import os
import subprocess
import zlib

import numpy as np

RECIPE_VERSION = 7
SEED = 20261214  # the root of every seed the recipe derives

RATES = (8000, 16000, 32000, 48000)
BLOCK = 480  # values the network reads per frame
FEATURES = 42
HIDDEN = 24

# The fixed output neuron: bias and weights in 1/256 steps.
OUTPUT_BIAS = 127
OUTPUT_WEIGHTS = (-128, -35, 127, 127, -99, -128, 127, -128, -125, 123, -103, 127,
                  127, -128, 127, -128, -128, -128, 93, -114, -128, -128, 127, -128)

# The documented detector set-up the report measures.
DEFAULT_CONFIG = dict(mode=1, threshold=0.5, preroll=0.3, silence=0.6,
                      min_voice=0.1, cooldown=0.1)

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))


def scratch():
    return os.path.abspath(os.environ.get("ORMIX_TRAIN_DIR", os.path.join(ROOT, "build-train")))


def jobs():
    return max(1, int(os.environ.get("ORMIX_TRAIN_JOBS", "2")))


def frame_length(rate):
    return int(np.float32(np.float32(rate) / np.float32(1000.0)) * np.float32(30.0))


def seed_for(*parts):
    """A 32-bit seed from the root seed and any names, stable across runs."""
    text = "/".join(str(p) for p in (SEED,) + parts)
    return zlib.crc32(text.encode()) & 0x7FFFFFFF


def run(cmd, **kw):
    return subprocess.run(cmd, check=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kw)


def read_audio(path, rate, decoder=None):
    """Any file sox (or an external decoder writing WAV to stdout) can read,
    as mono float64 samples at `rate`."""
    if decoder:
        wav = run(decoder + [path]).stdout
        src = ["-t", "wav", "-"]
    else:
        wav, src = None, [path]
    out = subprocess.run(["sox", "-V1"] + src + ["-t", "f32", "-c", "1", "-r", str(rate), "-"],
                         input=wav, check=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    return np.frombuffer(out.stdout, dtype="<f4").astype(np.float64)


def resample(x, src_rate, rate):
    if src_rate == rate:
        return x.copy()
    out = subprocess.run(["sox", "-V1", "-t", "f32", "-c", "1", "-r", str(src_rate), "-",
                          "-t", "f32", "-r", str(rate), "-"],
                         input=x.astype("<f4").tobytes(), check=True,
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    return np.frombuffer(out.stdout, dtype="<f4").astype(np.float64)


def write_json(path, obj):
    tmp = path + ".tmp"
    with open(tmp, "w") as f:
        json.dump(obj, f, indent=1, sort_keys=True)
    os.replace(tmp, path)


def read_json(path):
    with open(path) as f:
        return json.load(f)


def sha256_file(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for chunk in iter(lambda: f.read(1 << 20), b""):
            h.update(chunk)
    return h.hexdigest()


def package_version(name):
    try:
        return run(["dpkg-query", "-W", "-f=${Version}", name]).stdout.decode()
    except subprocess.CalledProcessError:
        return "not installed"
