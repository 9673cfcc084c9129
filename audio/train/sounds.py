"""Sound sources of the recipe: synthetic speech from the speech synthesisers
of the distribution, recorded words from packaged files, and seeded
non-speech made with numpy. Every function takes its own numpy generator,
so a sound depends only on its seed."""

import glob
import os
import subprocess
import tempfile

import numpy as np

from common import read_audio, resample, run

# espeak-ng languages used for training, and the ones kept for evaluation.
TRAIN_LANGS = ("en", "en-us", "de", "fr", "es", "it", "pt", "ru", "pl", "nl", "sv",
               "cs", "hi", "cmn", "da", "sk", "hr", "ca", "bg", "lv")
HELD_LANGS = ("fi", "tr", "el", "hu", "ro", "id", "sw", "vi", "uk", "et")

# Non-speech kinds for training, and kinds kept for evaluation only.
TRAIN_NOISES = ("white", "pink", "brown", "hum", "tones", "sweep", "clicks", "typing",
                "hiss", "pluck", "fan", "buzz", "coloured", "drone", "chirps", "knocks", "chords",
                "wind")
HELD_NOISES = ("rain", "engine", "violet", "siren", "crackle")

ESPEAK_RATE = 22050

_words = None


def words():
    global _words
    if _words is None:
        with open("/usr/share/dict/american-english", encoding="utf-8", errors="ignore") as f:
            _words = sorted({w.strip().lower() for w in f
                             if w.strip().isalpha() and w.strip().isascii() and 3 <= len(w.strip()) <= 10})
    return _words


COMMANDS = ("open", "close", "click", "select", "scroll down", "scroll up", "go to", "press",
            "show", "hide", "next", "previous", "delete", "copy", "paste", "undo", "save",
            "switch to", "move", "type", "search for", "start", "stop", "zoom in", "zoom out")


def text(rng):
    """A command-like phrase or a plain word sequence."""
    w = words()
    n = int(rng.integers(1, 7))
    picked = [w[int(i)] for i in rng.integers(0, len(w), n)]
    if rng.random() < 0.5:
        return COMMANDS[int(rng.integers(0, len(COMMANDS)))] + " " + " ".join(picked[:3])
    return " ".join(picked)


def espeak_variants():
    lines = run(["espeak-ng", "--voices=variant"]).stdout.decode().split("\n")[1:]
    return sorted(line.split()[4].split("/")[-1] for line in lines if line.strip())


def split_variants():
    """Every third variant (in name order) is kept for evaluation."""
    v = espeak_variants()
    return tuple(x for i, x in enumerate(v) if i % 3), tuple(x for i, x in enumerate(v) if i % 3 == 0)


def trim_silence(x, rate):
    """Cuts leading and trailing parts 50 dB below the peak (in 10 ms steps)."""
    if len(x) == 0:
        return x
    hop = rate // 100
    peak = np.max(np.abs(x))
    if peak <= 0:
        return x[:0]
    loud = np.nonzero(np.abs(x) > peak * 10 ** (-50 / 20))[0]
    a = max(0, loud[0] - hop)
    b = min(len(x), loud[-1] + hop)
    return x[a:b]


def espeak(rng, rate, langs, variants):
    lang = langs[int(rng.integers(0, len(langs)))]
    variant = variants[int(rng.integers(0, len(variants)))]
    cmd = ["espeak-ng", "--stdout", "-v", f"{lang}+{variant}",
           "-s", str(int(rng.integers(80, 321))), "-p", str(int(rng.integers(0, 100))),
           "-g", str(int(rng.integers(0, 12))), text(rng)]
    wav = run(cmd).stdout
    x = subprocess.run(["sox", "-V1", "-t", "wav", "-", "-t", "f32", "-c", "1", "-r", str(rate), "-"],
                       input=wav, check=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE).stdout
    return trim_silence(np.frombuffer(x, dtype="<f4").astype(np.float64), rate), f"espeak:{lang}+{variant}"


def festival(rng, rate, voice):
    with tempfile.TemporaryDirectory() as d:
        src = os.path.join(d, "t.txt")
        out = os.path.join(d, "t.wav")
        with open(src, "w") as f:
            f.write(text(rng) + "\n")
        run(["text2wave", "-eval", f"(voice_{voice})", "-o", out, src])
        return trim_silence(read_audio(out, rate), rate), f"festival:{voice}"


def flite(rng, rate, voice):
    with tempfile.TemporaryDirectory() as d:
        out = os.path.join(d, "t.wav")
        run(["flite", "-voice", voice, "-t", text(rng), "-o", out])
        return trim_silence(read_audio(out, rate), rate), f"flite:{voice}"


