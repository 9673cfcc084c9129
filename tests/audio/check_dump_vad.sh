#!/usr/bin/env bash
# Usage: check_dump_vad.sh VOICENET_DUMP FIXTURE_DIR
# Runs voicenet_dump --vad on the spoken phrase, with the network and with
# the WebRTC-only scorer, and checks what it wrote: each frame scored at
# most once and in stream order, a reset exactly where the detector went
# back to listening, a state for every frame, and the delivered frames:
# one utterance per end of speaking, in stream order, each ending on the
# frame that ended it.
set -euo pipefail
dump=$1 fixtures=$2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
mkdir "$out/net" "$out/webrtc"
"$dump" --vad 16000 "$fixtures/phrase_16000.f32" "$out/net"
"$dump" --vad --webrtc 16000 "$fixtures/phrase_16000.f32" "$out/webrtc"
/usr/bin/python3 - "$out" <<'PY'
import sys
import numpy as np
out = sys.argv[1]
frames = 8.22 * 16000 // 480  # whole 30 ms frames of the fixture
for kind in ("net", "webrtc"):
    d = f"{out}/{kind}/"
    frame = np.load(d + "frame.npy")
    p = np.load(d + "probability.npy")
    state = np.load(d + "state.npy")
    reset_call, reset_frame = np.load(d + "reset_call.npy"), np.load(d + "reset_frame.npy")
    assert len(state) == frames, (kind, len(state))
    assert len(frame) == len(p) > 0, kind
    assert np.all(np.diff(frame) > 0), f"{kind}: a frame scored twice or out of order"
    # Resets happen where the state returns to listening from another state.
    back = [k for k in range(1, len(state)) if state[k] == 1 and state[k - 1] != 1]
    assert list(reset_frame) == back, (kind, list(reset_frame), back)
    assert np.all(np.diff(reset_call) >= 0) and reset_call[-1] <= len(frame), kind
    delivered = np.load(d + "delivered.npy").reshape(-1, 2)
    ends = [k for k in range(1, len(state)) if state[k] == 4 and state[k - 1] == 3]
    assert len(ends) > 0, kind
    assert list(np.unique(delivered[:, 0])) == list(range(len(ends))), (kind, ends)
    assert np.all(np.diff(delivered[:, 1]) > 0), f"{kind}: delivered frames out of order"
    last = [int(delivered[delivered[:, 0] == u, 1].max()) for u in range(len(ends))]
    assert last == ends, (kind, last, ends)
    if kind == "net":
        assert np.load(d + "features.npy").shape == (len(frame), 42)
        assert len(np.load(d + "silent.npy")) == len(frame)
    else:
        assert set(np.unique(p)) <= {0.0, 1.0}, kind
print("ok")
PY
