"""The voice network in torch, with the runtime's equations: a dense layer
(42 -> 24, tanh), a GRU whose reset gate scales the previous state before
the recurrent weights, and the fixed output neuron. Weights are values in
1/256 steps; `quantised` rounds them (straight through for the gradient)."""

import numpy as np
import torch

from common import FEATURES, HIDDEN, OUTPUT_BIAS, OUTPUT_WEIGHTS

LOW, HIGH = -128 / 256, 127 / 256


def as_int8(w):
    return np.clip(np.round(w.detach().cpu().numpy().astype(np.float64) * 256), -128, 127).astype(np.int8)


class VoiceNet(torch.nn.Module):
    def __init__(self, seed):
        super().__init__()
        g = torch.Generator().manual_seed(seed)

        def init(*shape, scale):
            return torch.nn.Parameter((torch.rand(*shape, generator=g) * 2 - 1) * scale)

        self.w_in = init(FEATURES, HIDDEN, scale=0.1)
        self.b_in = init(HIDDEN, scale=0.05)
        self.w_gru = init(HIDDEN, 3 * HIDDEN, scale=0.2)
        self.u_gru = init(HIDDEN, 3 * HIDDEN, scale=0.2)
        self.b_gru = init(3 * HIDDEN, scale=0.05)
        self.register_buffer("w_out", torch.tensor(OUTPUT_WEIGHTS, dtype=torch.float32) / 256)
        self.b_out = OUTPUT_BIAS / 256
        self.quantised = False

    def trained(self):
        return [self.w_in, self.b_in, self.w_gru, self.u_gru, self.b_gru]

    def clip(self):
        with torch.no_grad():
            for p in self.trained():
                p.clamp_(LOW, HIGH)

    def q(self, w):
        if not self.quantised:
            return w
        return w + (torch.clamp(torch.round(w * 256), -128, 127) / 256 - w).detach()

    def forward(self, x, active, state=None, start=None):
        """x: [B, T, 42]; active: [B, T] bool (silent blocks are not);
        start: [B, T] bool, where the state is cleared before the step (the
        detector's resets). Returns logits [B, T] of the output neuron and
        the final state."""
        B, T, _ = x.shape
        N = HIDDEN
        h = torch.tanh(x @ self.q(self.w_in) + self.q(self.b_in))
        xi = h @ self.q(self.w_gru) + self.q(self.b_gru)
        u = self.q(self.u_gru)
        u_zr, u_c = u[:, :2 * N], u[:, 2 * N:]
        # Per-step views made once: slicing the whole sequence at every
        # step would make the backward pass quadratic in its length.
        x_zr, x_c = xi[:, :, :2 * N].unbind(1), xi[:, :, 2 * N:].unbind(1)
        keep = (~active).unsqueeze(2).unbind(1)
        fresh = start.unsqueeze(2).unbind(1) if start is not None else None
        s = torch.zeros(B, N) if state is None else state
        states = []
        for t in range(T):
            if fresh is not None:
                s = torch.where(fresh[t], torch.zeros_like(s), s)
            zr = torch.sigmoid(x_zr[t] + s @ u_zr)
            z, r = zr[:, :N], zr[:, N:]
            c = torch.tanh(x_c[t] + (r * s) @ u_c)
            s = torch.where(keep[t], s, (1 - z) * c + z * s)
            states.append(s)
        return self.b_out + torch.stack(states, 1) @ self.w_out, s

    def int8_values(self):
        """The 4585 values of the model file, in its order."""
        parts = [as_int8(self.b_in), as_int8(self.w_in).reshape(-1), as_int8(self.b_gru),
                 as_int8(self.w_gru).reshape(-1), as_int8(self.u_gru).reshape(-1),
                 np.array([OUTPUT_BIAS], dtype=np.int8), np.array(OUTPUT_WEIGHTS, dtype=np.int8)]
        return np.concatenate(parts)


def placeholder_values():
    """The hand-written starting tables: every trained value 0."""
    v = np.zeros(4585, dtype=np.int8)
    v[-25] = OUTPUT_BIAS
    v[-24:] = OUTPUT_WEIGHTS
    return v