def held_out_speech(rng, rate, held_variants):
    pick = rng.random()
    if pick < 0.4:
        return espeak(rng, rate, HELD_LANGS + TRAIN_LANGS[:3], held_variants)
    if pick < 0.7:
        voice = ("cmu_us_slt_arctic_hts", "kal_diphone")[int(rng.integers(0, 2))]
        return festival(rng, rate, voice)
    voice = ("kal", "kal16", "awb", "rms", "slt")[int(rng.integers(0, 5))]
    return flite(rng, rate, voice)


def real_recordings():
    """The packaged human recordings: ktuberling's words (Vorbis and WAV;
    the Serbian folders hold the same files four times, one counts; the
    Opus folder is left out) and the ALSA channel names."""
    base = "/usr/share/ktuberling/sounds"
    out = []
    for lang in sorted(os.listdir(base)) if os.path.isdir(base) else ():
        folder = os.path.join(base, lang)
        if not os.path.isdir(folder) or (lang.startswith("sr@")):
            continue
        for path in sorted(glob.glob(os.path.join(folder, "*.ogg")) + glob.glob(os.path.join(folder, "*.wav"))):
            out.append(path)
    for path in sorted(glob.glob("/usr/share/sounds/alsa/*.wav")):
        if os.path.basename(path) != "Noise.wav":
            out.append(path)
    return out


def read_recording(path, rate):
    """Vorbis through oggdec, WAV through sox; None for a file neither can
    decode (ktuberling's ca/Frier-Tux.ogg is one)."""
    try:
        if path.endswith(".ogg"):
            return read_audio(path, rate, decoder=["oggdec", "-Q", "-o", "-"])
        return read_audio(path, rate)
    except subprocess.CalledProcessError:
        return None


def packaged_non_speech():
    """Non-speech from packages: the freedesktop theme's sounds other than
    the channel names, and ALSA's noise file."""
    theme = sorted(p for p in glob.glob("/usr/share/sounds/freedesktop/stereo/*.oga")
                   if not os.path.basename(p).startswith("audio-channel-"))
    alsa = [p for p in ("/usr/share/sounds/alsa/Noise.wav",) if os.path.exists(p)]
    return theme + alsa


# ---------------------------------------------------------------- noises

def _norm(x):
    r = np.sqrt(np.mean(x * x)) if len(x) else 0.0
    return x / r if r > 0 else x


def _fast_length(n):
    """A transform length at least n that the FFT handles quickly: a length
    with a large prime factor can take a hundred times longer."""
    return 1 << max(0, int(n - 1).bit_length())


def _shaped(rng, n, rate, gain):
    """White noise shaped in the spectrum by gain(frequency in Hz)."""
    m = _fast_length(n)
    spec = np.fft.rfft(rng.standard_normal(m))
    f = np.fft.rfftfreq(m, 1.0 / rate)
    return np.fft.irfft(spec * gain(np.maximum(f, 1.0)), m)[:n]


def _bursts(rng, n, rate, count_per_s, length_s, shape):
    """Events at exponential intervals, each `shape(rng, count, m)` row
    (one length m per call) added at its start."""
    m = max(8, int(length_s(rng) * rate))
    gaps = rng.exponential(rate / count_per_s, int(count_per_s * n / rate * 1.5) + 8).astype(np.int64) + 1
    starts = np.cumsum(gaps)
    starts = starts[starts < n - m]
    x = np.zeros(n)
    if len(starts):
        rows = shape(rng, len(starts), m)
        np.add.at(x, (starts[:, None] + np.arange(m)[None, :]).ravel(), rows.ravel())
    return x


