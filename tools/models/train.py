#!/usr/bin/python3
"""Train one slot's model on its circuit data, resumably.

usage: train.py SLOT [--minutes M] [--work DIR] [--init TEXT] [--valid held|tail]

Loss: 0.75 x ESR of pre-emphasised signals + 0.25 x DC loss, both normalised
by the batch's energy in the window (--norm batch: over the whole clips).
Truncated backpropagation in steps of 1024 samples after a 200-sample
warm-up, Adam at 5e-3 halved on plateaus.
The state is saved to DIR/SLOT_ckpt.pt every few minutes and at the end;
the best weights on the validation clips go to DIR/SLOT_best.pt. The
validation clips are the data's own held-out set (--valid held, the default);
--valid tail holds out the last six training clips instead, as the first
runs did (those six happen to be quiet, so they judge the weights on quiet
playing only, while loud clips dominate the test figures). Run it
again to continue where it stopped. --init starts a new run from the weights
of a model text (e.g. the shipped one); those weights count as the first best,
so a continuation never exports anything worse on the validation clips.
--plain adds that weight of plain (not pre-emphasised) ESR to the loss, for
the low-frequency error that pre-emphasis hides. --ema D judges (and saves
as best) a moving average of the weights, decay D per update, instead of the
weights of the last update.
"""

import argparse
import os
import time

import numpy as np
import torch

from network import ValveNet, load_text

WARMUP, STEP, BATCH = 200, 1024, 32
PASSES_PER_EPOCH = 3    # each pass runs BATCH random clips from start to end
TAIL_CLIPS = 6           # with --valid tail: the last training clips validate
SAVE_SECONDS = 120


def pe(x):
    return torch.cat([x[:, :1], x[:, 1:] - 0.85 * x[:, :-1]], dim=1)


PLAIN = 0.0   # weight of plain ESR in the loss (set from --plain)


def energies(y):
    """Mean energy per sample of the pre-emphasised and of the plain target."""
    t = y[:, :, 0]
    return float(torch.mean(pe(t) ** 2)), float(torch.mean(t ** 2))


def loss_fn(pred, target, norm=None):
    """norm: energies() of the whole batch, so that a window's loss is its share of
    the batch's ESR; without it each window is normalised by its own energy."""
    p, t = pred[:, :, 0], target[:, :, 0]
    e_pe, e_plain = norm if norm else energies(target)
    e_pe, e_plain = e_pe * t.numel() + 1e-10, e_plain * t.numel() + 1e-10
    esr = torch.sum((pe(t) - pe(p)) ** 2) / e_pe
    dc = torch.sum(t - p) ** 2 / t.numel() / e_plain
    loss = 0.75 * esr + 0.25 * dc
    if PLAIN > 0:
        loss = loss + PLAIN * torch.sum((t - p) ** 2) / e_plain
    return loss


