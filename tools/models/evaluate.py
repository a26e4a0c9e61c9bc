#!/usr/bin/python3
"""Measure the shipped model texts against their circuits and write the report.

usage: evaluate.py [--work DIR] [--repo DIR] [--model-run PROGRAM]
Reads resources/models/SLOT_96.json and DIR/SLOT_data.npz (held-out test
clips), writes resources/models/README.md and one PNG per model. The test
clips also run through the plug-in's own inference (DromlithModelRun, built
with the plug-in; found in the usual build folders or given by --model-run)
on every instruction-set path this machine has.
"""

import argparse
import glob
import json
import os
import subprocess
import tempfile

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
    mag = np.abs(np.fft.rfft(seg))
    k0 = int(round(f0 * n / FS))
    h = np.array([mag[k0 * k] for k in range(1, harmonics + 1)])
    return (100.0 * np.sqrt(np.sum(h[1:] ** 2)) / h[0],
            20 * np.log10(h[1] / h[0] + 1e-12), 20 * np.log10(h[2] / h[0] + 1e-12))


def rms(x):
    return float(np.sqrt(np.mean(np.square(np.asarray(x, dtype=np.float64)))))


CPP_PATHS = ["sse", "avx2", "avx512"]


def find_model_run(repo):
    for pattern in ("build*/DromlithModelRun", "build*/**/DromlithModelRun"):
        found = sorted(glob.glob(os.path.join(repo, pattern), recursive=True))
        if found:
            return found[0]
    return None


def run_cpp(program, text_path, x, path):
    """The plug-in inference's output for clips x (batch, time) from zero state, or None when
    this machine lacks the path."""
    out = np.zeros_like(x, dtype=np.float32)
    with tempfile.TemporaryDirectory() as tmp:
        for k in range(x.shape[0]):
            src, dst = os.path.join(tmp, "in.f32"), os.path.join(tmp, "out.f32")
            x[k].astype("<f4").tofile(src)
            done = subprocess.run([program, text_path, src, dst, "--path", path],
                                  capture_output=True, text=True)
            if done.returncode != 0:
                if "cannot run" in done.stderr:
                    return None
                raise RuntimeError(done.stderr.strip())
            out[k] = np.fromfile(dst, dtype="<f4")
    return out


def evaluate_slot(slot, work, repo, model_run=None):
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
    # where the error lies: each test clip's own ESR and its share of the set's error
    err = np.sum((yte - pte) ** 2, axis=1)
    r["clips"] = [(esr(yte[k], pte[k]), float(err[k] / np.sum(err))) for k in range(len(xte))]
    r["clip_peaks"] = [float(np.max(np.abs(c))) for c in xte]
    r["clip_crests"] = [float(np.max(np.abs(c)) / (rms(c) + 1e-12)) for c in xte]
    if "x_valid" in d:
        pva = run(net, d["x_valid"])
        r["esr_valid"] = esr(d["y_valid"], pva)
        r["esr_pre_valid"] = esr_pre(d["y_valid"], pva)
    # the same clips through the plug-in's inference, on each path
    r["cpp"] = []
    if model_run:
        text_path = os.path.join(repo, "resources", "models", f"{slot}_96.json")
        for path in CPP_PATHS:
            cte = run_cpp(model_run, text_path, xte, path)
            if cte is not None:
                r["cpp"].append((path, esr(yte, cte), esr_pre(yte, cte),
                                 float(np.max(np.abs(cte - pte)))))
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
    hist = ck["info"]["history"]
    # a run started from a text keeps that text's weights until an epoch beats them
    best = min(hist, key=lambda h: h[3]) if hist else None
    if best is not None and best[3] <= ck["info"]["best"]:
        r["best_epoch"] = best[0]
    elif "init_best_epoch" in ck["info"]:
        r["best_epoch"] = ck["info"]["init_best_epoch"]
    elif best is None:
        r["best_epoch"] = r["epochs"]
    else:
        r["best_epoch"] = hist[0][0] - 1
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


# notes on the state of training, kept with the figures they explain
STATUS = ""
STATUS_FILE = os.path.join(HERE, "STATUS.md")
if os.path.exists(STATUS_FILE):
    with open(STATUS_FILE) as f:
        STATUS = f.read().strip()


