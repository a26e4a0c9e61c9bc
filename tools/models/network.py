"""The shipped network: one LSTM layer of 40 units, a dense output and the
input sample added to its result; plus the model text writer and the ESR
measures used in training and in the report."""

import json

import numpy as np
import torch
from torch import nn

HIDDEN = 40

MODEL_DATA = {"model": "SimpleRNN", "input_size": 1, "skip": 1, "output_size": 1,
              "unit_type": "LSTM", "num_layers": 1, "hidden_size": HIDDEN, "bias_fl": True}

STATE_KEYS = ["rec.weight_ih_l0", "rec.weight_hh_l0", "rec.bias_ih_l0", "rec.bias_hh_l0",
              "lin.weight", "lin.bias"]


class ValveNet(nn.Module):
    def __init__(self):
        super().__init__()
        self.rec = nn.LSTM(1, HIDDEN, num_layers=1, batch_first=True)
        self.lin = nn.Linear(HIDDEN, 1)

    def forward(self, x, state=None):
        """x: (batch, time, 1); returns the output (same shape) and the new state."""
        h, state = self.rec(x, state)
        return self.lin(h) + x, state


def model_text(net):
    """The model as one line of ASCII JSON: model_data, then the six arrays."""
    sd = net.state_dict()
    state = {k: sd[k].detach().to(torch.float32).cpu().tolist() for k in STATE_KEYS}
    text = json.dumps({"model_data": MODEL_DATA, "state_dict": state}, ensure_ascii=True)
    assert "\n" not in text
    return text


def load_text(text):
    """A ValveNet holding the weights of a model text."""
    d = json.loads(text)
    net = ValveNet()
    sd = {k: torch.tensor(np.asarray(v, dtype=np.float32)) for k, v in d["state_dict"].items()}
    net.load_state_dict(sd)
    return net


def run(net, x):
    """Model output for clips x (batch, time) from zero state, float32 numpy."""
    with torch.no_grad():
        xt = torch.from_numpy(np.ascontiguousarray(x, dtype=np.float32))[:, :, None]
        y, _ = net(xt)
    return y[:, :, 0].numpy()


def pre_emphasis(x, coeff=0.85):
    x = np.asarray(x, dtype=np.float64)
    return np.concatenate([x[..., :1], x[..., 1:] - coeff * x[..., :-1]], axis=-1)


def esr(target, pred):
    """Error-to-signal ratio over all samples given (plain)."""
    t = np.asarray(target, dtype=np.float64)
    p = np.asarray(pred, dtype=np.float64)
    return float(np.sum((t - p) ** 2) / np.sum(t * t))


def esr_pre(target, pred):
    """ESR of the pre-emphasised (1 - 0.85 z^-1) signals."""
    return esr(pre_emphasis(target), pre_emphasis(pred))
