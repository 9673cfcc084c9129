"""Example loader: the voice detector fed from a recorded file, beside a
grammar compiled from the commands the recording speaks.

Run it with:  scripts/run.sh --scripts examples/voice_commands [--wav FILE]

FILE is a mono 16-bit WAV at 8000, 16000, 32000 or 48000 Hz. Without one the
example speaks its commands into a file of its own with espeak-ng and sox
(both installed by scripts/install-deps.sh), a second of silence around each.

The samples go to the detector in 10 ms blocks, four times faster than a
microphone would deliver them, through the same data callback an audio
stream would call. An utterance carries its samples but not where they
started, so the example counts the samples it has fed: when an utterance
arrives, it ended at about that count. It prints each utterance's start and
length, then ends the application with code 0."""
import ctypes
import os
import subprocess
import sys
import tempfile
import threading
import time
import wave

COMMANDS = [["open", "the", "file"], ["close", "the", "tab"], ["scroll", "down"]]
SPEED = 4.0  # times real time

ormix = ctypes.CDLL(None)


# ---- The grammar ---------------------------------------------------------

def compile_grammar(groups):
    """The minimal automaton of token sequences, as a dictionary. Groups are
    lists of alternatives, and every alternative of every group is accepted
    on its own: [[["click"], ["double", "click"]], [["one"], ["two"]]]
    accepts "click", "double click", "one" and "two"."""
    ormix.om_dfa_minimize_strings.argtypes = [ctypes.py_object, ctypes.py_object]
    automaton = {}
    if not ormix.om_dfa_minimize_strings(groups, automaton):
        raise ValueError("the grammar was refused")
    return automaton


def states(automaton):
    found = set(automaton["t_tokens"]) | automaton["starts"] | automaton["ends"]
    for targets in automaton["t_edges"].values():
        found.update(targets)
    return found


def accepts(automaton, tokens):
    state = next(iter(automaton["starts"]))
    for token in tokens:
        edges = dict(zip(automaton["t_tokens"].get(state, []), automaton["t_edges"].get(state, [])))
        if token not in edges:
            return False
        state = edges[token]
    return state in automaton["ends"]


def state_table_size(automaton, words):
    """Encodes the automaton as the binary state table and releases it."""
    ormix.om_dfa_minimize_pyobject_to_cfg.argtypes = [
        ctypes.py_object, ctypes.py_object, ctypes.POINTER(ctypes.POINTER(ctypes.c_uint8)),
        ctypes.POINTER(ctypes.c_uint64)]
    ormix.free.argtypes = [ctypes.c_void_p]
    table = ctypes.POINTER(ctypes.c_uint8)()
    size = ctypes.c_uint64()
    if not ormix.om_dfa_minimize_pyobject_to_cfg(dict(automaton, epsilons={}), words,
                                                  ctypes.byref(table), ctypes.byref(size)):
        raise ValueError("the state table was refused")
    ormix.free(table)  # the C library's free, found in the process like the rest
    return size.value


# ---- The recording -------------------------------------------------------

def speak_commands(folder):
    """A WAV of the commands, spoken by espeak-ng, one second of silence
    before each and after the last, resampled to 16 kHz by sox."""
    parts = []
    for i, command in enumerate(COMMANDS):
        spoken = os.path.join(folder, "spoken%d.wav" % i)
        part = os.path.join(folder, "part%d.wav" % i)
        subprocess.run(["espeak-ng", "-v", "en-us", "-s", "150", "-w", spoken, " ".join(command)],
                       check=True)
        subprocess.run(["sox", "-D", spoken, part, "pad", "1", "0"], check=True)
        parts.append(part)
    path = os.path.join(folder, "commands.wav")
    subprocess.run(["sox", "-D"] + parts + [path, "rate", "-h", "16000", "pad", "0", "1"], check=True)
    return path


def read_wav(path):
    with wave.open(path, "rb") as f:
        if f.getnchannels() != 1 or f.getsampwidth() != 2:
            raise ValueError("%s: not mono 16-bit" % path)
        rate, frames = f.getframerate(), f.readframes(f.getnframes())
    samples = memoryview(frames).cast("h")
    return rate, (ctypes.c_float * len(samples))(*(s / 32768.0 for s in samples))


# ---- The voice detector --------------------------------------------------