def noise(kind, rng, n, rate):
    t = np.arange(n) / rate
    nyq = rate / 2
    if kind == "white":
        x = rng.standard_normal(n)
    elif kind == "pink":
        x = _shaped(rng, n, rate, lambda f: 1 / np.sqrt(f))
    elif kind == "brown":
        x = _shaped(rng, n, rate, lambda f: 1 / np.maximum(f, 20.0))
    elif kind == "violet":
        x = _shaped(rng, n, rate, lambda f: f / nyq)
    elif kind == "hum":
        f0 = (50.0, 60.0)[int(rng.integers(0, 2))]
        x = sum(rng.random() / k * np.sin(2 * np.pi * f0 * k * t + rng.random() * 6.28)
                for k in range(1, 12) if f0 * k < nyq)
        x = x + 0.05 * rng.standard_normal(n)
    elif kind == "buzz":
        f0 = rng.uniform(80, 250)
        x = 2 * ((f0 * t) % 1.0) - 1
        x = np.convolve(x, np.ones(3) / 3, "same")
    elif kind == "tones":
        x = np.zeros(n)
        for _ in range(int(rng.integers(1, 4))):
            f = rng.uniform(150, min(5000, nyq * 0.9))
            gate = (np.sin(2 * np.pi * rng.uniform(0.1, 2) * t + rng.random() * 6.28) > rng.uniform(-1, 0.5))
            x += gate * np.sin(2 * np.pi * f * t)
    elif kind == "sweep":
        period = rng.uniform(0.3, 3.0)
        lo, hi = rng.uniform(100, 500), rng.uniform(1000, min(8000, nyq * 0.9))
        ph = (t % period) / period
        freq = lo * (hi / lo) ** ph
        x = np.sin(2 * np.pi * np.cumsum(freq) / rate)
    elif kind == "clicks":
        x = _bursts(rng, n, rate, rng.uniform(1, 20), lambda r: r.uniform(0.001, 0.01),
                    lambda r, k, m: r.standard_normal((k, m)) * np.exp(-np.arange(m) / (m / 5)))
    elif kind == "typing":
        x = _bursts(rng, n, rate, rng.uniform(3, 10), lambda r: r.uniform(0.005, 0.03),
                    lambda r, k, m: np.diff(r.standard_normal((k, m + 1)), axis=1) * np.exp(-np.arange(m) / (m / 4)))
    elif kind == "hiss":
        lo = rng.uniform(200, nyq * 0.5)
        hi = rng.uniform(lo * 1.2, nyq)
        x = _shaped(rng, n, rate, lambda f: ((f > lo) & (f < hi)).astype(float))
    elif kind == "pluck":
        x = np.zeros(n)
        step = int(rate * rng.uniform(0.4, 2.0))
        for start in range(0, n, step):
            for _ in range(3):
                f = 110 * 2 ** (rng.integers(0, 36) / 12)
                p = max(2, int(rate / f))
                m = min(n - start, int(rate * 1.5))
                buf = rng.uniform(-1, 1, p)
                out = np.zeros(m)
                for i in range(0, m, p):
                    seg = buf[:min(p, m - i)]
                    out[i:i + len(seg)] = seg
                    buf = 0.996 * 0.5 * (buf + np.roll(buf, -1))
                x[start:start + m] += out
    elif kind == "fan":
        x = _shaped(rng, n, rate, lambda f: 1 / (1 + (f / rng.uniform(200, 800)) ** 2))
        blade = rng.uniform(80, 300)
        x = x + 0.3 * np.sin(2 * np.pi * blade * t) * (1 + 0.3 * np.sin(2 * np.pi * 0.5 * t))
    elif kind == "coloured":
        # A power slope anywhere from darker than brown to between white and
        # violet, so no one colour of noise is special.
        slope = rng.uniform(-2.5, 1.0)
        x = _shaped(rng, n, rate, lambda f: f ** (slope / 2))
    elif kind == "drone":
        f0 = rng.uniform(30, 200)
        decay = rng.uniform(0.5, 2.0)
        x = sum(rng.random() / k ** decay * np.sin(2 * np.pi * f0 * k * t + rng.random() * 6.28)
                for k in range(1, 30) if f0 * k < nyq)
        x = x * (1 + rng.uniform(0, 0.6) * np.sin(2 * np.pi * rng.uniform(0.1, 8) * t))
    elif kind == "chirps":
        x = _bursts(rng, n, rate, rng.uniform(0.5, 8), lambda r: r.uniform(0.03, 0.3),
                    lambda r, k, m: np.sin(2 * np.pi * np.cumsum(
                        r.uniform(1000, min(6000, nyq * 0.8), (k, 1))
                        * (1 + r.uniform(-0.5, 0.5, (k, 1)) * np.arange(m) / m), axis=1) / rate)
                    * np.hanning(m))
    elif kind == "knocks":
        def knock(r, k, m):
            f = r.uniform(80, 900, (k, 1))
            return np.sin(2 * np.pi * f * np.arange(m) / rate) * np.exp(-np.arange(m) / (m / 6)) \
                + 0.3 * r.standard_normal((k, m)) * np.exp(-np.arange(m) / (m / 20))
        x = _bursts(rng, n, rate, rng.uniform(0.3, 4), lambda r: r.uniform(0.05, 0.25), knock)
    elif kind == "chords":
        # Sustained harmonic notes changing every so often, as music does.
        x = np.zeros(n)
        step = int(rate * rng.uniform(0.4, 3.0))
        for start in range(0, n, step):
            m = min(n - start, step)
            tt = np.arange(m) / rate
            env = np.minimum(1, tt / 0.02) * np.exp(-tt * rng.uniform(0, 3))
            for _ in range(int(rng.integers(1, 5))):
                f = 65 * 2 ** (rng.integers(0, 48) / 12)
                x[start:start + m] += env * sum(np.sin(2 * np.pi * f * h * tt) / h ** 1.5
                                                for h in range(1, 8) if f * h < nyq)
    elif kind == "wind":
        centre = rng.uniform(150, min(2000, nyq * 0.5))
        x = _shaped(rng, n, rate, lambda f: 1 / (1 + ((f - centre) / (0.5 * centre)) ** 2))
        gust = _shaped(rng, n, rate, lambda f: (f < rng.uniform(0.3, 2)).astype(float))
        x = _norm(x) * (1 + 0.8 * np.tanh(_norm(gust)))
    elif kind == "rain":
        x = _bursts(rng, n, rate, rng.uniform(50, 400), lambda r: r.uniform(0.001, 0.004),
                    lambda r, k, m: np.sin(2 * np.pi * r.uniform(1000, min(6000, nyq * 0.9), (k, 1))
                                           * np.arange(m) / rate)
                    * np.exp(-np.arange(m) / (m / 4)) * r.uniform(0.2, 1, (k, 1)))
        x = x + 0.2 * _norm(_shaped(rng, n, rate, lambda f: 1 / np.sqrt(f)))
    elif kind == "engine":
        f0 = rng.uniform(20, 45)
        x = sum(np.sin(2 * np.pi * f0 * k * t + rng.random() * 6.28) / k for k in range(1, 20))
        x = x * (1 + 0.5 * np.sin(2 * np.pi * f0 / 2 * t)) + 0.3 * _norm(
            _shaped(rng, n, rate, lambda f: 1 / np.maximum(f, 50.0)))
    elif kind == "siren":
        lfo = np.sin(2 * np.pi * rng.uniform(0.2, 1.5) * t)
        freq = rng.uniform(600, 900) + rng.uniform(200, 500) * lfo
        x = np.sin(2 * np.pi * np.cumsum(freq) / rate)
    elif kind == "crackle":
        x = _bursts(rng, n, rate, rng.uniform(5, 60), lambda r: 0.0005,
                    lambda r, k, m: r.choice([-1.0, 1.0], (k, 1)) * np.exp(-np.arange(m) / 3.0))
        x = x + 0.05 * rng.standard_normal(n)
    else:
        raise ValueError(kind)
    x = _norm(np.asarray(x, dtype=np.float64))
    if kind not in ("clicks", "typing", "crackle") and rng.random() < 0.25:
        x = reverb(rng, x, rate)
    return x


