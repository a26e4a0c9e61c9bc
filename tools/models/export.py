#!/usr/bin/python3
"""Write the shipped model texts and the inference-test fixtures.

usage: export.py [SLOTS...] [--work DIR] [--repo DIR]
For each slot (default all six) takes DIR/SLOT_best.pt, writes
resources/models/SLOT_96.json and tests/processor/fixtures/SLOT_96_fixture.json.
A fixture holds 4096 input samples of a guitar-like clip (peak 0.5) and the
network's output for them from zero state, float32, 9 significant digits.
"""

import argparse
import json
import os

import numpy as np
import torch

import signals
from network import ValveNet, load_text, model_text, run
from slots import SLOTS

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURE_SAMPLES = 4096


def fixture_input():
    rng = np.random.default_rng(4242)
    y = signals.clip_strums(rng, FIXTURE_SAMPLES)
    y = np.concatenate([np.zeros(256), y])[:FIXTURE_SAMPLES]
    y = (y / np.max(np.abs(y)) * 0.5).astype(np.float32)
    # the values the test reads back from 9 significant digits
    return np.array([float(f"{v:.9g}") for v in y], dtype=np.float32)


def fmt(values):
    return "[" + ", ".join(f"{float(v):.9g}" for v in values) + "]"


def export_slot(slot, work, repo):
    net = ValveNet()
    net.load_state_dict(torch.load(os.path.join(work, f"{slot}_best.pt")))
    text = model_text(net)
    # the text must give back exactly the float32 weights
    back = load_text(text).state_dict()
    for k, v in net.state_dict().items():
        assert torch.equal(back[k], v), k
    mdir = os.path.join(repo, "resources", "models")
    fdir = os.path.join(repo, "tests", "processor", "fixtures")
    os.makedirs(mdir, exist_ok=True)
    os.makedirs(fdir, exist_ok=True)
    with open(os.path.join(mdir, f"{slot}_96.json"), "w", encoding="ascii", newline="") as f:
        f.write(text)
    x = fixture_input()
    y = run(load_text(text), x[None, :])[0]
    with open(os.path.join(fdir, f"{slot}_96_fixture.json"), "w", encoding="ascii", newline="") as f:
        f.write('{"model": "%s_96", "input": %s, "output": %s}\n' % (slot, fmt(x), fmt(y)))
    return len(text)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("slots", nargs="*", default=sorted(SLOTS))
    ap.add_argument("--work", default=os.path.join(HERE, "work"))
    ap.add_argument("--repo", default=os.path.normpath(os.path.join(HERE, "..", "..")))
    a = ap.parse_args()
    torch.set_num_threads(1)
    for s in a.slots:
        print(f"{s}_96.json: {export_slot(s, a.work, a.repo)} bytes", flush=True)


if __name__ == "__main__":
    main()