class VadConfig(ctypes.Structure):  # om_vad_config, audio/vad_api.h
    _fields_ = [("sample_rate", ctypes.c_int32), ("mode", ctypes.c_int32),
                ("preroll", ctypes.c_double), ("silence", ctypes.c_double),
                ("min_voice", ctypes.c_double), ("cooldown", ctypes.c_double),
                ("threshold", ctypes.c_double), ("debug", ctypes.c_uint8)]


UTTERANCE_CB = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.POINTER(ctypes.c_float),
                                ctypes.c_int64)
ormix.om_vad_new.argtypes = [ctypes.POINTER(ctypes.c_void_p), ctypes.POINTER(VadConfig),
                             UTTERANCE_CB]
ormix.om_vad_free.argtypes = [ctypes.c_void_p]
ormix.om_vad_cubeb_process.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p,
                                       ctypes.c_void_p, ctypes.c_long]
ormix.om_vad_cubeb_process.restype = ctypes.c_long


def find_utterances(rate, samples, expected=None):
    """The utterances in samples. The detector delivers each on a thread of
    its own a moment after the samples that end it, and freeing it drops
    what it has not delivered yet: with `expected` utterances known, wait for
    them (at most 30 s), else a moment."""
    fed = 0  # samples handed to the detector so far
    heard = []
    delivered = threading.Condition()

    def on_utterance(vad, data, count):
        # The detector's delivery thread; the samples are valid only now.
        with delivered:
            heard.append((fed - count, count))
            print("voice_commands: utterance %d starts at %.2f s, lasts %.2f s"
                  % (len(heard), (fed - count) / rate, count / rate), flush=True)
            delivered.notify_all()

    callback = UTTERANCE_CB(on_utterance)  # must outlive the detector
    config = VadConfig(sample_rate=rate, mode=2, preroll=0.3, silence=0.5, min_voice=0.1,
                       cooldown=0.3, threshold=0.5)
    vad = ctypes.c_void_p()
    result = ormix.om_vad_new(ctypes.byref(vad), ctypes.byref(config), callback)
    if result != 0:
        raise RuntimeError("om_vad_new: %d" % result)
    block = rate // 100
    item = ctypes.sizeof(ctypes.c_float)
    for at in range(0, len(samples) - block + 1, block):
        ormix.om_vad_cubeb_process(None, vad, ctypes.addressof(samples) + at * item, None, block)
        fed += block
        time.sleep(block / rate / SPEED)
    with delivered:
        if expected:
            delivered.wait_for(lambda: len(heard) >= expected, timeout=30)
        else:
            delivered.wait(0.2)
    ormix.om_vad_free(vad)
    return heard


def wav_argument(argv):
    return argv[argv.index("--wav") + 1] if "--wav" in argv[:-1] else None


def main():
    automaton = compile_grammar([COMMANDS])
    words = sorted({word for command in COMMANDS for word in command})
    print("voice_commands: grammar of %d commands: %d states, state table of %d bytes"
          % (len(COMMANDS), len(states(automaton)),
             state_table_size(automaton, words)), flush=True)
    for tokens in (["open", "the", "file"], ["scroll", "down"], ["open", "the", "tab"]):
        print("voice_commands: %r %s" % (" ".join(tokens),
                                         "is a command" if accepts(automaton, tokens)
                                         else "is not a command"), flush=True)

    with tempfile.TemporaryDirectory() as folder:
        given = wav_argument(sys.argv)
        path = given or speak_commands(folder)
        rate, samples = read_wav(path)
        print("voice_commands: %s: %.2f s at %d Hz" % (os.path.basename(path), len(samples) / rate,
                                                      rate), flush=True)
        heard = find_utterances(rate, samples, None if given else len(COMMANDS))
    print("voice_commands: %d utterances" % len(heard), flush=True)
    ormix.om_app_exit(0)


def run():
    try:
        main()
    except Exception as error:  # an example ends visibly, whatever went wrong
        print("voice_commands: failed: %s" % error, flush=True)
        ormix.om_app_exit(1)


# The loader returns at once and the work, which takes seconds, runs on a
# thread of its own: the application has started (APP_READY, the full tray
# menu) only once the loader has returned.
threading.Thread(target=run, daemon=True).start()