def reverb(rng, x, rate):
    """A room: convolution with exponentially decaying noise (RT60 0.2-0.9 s)."""
    rt60 = rng.uniform(0.2, 0.9)
    m = int(rt60 * rate)
    ir = rng.standard_normal(m) * np.exp(-6.9 * np.arange(m) / m)
    ir[0] = 3.0
    size = 1 << int(np.ceil(np.log2(len(x) + m)))
    y = np.fft.irfft(np.fft.rfft(x, size) * np.fft.rfft(ir, size), size)[:len(x)]
    return _norm(y)


def colour_speech(rng, x, rate):
    """The ways a microphone and a room change a voice: a small room's
    reverberation, the band a cheap microphone passes, a tilt of the
    spectrum. Each is drawn on its own, so a clip may keep its dry sound."""
    if len(x) == 0:
        return x
    n = len(x)
    if rng.random() < 0.35:
        rt60 = rng.uniform(0.1, 0.5)
        m = int(rt60 * rate)
        ir = rng.standard_normal(m) * np.exp(-6.9 * np.arange(m) / m) * 0.1
        ir[0] = 1.0
        size = 1 << int(np.ceil(np.log2(n + m)))
        x = np.fft.irfft(np.fft.rfft(x, size) * np.fft.rfft(ir, size), size)[:n]
    if rng.random() < 0.6:
        lo = rng.uniform(50, 400)
        hi = min(rng.uniform(2500, 9000), rate * 0.45)
        tilt = rng.uniform(-4, 4)  # dB per octave around 1 kHz
        m = _fast_length(n)
        spec = np.fft.rfft(x, m)
        f = np.maximum(np.fft.rfftfreq(m, 1.0 / rate), 1.0)
        gain = 1 / np.sqrt(1 + (lo / f) ** 4) / np.sqrt(1 + (f / hi) ** 8) * (f / 1000) ** (tilt / 6.02)
        x = np.fft.irfft(spec * gain, m)[:n]
    return x


def packaged_sound(path, rate):
    return read_audio(path, rate)


__all__ = ["noise", "colour_speech", "espeak", "held_out_speech", "real_recordings", "read_recording",
           "packaged_non_speech", "split_variants", "resample"]