def report(results):
    """The model report in Markdown."""
    L = []
    L.append("# Valve models")
    L.append("")
    L.append("The six model texts here are LSTM networks (one layer of 40 units, dense "
             "40 -> 1, input added to the output) trained on simulated valve stages; "
             "circuits, constants and the training recipe are in `tools/models/README.md`. "
             "All figures below were measured by `tools/models/evaluate.py` on the model "
             "texts as committed, running the network in PyTorch (float32) from zero state.")
    L.append("")
    L.append("| text | slot | stage | setting |")
    L.append("|---|---|---|---|")
    for k, r in enumerate(results):
        L.append(f"| `{r['slot']}_96.json` | {'ABCDEF'.index(r['slot'])} | {r['stage']} | {r['setting']} |")
    L.append("")
    L.append("## Against the goals")
    L.append("")
    L.append("Goals: pre-emphasised ESR at most 1 %, plain ESR at most 3 % on the held-out "
             "test set; level at the nominal input within +-1.5 dB of the slot's offset.")
    L.append("")
    L.append("| text | pre-emph. ESR <= 1 % | plain ESR <= 3 % | level within 1.5 dB |")
    L.append("|---|---|---|---|")
    ok = lambda b: "met" if b else "**not met**"
    for r in results:
        # three places, so a figure just over a goal never prints as the goal itself
        L.append(f"| {r['slot']}_96 | {ok(r['esr_pre'] <= 0.01)} ({100 * r['esr_pre']:.3f} %) | "
                 f"{ok(r['esr'] <= 0.03)} ({100 * r['esr']:.3f} %) | "
                 f"{ok(abs(r['level_model'] - r['target_db']) <= 1.5)} "
                 f"({r['level_model'] - r['target_db']:+.2f} dB) |")
    L.append("")
    L.append(STATUS)
    L.append("")
    L.append("## Accuracy on the held-out test set")
    L.append("")
    L.append("24 s of test clips (12 clips of 2 s, a seed never used in training), "
             "each run from rest. ESR = error energy / target energy over the whole set; "
             "pre-emphasis 1 - 0.85 z^-1. The last two columns repeat the measure after "
             "the plug-in's 10 Hz second-order post-model high-pass on both signals.")
    L.append("")
    L.append("| text | ESR plain | ESR pre-emph. | ESR plain, 10 Hz HP | ESR pre-emph., 10 Hz HP | epoch of weights / trained | training time |")
    L.append("|---|---|---|---|---|---|---|")
    for r in results:
        L.append(f"| {r['slot']}_96 | {100 * r['esr']:.2f} % | {100 * r['esr_pre']:.2f} % | "
                 f"{100 * r['esr_hp']:.2f} % | {100 * r['esr_pre_hp']:.2f} % | {r['best_epoch']} / {r['epochs']} | "
                 f"{r['train_minutes']:.0f} min |")
    L.append("")
    if all("esr_valid" in r for r in results):
        L.append("The validation clips (32 s, 16 clips of a third seed, never trained on; the "
                 "best weights of a run are chosen on them): " + ", ".join(
                     f"{r['slot']}_96 {100 * r['esr_valid']:.2f} / {100 * r['esr_pre_valid']:.2f} %"
                     for r in results) + " (plain / pre-emphasised ESR).")
        L.append("")
    L.append("### Where the error lies")
    L.append("")
    L.append("Each test clip's own plain ESR, and in brackets its share of the whole set's "
             "error energy. Loud clips dominate the set's figure; crest factor = peak / RMS "
             "(about 1.4 for the steady sines).")
    L.append("")
    L.append("| clip | peak | crest | " + " | ".join(f"{r['slot']}_96" for r in results) + " |")
    L.append("|---|---|---|" + "---|" * len(results))
    for k in range(len(results[0]["clips"])):
        cells = " | ".join(f"{100 * r['clips'][k][0]:.2f} % ({100 * r['clips'][k][1]:.0f} %)"
                           for r in results)
        L.append(f"| {k} | {results[0]['clip_peaks'][k]:.3f} | {results[0]['clip_crests'][k]:.1f} | {cells} |")
    L.append("")
    L.append("### The plug-in's inference on the same clips")
    L.append("")
    L.append("The test clips run through the plug-in's C++ inference (`DromlithModelRun`) "
             "on each instruction-set path of the machine that made this report; largest "
             "difference from the PyTorch output over all test samples.")
    L.append("")
    L.append("| text | path | ESR plain | ESR pre-emph. | max abs C++ - PyTorch |")
    L.append("|---|---|---|---|---|")
    for r in results:
        for path, e, ep, diff in r["cpp"]:
            L.append(f"| {r['slot']}_96 | {path} | {100 * e:.2f} % | {100 * ep:.2f} % | {diff:.2g} |")
        if not r["cpp"]:
            L.append(f"| {r['slot']}_96 | (not run: DromlithModelRun not built) | | | |")
    L.append("")
    L.append("## Level at the nominal input")
    L.append("")
    L.append("Guitar-like clip at -18 dBFS RMS times the default drive 0.2344 (model input "
             "-30.6 dBFS RMS); output RMS relative to input RMS. The circuit column is the "
             "scaled circuit (scaled to hit the offset by construction).")
    L.append("")
    L.append("| text | slot offset | model | circuit | model - offset |")
    L.append("|---|---|---|---|---|")
    for r in results:
        L.append(f"| {r['slot']}_96 | {r['target_db']:+.2f} dB | {r['level_model']:+.2f} dB | "
                 f"{r['level_circuit']:+.2f} dB | {r['level_model'] - r['target_db']:+.2f} dB |")
    L.append("")
    L.append("## Distortion of a 1 kHz sine")
    L.append("")
    L.append("Sine peaks 0.01, 0.1 and 0.5 at the model input (0.1 is about the nominal "
             "level's peaks). THD over harmonics 2 to 10; H2 and H3 in dB relative to the "
             "fundamental.")
    L.append("")
    L.append("| text | peak | THD model | THD circuit | H2 / H3 model | H2 / H3 circuit |")
    L.append("|---|---|---|---|---|---|")
    for r in results:
        for lv, m, c in r["thd"]:
            L.append(f"| {r['slot']}_96 | {lv:g} | {m[0]:.2f} % | {c[0]:.2f} % | "
                     f"{m[1]:.0f} / {m[2]:.0f} dB | {c[1]:.0f} / {c[2]:.0f} dB |")
    L.append("")
    L.append("## Plots")
    L.append("")
    L.append("40 ms of the loudest test clip, circuit against model, and their difference.")
    L.append("")
    for r in results:
        L.append(f"![{r['slot']}_96]({r['slot']}_96.png)")
        L.append("")
    L.append("## Reproducing")
    L.append("")
    L.append("`tools/models/reproduce.sh` (set-up line in `tools/models/README.md`) rebuilds "
             "the data, trains with the same schedule, exports and rewrites this report.")
    L.append("")
    L.append("Training is resumable: the same `train.py` command continues from "
             "`tools/models/work/SLOT_ckpt.pt`. Per slot, `./train.py SLOT --minutes M` then "
             "`./export.py SLOT` and `./evaluate.py` continues one model. Times above are "
             "on an 8-core machine shared with other work (load 7 to 16), one torch thread "
             "per model.")
    L.append("")
    return "\n".join(L)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("slots", nargs="*", default=sorted(SLOTS))
    ap.add_argument("--work", default=os.path.join(HERE, "work"))
    ap.add_argument("--repo", default=os.path.normpath(os.path.join(HERE, "..", "..")))
    ap.add_argument("--model-run", help="the DromlithModelRun program")
    a = ap.parse_args()
    torch.set_num_threads(1)
    model_run = a.model_run or find_model_run(a.repo)
    print(f"plug-in inference: {model_run or 'not found, skipped'}", flush=True)
    results = [evaluate_slot(s, a.work, a.repo, model_run) for s in a.slots]
    with open(os.path.join(a.work, "results.json"), "w") as f:
        json.dump(results, f, indent=1, default=float)
    with open(os.path.join(a.repo, "resources", "models", "README.md"), "w") as f:
        f.write(report(results))
    for r in results:
        print(json.dumps(r, default=float))


if __name__ == "__main__":
    main()