def validate(net, x, y, chunk=16384):
    """Loss over whole clips from zero state; run in chunks so that the hidden
    sequence of a long set never has to be held at once."""
    with torch.no_grad():
        parts, state = [], None
        for s0 in range(0, x.shape[1], chunk):
            p, state = net(x[:, s0:s0 + chunk], state)
            parts.append(p)
        p = torch.cat(parts, dim=1)
        return float(loss_fn(p[:, WARMUP:], y[:, WARMUP:]))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("slot")
    ap.add_argument("--minutes", type=float, default=60.0)
    ap.add_argument("--epochs", type=int, help="stop once this many epochs are done in all")
    ap.add_argument("--work", default=os.path.join(os.path.dirname(__file__), "work"))
    ap.add_argument("--seed", type=int, default=7)
    ap.add_argument("--lr", type=float, help="set the learning rate (also on resuming)")
    ap.add_argument("--patience", type=int, help="epochs without improvement before halving")
    ap.add_argument("--clip", type=float, default=1.0, help="gradient norm limit, 0 for none")
    ap.add_argument("--from-best", action="store_true", help="continue from the best weights")
    ap.add_argument("--init", help="model text to start a new run from")
    ap.add_argument("--init-minutes", type=float, default=0.0,
                    help="training time already spent on the --init weights")
    ap.add_argument("--init-epochs", type=int, default=0, help="epochs already spent on them")
    ap.add_argument("--init-best-epoch", type=int,
                    help="the epoch the --init weights came from (default: --init-epochs)")
    ap.add_argument("--plain", type=float, help="weight of plain ESR in the loss")
    ap.add_argument("--step", type=int, help="truncated backpropagation length in samples")
    ap.add_argument("--norm", choices=["window", "batch"], default="window",
                    help="normalise each window's loss by its own energy or by the batch's")
    ap.add_argument("--ema", type=float, default=0.0,
                    help="judge and keep a moving average of the weights, this decay per update")
    ap.add_argument("--extra", action="store_true",
                    help="also train on the loud extra clips (SLOT_extra.npz)")
    ap.add_argument("--valid", choices=["held", "tail"], default="held",
                    help="validate on the held-out clips or on the last training clips")
    a = ap.parse_args()
    global PLAIN, STEP
    if a.plain is not None:
        PLAIN = a.plain
    if a.step:
        STEP = a.step
    torch.set_num_threads(1)
    torch.manual_seed(a.seed)
    rng = np.random.default_rng(a.seed)

    d = np.load(os.path.join(a.work, f"{a.slot}_data.npz"))
    xtr, ytr = d["x_train"], d["y_train"]
    if a.valid == "tail":
        xtr, ytr, xva, yva = xtr[:-TAIL_CLIPS], ytr[:-TAIL_CLIPS], xtr[-TAIL_CLIPS:], ytr[-TAIL_CLIPS:]
    else:
        xva, yva = d["x_valid"], d["y_valid"]
    if a.extra:
        e = np.load(os.path.join(a.work, f"{a.slot}_extra.npz"))
        xtr, ytr = np.concatenate([xtr, e["x_train"]]), np.concatenate([ytr, e["y_train"]])
    xtr, ytr, xva, yva = (torch.from_numpy(v)[:, :, None] for v in (xtr, ytr, xva, yva))

    net = ValveNet()
    # the averaged weights: the raw ones jump between epochs by factors of ten
    ema = ValveNet() if a.ema > 0 else None
    opt = torch.optim.Adam(net.parameters(), lr=5e-3)
    sched = torch.optim.lr_scheduler.ReduceLROnPlateau(opt, factor=0.5, patience=4)
    ckpt_path = os.path.join(a.work, f"{a.slot}_ckpt.pt")
    best_path = os.path.join(a.work, f"{a.slot}_best.pt")
    info = {"epoch": 0, "seconds": 0.0, "best": float("inf"), "history": []}
    if os.path.exists(ckpt_path):
        c = torch.load(ckpt_path)
        net.load_state_dict(c["net"])
        opt.load_state_dict(c["opt"])
        sched.load_state_dict(c["sched"])
        info = c["info"]
        print(f"{a.slot}: resumed at epoch {info['epoch']}, {info['seconds'] / 60:.1f} min", flush=True)
    elif a.init:
        with open(a.init) as f:
            net.load_state_dict(load_text(f.read()).state_dict())
        info.update(epoch=a.init_epochs, seconds=a.init_minutes * 60, init=a.init,
                    init_best_epoch=a.init_epochs if a.init_best_epoch is None else a.init_best_epoch,
                    best=validate(net, xva, yva))
        torch.save(net.state_dict(), best_path)
        print(f"{a.slot}: started from {a.init}, valid {info['best']:.5f}", flush=True)
    if a.from_best and os.path.exists(best_path):
        net.load_state_dict(torch.load(best_path))
    if ema is not None:
        ema.load_state_dict(net.state_dict())
        if os.path.exists(ckpt_path) and not a.from_best and "ema" in c:
            ema.load_state_dict(c["ema"])
    judged = ema if ema is not None else net
    rng = np.random.default_rng(a.seed + info["epoch"])   # fresh clip order after a resume
    if a.patience is not None:
        sched.patience = a.patience
    if a.lr:
        for g in opt.param_groups:
            g["lr"] = a.lr

    def save():
        state = {"net": net.state_dict(), "opt": opt.state_dict(),
                 "sched": sched.state_dict(), "info": info}
        if ema is not None:
            state["ema"] = ema.state_dict()
        torch.save(state, ckpt_path + ".tmp")
        os.replace(ckpt_path + ".tmp", ckpt_path)

    start = time.time()
    base = info["seconds"]
    last_save = start
    n = xtr.shape[1]
    while time.time() - start < a.minutes * 60 and (a.epochs is None or info["epoch"] < a.epochs):
        t_epoch = time.time()
        losses = []
        for _ in range(PASSES_PER_EPOCH):
            idx = torch.from_numpy(rng.choice(xtr.shape[0], BATCH, replace=False))
            xb, yb = xtr[idx], ytr[idx]
            norm = energies(yb[:, WARMUP:]) if a.norm == "batch" else None
            with torch.no_grad():
                _, state = net(xb[:, :WARMUP])
            for s0 in range(WARMUP, n, STEP):
                s1 = min(s0 + STEP, n)
                state = tuple(v.detach() for v in state)
                p, state = net(xb[:, s0:s1], state)
                loss = loss_fn(p, yb[:, s0:s1], norm)
                opt.zero_grad()
                loss.backward()
                # an occasional gradient spike otherwise throws the recurrent weights off
                if a.clip > 0:
                    torch.nn.utils.clip_grad_norm_(net.parameters(), a.clip)
                opt.step()
                if ema is not None:
                    with torch.no_grad():
                        for pa, pn in zip(ema.parameters(), net.parameters()):
                            pa.mul_(a.ema).add_(pn, alpha=1.0 - a.ema)
                losses.append(float(loss))
            if time.time() - start > a.minutes * 60:
                break
        info["seconds"] = base + time.time() - start
        info["epoch"] += 1
        v = validate(judged, xva, yva)
        sched.step(v)
        info["history"].append((info["epoch"], info["seconds"], float(np.mean(losses)), v,
                                opt.param_groups[0]["lr"]))
        if v < info["best"]:
            info["best"] = v
            torch.save(judged.state_dict(), best_path + ".tmp")
            os.replace(best_path + ".tmp", best_path)
        print(f"{a.slot}: epoch {info['epoch']} train {np.mean(losses):.5f} valid {v:.5f} "
              f"best {info['best']:.5f} lr {opt.param_groups[0]['lr']:.2g} "
              f"{time.time() - t_epoch:.0f} s/epoch, {info['seconds'] / 60:.1f} min", flush=True)
        if time.time() - last_save > SAVE_SECONDS:
            save()
            last_save = time.time()
    save()


if __name__ == "__main__":
    main()
