#!/usr/bin/python3
"""ESR of an output against a reference, for cross-checking other inferences.

usage:
  esr.py REFERENCE OUTPUT        plain and pre-emphasised ESR, max abs difference
  esr.py --dump-test SLOT DIR    write the held-out test clips of a slot as raw
                                 float32 files DIR/SLOT_test_input_K.f32 and the
                                 circuit outputs DIR/SLOT_test_target_K.f32

A file may be a fixture (.json, its "output" array), a numpy array (.npy),
raw little-endian float32 (.f32) or text with one number per line.
"""

import json
import os
import sys

import numpy as np

from network import esr, esr_pre

HERE = os.path.dirname(os.path.abspath(__file__))


def load(path):
    if path.endswith(".json"):
        with open(path) as f:
            return np.asarray(json.load(f)["output"], dtype=np.float64)
    if path.endswith(".npy"):
        return np.load(path).astype(np.float64).ravel()
    if path.endswith(".f32"):
        return np.fromfile(path, dtype="<f4").astype(np.float64)
    return np.loadtxt(path, dtype=np.float64).ravel()


def main(argv):
    if len(argv) == 4 and argv[1] == "--dump-test":
        slot, out = argv[2], argv[3]
        d = np.load(os.path.join(HERE, "work", f"{slot}_data.npz"))
        os.makedirs(out, exist_ok=True)
        for k in range(d["x_test"].shape[0]):
            d["x_test"][k].astype("<f4").tofile(os.path.join(out, f"{slot}_test_input_{k}.f32"))
            d["y_test"][k].astype("<f4").tofile(os.path.join(out, f"{slot}_test_target_{k}.f32"))
        return 0
    if len(argv) != 3:
        print(__doc__)
        return 2
    ref, out = load(argv[1]), load(argv[2])
    n = min(len(ref), len(out))
    if len(ref) != len(out):
        print(f"lengths differ: {len(ref)} and {len(out)}; comparing the first {n}")
    ref, out = ref[:n], out[:n]
    print(f"ESR {100 * esr(ref, out):.6f} %, pre-emphasised ESR {100 * esr_pre(ref, out):.6f} %, "
          f"max abs difference {np.max(np.abs(ref - out)):.3g}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
