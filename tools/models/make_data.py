#!/usr/bin/python3
"""Simulate one slot's circuit on the synthetic clips and store training data.

usage: make_data.py SLOT [--out DIR] [--extra-only]
Writes DIR/SLOT_data.npz with train/validation/test inputs and scaled circuit
outputs. The validation clips come from their own seed, so they are neither
trained on nor part of the test set; they pick the best weights.
Also writes DIR/SLOT_extra.npz, loud extra training clips (train.py --extra);
--extra-only writes just that file.
"""

import argparse
import os
import time

import numpy as np

import circuits
import signals
from slots import NOMINAL_DRIVE, SLOTS

TRAIN_CLIPS, VALID_CLIPS, TEST_CLIPS, CLIP_SECONDS = 96, 16, 12, 2.0   # 192 s, 32 s, 24 s
TRAIN_SEED, TEST_SEED, VALID_SEED = 101, 202, 303
EXTRA_CLIPS, EXTRA_SEED = 32, 404                                        # 64 s


def rms(x):
    return float(np.sqrt(np.mean(np.square(x))))


def output_scale(slot):
    """Scale of the circuit output that gives the slot its level at nominal input."""
    s = SLOTS[slot]
    x = signals.nominal_clip() * NOMINAL_DRIVE
    y = circuits.run_circuit(s["stage"], s["setting"], x[None, :])[0]
    skip = int(0.2 * signals.FS)
    gain = rms(y[skip:]) / rms(x[skip:])
    return 10.0 ** (s["level_db"] / 20.0) / gain


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("slot", choices=sorted(SLOTS))
    ap.add_argument("--out", default=os.path.join(os.path.dirname(__file__), "work"))
    ap.add_argument("--extra-only", action="store_true")
    a = ap.parse_args()
    os.makedirs(a.out, exist_ok=True)
    s = SLOTS[a.slot]
    t0 = time.time()
    scale = output_scale(a.slot)

    def simulate(x):
        return circuits.run_circuit(s["stage"], s["setting"], x) * scale

    xex = signals.make_extra_set(EXTRA_SEED, EXTRA_CLIPS, CLIP_SECONDS)
    yex = simulate(xex)
    np.savez(os.path.join(a.out, f"{a.slot}_extra.npz"),
             x_train=xex.astype(np.float32), y_train=yex.astype(np.float32), scale=scale)
    if a.extra_only:
        print(f"{a.slot}: extra clips, scale {scale:.6g}, {time.time() - t0:.0f} s", flush=True)
        return
    xtr = signals.make_set(TRAIN_SEED, TRAIN_CLIPS, CLIP_SECONDS)
    xte = signals.make_set(TEST_SEED, TEST_CLIPS, CLIP_SECONDS)
    xva = signals.make_set(VALID_SEED, VALID_CLIPS, CLIP_SECONDS)
    ytr, yte, yva = simulate(xtr), simulate(xte), simulate(xva)
    np.savez(os.path.join(a.out, f"{a.slot}_data.npz"),
             x_train=xtr.astype(np.float32), y_train=ytr.astype(np.float32),
             x_test=xte.astype(np.float32), y_test=yte.astype(np.float32),
             x_valid=xva.astype(np.float32), y_valid=yva.astype(np.float32),
             scale=scale)
    print(f"{a.slot}: scale {scale:.6g}, {time.time() - t0:.0f} s, "
          f"peak out {np.max(np.abs(ytr)):.3f}", flush=True)


if __name__ == "__main__":
    main()
