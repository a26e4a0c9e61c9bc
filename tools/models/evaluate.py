#!/usr/bin/python3
"""Measure the shipped model texts against their circuits and write the report.

usage: evaluate.py [--work DIR] [--repo DIR]
Reads resources/models/SLOT_96.json and DIR/SLOT_data.npz (held-out test
clips), writes resources/models/README.md and one PNG per model.
"""

import argparse
import json
import os

import matplotlib
matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402
import torch  # noqa: E402
from scipy.signal import butter, lfilter  # noqa: E402

import circuits  # noqa: E402
import signals  # noqa: E402
from network import esr, esr_pre, load_text, run  # noqa: E402
from slots import NOMINAL_DRIVE, SLOTS  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
FS = signals.FS
THD_LEVELS = [0.01, 0.1, 0.5]   # sine peaks at the model input


def post_highpass(x):
    """The plug-in's post-model 10 Hz second-order high-pass."""
    b, a = butter(2, 10.0, btype="high", fs=FS)
    return lfilter(b, a, x, axis=-1)


def thd(y, f0=1000.0, harmonics=10):
    """THD (%) and the 2nd and 3rd harmonic levels (dB re fundamental) of a steady sine."""
    n = int(FS / f0) * 100                  # whole periods, exact bins
    seg = np.asarray(y[-n:], dtype=np.float64)
    spec = np.abs(np.fft.rfft(seg))
    k0 = int(round(f0 * n / FS))
    h = np.array([spec[k0 * k] for k in range(1, harmonics + 1)])
    return (100.0 * np.sqrt(np.sum(h[1:] ** 2)) / h[0],
            20 * np.log10(h[1] / h[0] + 1e-12), 20 * np.log10(h[2] / h[0] + 1e-12))


def rms(x):
    return float(np.sqrt(np.mean(np.square(np.asarray(x, dtype=np.float64)))))


def evaluate_slot(slot, work, repo):
    s = SLOTS[slot]
    with open(os.path.join(repo, "resources", "models", f"{slot}_96.json"), encoding="ascii") as f:
        net = load_text(f.read())
    d = np.load(os.path.join(work, f"{slot}_data.npz"))
    scale = float(d["scale"])
    xte, yte = d["x_test"], d["y_test"]
    pte = run(net, xte)
    r = {"slot": slot, "stage": s["stage"], "setting": s["setting"], "target_db": s["level_db"]}
    r["esr"] = esr(yte, pte)
    r["esr_pre"] = esr_pre(yte, pte)
    r["esr_hp"] = esr(post_highpass(yte), post_highpass(pte))
    r["esr_pre_hp"] = esr_pre(post_highpass(yte), post_highpass(pte))
    # level at the nominal input: -18 dBFS RMS guitar clip times the default drive
    xn = (signals.nominal_clip() * NOMINAL_DRIVE).astype(np.float32)
    skip = int(0.2 * FS)
    yn_model = run(net, xn[None, :])[0]
    yn_circ = circuits.run_circuit(s["stage"], s["setting"], xn[None, :].astype(np.float64))[0] * scale
    r["level_model"] = 20 * np.log10(rms(yn_model[skip:]) / rms(xn[skip:]))
    r["level_circuit"] = 20 * np.log10(rms(yn_circ[skip:]) / rms(xn[skip:]))
    # THD of a 1 kHz sine, 0.3 s, steady part analysed
    t = np.arange(int(0.3 * FS)) / FS
    sines = np.stack([lv * np.sin(2 * np.pi * 1000 * t) for lv in THD_LEVELS])
    ym = run(net, sines.astype(np.float32))
    yc = circuits.run_circuit(s["stage"], s["setting"], sines) * scale
    r["thd"] = [(lv, thd(ym[i]), thd(yc[i])) for i, lv in enumerate(THD_LEVELS)]
    ck = torch.load(os.path.join(work, f"{slot}_ckpt.pt"))
    r["train_minutes"] = ck["info"]["seconds"] / 60.0
    r["epochs"] = ck["info"]["epoch"]
    r["bytes"] = os.path.getsize(os.path.join(repo, "resources", "models", f"{slot}_96.json"))
    # plot: the loudest test clip's busiest 40 ms
    ci = int(np.argmax(np.max(np.abs(xte), axis=1)))
    seg = int(0.04 * FS)
    e = np.convolve(yte[ci] ** 2, np.ones(seg), mode="valid")
    st = int(np.argmax(e[int(0.2 * FS):])) + int(0.2 * FS)
    tt = np.arange(seg) / FS * 1000
    fig, ax = plt.subplots(2, 1, figsize=(9, 5), sharex=True)
    ax[0].plot(tt, yte[ci, st:st + seg], label="circuit", lw=1.2)
    ax[0].plot(tt, pte[ci, st:st + seg], label="model", lw=0.9, ls="--")
    ax[0].set_ylabel("output")
    ax[0].legend(loc="upper right")
    ax[0].set_title(f"{slot}_96: {s['stage']} {s['setting']}, test clip {ci}")
    ax[1].plot(tt, yte[ci, st:st + seg] - pte[ci, st:st + seg], color="C3", lw=0.9)
    ax[1].set_ylabel("circuit - model")
    ax[1].set_xlabel("ms")
    fig.tight_layout()
    fig.savefig(os.path.join(repo, "resources", "models", f"{slot}_96.png"), dpi=80)
    plt.close(fig)
    return r


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("slots", nargs="*", default=sorted(SLOTS))
    ap.add_argument("--work", default=os.path.join(HERE, "work"))
    ap.add_argument("--repo", default=os.path.normpath(os.path.join(HERE, "..", "..")))
    a = ap.parse_args()
    torch.set_num_threads(1)
    results = [evaluate_slot(s, a.work, a.repo) for s in a.slots]
    with open(os.path.join(a.work, "results.json"), "w") as f:
        json.dump(results, f, indent=1, default=float)
    for r in results:
        print(json.dumps(r, default=float))


if __name__ == "__main__":
    main()
