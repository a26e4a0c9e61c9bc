"""Reference valve stages solved sample by sample from their nodal equations.

Each stage is a common-cathode amplifier with an input coupling capacitor,
grid leak, grid stopper and a grid-current diode, a bypassed cathode resistor
and a plate load (resistor, or an output transformer's primary seen as a
resistive load in parallel with its magnetising inductance). Valves follow
Koren's equations. Capacitors and the inductor use trapezoidal companion
models; the node voltages of every time step are found by Newton-Raphson,
vectorised over a batch of independent clips.
"""

import ctypes
import os
import subprocess

import numpy as np
from scipy.signal import lfilter

HERE = os.path.dirname(os.path.abspath(__file__))

FS = 96000.0
VT = 0.02585          # thermal voltage of the grid-current diode
DIODE_IS = 1e-9       # grid-current saturation current
EXP_LIMIT = 30.0      # linear continuation of exp() beyond this argument

STAGES = {
    # 12AX7-class triode, common cathode, cathode bypassed
    "T": dict(kind="triode", mu=100.0, ex=1.4, kg1=1060.0, kp=600.0, kvb=300.0,
              bplus=330.0, rp=100e3, rk=1.5e3, ck=22e-6, rs=68e3, rg=1e6,
              cin=22e-9, rgc=2e3),
    # EF86-class small-signal pentode, screen fed through a resistor
    "P1": dict(kind="pentode", mu=34.90, ex=1.35, kg1=2648.1, kg2=4627.0,
               kp=222.06, kvb=4.7, bplus=250.0, rp=68e3, rscreen=390e3,
               cscreen=0.15e-6, rk=820.0, ck=50e-6, rs=150e3, rg=1e6,
               cin=22e-9, rgc=2e3),
    # EL84-class power pentode, single-ended class A into a transformer
    "P2": dict(kind="power", mu=21.29, ex=1.240, kg1=401.7, kg2=4500.0,
               kp=111.04, kvb=17.9, bplus=250.0, rload=5.2e3, lprimary=20.0,
               rk=135.0, ck=100e-6, rs=10e3, rg=1e6, cin=22e-9, rgc=1e3),
}

# Grid drive in volts for a model input of 1.0
DRIVE_VOLTS = {"clean": 1.0, "overdriven": 20.0}

# Output coupling: first-order high-pass on the plate signal
OUTPUT_HIGHPASS_HZ = 5.0


def _softplus(z):
    return np.logaddexp(0.0, z)


def _sigmoid(z):
    return 0.5 * (1.0 + np.tanh(0.5 * z))


def _diode(vd):
    """Grid-current diode: current and conductance for junction voltage vd."""
    x = vd / VT
    xl = np.minimum(x, EXP_LIMIT)
    e = np.exp(xl)
    cur = DIODE_IS * (e * (1.0 + np.maximum(x - EXP_LIMIT, 0.0)) - 1.0)
    cond = DIODE_IS * e / VT
    return cur, cond


def triode_current(p, vgk, vpk):
    """Koren triode plate current and its partial derivatives (A, A/V)."""
    vpk = np.maximum(vpk, 1e-3)
    s = np.sqrt(p["kvb"] + vpk * vpk)
    z = p["kp"] * (1.0 / p["mu"] + vgk / s)
    sp = _softplus(z)
    sg = _sigmoid(z)
    e1 = vpk / p["kp"] * sp
    de1_dg = vpk * sg / s
    de1_dp = sp / p["kp"] - vpk * vpk * vgk * sg / (s ** 3)
    e1 = np.maximum(e1, 1e-12)
    ip = 2.0 * e1 ** p["ex"] / p["kg1"]
    dip_de1 = 2.0 * p["ex"] * e1 ** (p["ex"] - 1.0) / p["kg1"]
    return ip, dip_de1 * de1_dg, dip_de1 * de1_dp


def pentode_currents(p, vg1k, vg2k, vpk):
    """Koren pentode plate and screen currents with partial derivatives.

    Returns ip, dip/dvg1k, dip/dvg2k, dip/dvpk, ig2, dig2/dvg1k, dig2/dvg2k.
    """
    vg2k = np.maximum(vg2k, 1e-3)
    z = p["kp"] * (1.0 / p["mu"] + vg1k / vg2k)
    sp = _softplus(z)
    sg = _sigmoid(z)
    e1 = np.maximum(vg2k / p["kp"] * sp, 1e-12)
    de1_dg1 = sg
    de1_dg2 = sp / p["kp"] - sg * vg1k / vg2k
    base = 2.0 * e1 ** p["ex"] / p["kg1"]
    dbase = 2.0 * p["ex"] * e1 ** (p["ex"] - 1.0) / p["kg1"]
    # kept smooth through vpk = 0 so Newton cannot stall on a flat segment
    at = np.arctan(vpk / p["kvb"])
    dat = (1.0 / p["kvb"]) / (1.0 + (vpk / p["kvb"]) ** 2)
    ip = base * at
    a = np.maximum(vg2k / p["mu"] + vg1k, 0.0)
    ig2 = a ** p["ex"] / p["kg2"]
    dig2 = np.where(a > 0.0, p["ex"] * np.maximum(a, 1e-12) ** (p["ex"] - 1.0) / p["kg2"], 0.0)
    return (ip, dbase * de1_dg1 * at, dbase * de1_dg2 * at, base * dat,
            ig2, dig2, dig2 / p["mu"])


class Stage:
    """One valve stage; simulate() maps grid-drive voltages to plate voltages."""

    def __init__(self, name, fs=FS):
        self.name = name
        self.p = dict(STAGES[name])
        self.fs = fs
        self.kind = self.p["kind"]
        self.n = 5 if self.kind == "pentode" else 4   # A, D, K, P (, S)

    # --- nodal equations -------------------------------------------------
    def _residual(self, v, vs, st, dc=False):
        """KCL residuals (current leaving each node) and Jacobian, batched."""
        p = self.p
        b = v.shape[0]
        A, D, K, P = v[:, 0], v[:, 1], v[:, 2], v[:, 3]
        F = np.zeros_like(v)
        J = np.zeros((b, self.n, self.n))
        rsd = p["rs"] + p["rgc"]
        gsd = 1.0 / rsd
        gin = 0.0 if dc else st["g_in"]
        gk = 0.0 if dc else st["g_k"]
        # node A: input capacitor, grid leak, stopper plus diode resistor
        F[:, 0] = -(gin * (vs - A) - (0.0 if dc else st["h_in"])) + A / p["rg"] + (A - D) * gsd
        J[:, 0, 0] = gin + 1.0 / p["rg"] + gsd
        J[:, 0, 1] = -gsd
        # grid-current diode between D and K
        idd, gd = _diode(D - K)
        F[:, 1] = (D - A) * gsd + idd
        J[:, 1, 0] = -gsd
        J[:, 1, 1] = gsd + gd
        J[:, 1, 2] = -gd
        # grid voltage seen by the valve (midpoint of stopper and diode resistor)
        vg = A - p["rs"] * (A - D) * gsd
        dvg_da = p["rgc"] * gsd
        dvg_dd = p["rs"] * gsd
        vgk = vg - K
        vpk = P - K
        # cathode: resistor and bypass capacitor
        F[:, 2] = K / p["rk"] + gk * K - (0.0 if dc else st["h_k"]) - idd
        J[:, 2, 2] = 1.0 / p["rk"] + gk + gd
        J[:, 2, 1] = -gd
        if self.kind == "triode":
            ip, dg, dp = triode_current(p, vgk, vpk)
            F[:, 3] = (P - p["bplus"]) / p["rp"] + ip
            F[:, 2] -= ip
            # d ip / d node voltages
            dipA, dipD, dipK, dipP = dg * dvg_da, dg * dvg_dd, -dg - dp, dp
            J[:, 3, 0] += dipA
            J[:, 3, 1] += dipD
            J[:, 3, 2] += dipK
            J[:, 3, 3] += 1.0 / p["rp"] + dipP
            J[:, 2, 0] -= dipA
            J[:, 2, 1] -= dipD
            J[:, 2, 2] -= dipK
            J[:, 2, 3] -= dipP
        else:
            if self.kind == "pentode":
                S = v[:, 4]
            else:
                S = np.full(b, p["bplus"])
            vg2k = S - K
            ip, dg1, dg2, dpp, ig2, sg1, sg2 = pentode_currents(p, vgk, vg2k, vpk)
            itot = ip + ig2
            # cathode collects plate and screen current
            F[:, 2] -= itot
            dA = (dg1 + sg1) * dvg_da
            dD = (dg1 + sg1) * dvg_dd
            dK = -(dg1 + sg1) - (dg2 + sg2) - dpp
            J[:, 2, 0] -= dA
            J[:, 2, 1] -= dD
            J[:, 2, 2] -= dK
            J[:, 2, 3] -= dpp
            if self.kind == "pentode":
                J[:, 2, 4] -= dg2 + sg2
            # plate
            if self.kind == "pentode":
                F[:, 3] = (P - p["bplus"]) / p["rp"] + ip
                J[:, 3, 3] = 1.0 / p["rp"]
            else:
                gl = 1e3 if dc else st["g_l"]
                hl = 0.0 if dc else st["h_l"]
                # primary: load resistance plus magnetising inductance from B+
                F[:, 3] = (P - p["bplus"]) / p["rload"] - (gl * (p["bplus"] - P) + hl) + ip
                J[:, 3, 3] = 1.0 / p["rload"] + gl
            J[:, 3, 0] += dg1 * dvg_da
            J[:, 3, 1] += dg1 * dvg_dd
            J[:, 3, 2] += -dg1 - dg2 - dpp
            J[:, 3, 3] += dpp
            if self.kind == "pentode":
                J[:, 3, 4] += dg2
                gs = 0.0 if dc else st["g_s"]
                F[:, 4] = (S - p["bplus"]) / p["rscreen"] + gs * S - (0.0 if dc else st["h_s"]) + ig2
                J[:, 4, 0] = sg1 * dvg_da
                J[:, 4, 1] = sg1 * dvg_dd
                J[:, 4, 2] = -sg1 - sg2
                J[:, 4, 4] = 1.0 / p["rscreen"] + gs + sg2
        return F, J

    def _newton(self, v, vs, st, dc=False, tol=1e-7, maxit=60):
        its = 0
        F, J = self._residual(v, vs, st, dc)
        for its in range(1, maxit + 1):
            dv = np.linalg.solve(J, -F[:, :, None])[:, :, 0]
            # keep steps sane while the solution is far away
            m = np.max(np.abs(dv), axis=1, keepdims=True)
            dv = dv * np.minimum(1.0, 50.0 / np.maximum(m, 1e-30))
            norm = np.sum(F * F, axis=1)
            vn = v + dv
            Fn, Jn = self._residual(vn, vs, st, dc)
            # backtrack where the full step made the residual worse (the
            # pentode's plate knee makes plain Newton oscillate)
            for _ in range(6):
                bad = np.sum(Fn * Fn, axis=1) > norm
                if not np.any(bad) or np.max(np.abs(dv)) < tol:
                    break
                dv[bad] *= 0.5
                vn = v + dv
                Fn, Jn = self._residual(vn, vs, st, dc)
            v, F, J = vn, Fn, Jn
            if np.max(np.abs(dv)) < tol:
                break
        return v, its

    def operating_point(self):
        """DC node voltages and plate current with no signal."""
        p = self.p
        v = np.zeros((1, self.n))
        v[:, 2] = 1.0
        v[:, 3] = p["bplus"] * 0.7
        if self.kind == "pentode":
            v[:, 4] = p["bplus"] * 0.4
        v, _ = self._newton(v, np.zeros(1), None, dc=True, tol=1e-10, maxit=500)
        if self.kind == "power":
            v[:, 3] = p["bplus"]
        K, P = v[0, 2], v[0, 3]
        vg = v[0, 0] - p["rs"] * (v[0, 0] - v[0, 1]) / (p["rs"] + p["rgc"])
        info = dict(vk=K, vp=P, vgk=vg - K, vpk=P - K, ik=K / p["rk"])
        if self.kind == "triode":
            info["ip"] = triode_current(p, np.array([vg - K]), np.array([P - K]))[0][0]
        else:
            S = v[0, 4] if self.kind == "pentode" else p["bplus"]
            r = pentode_currents(p, np.array([vg - K]), np.array([S - K]), np.array([P - K]))
            info["ip"] = r[0][0]
            info["ig2"] = r[4][0]
            info["vg2k"] = S - K
        return v[0], info

    # --- transient -------------------------------------------------------
    def simulate(self, vs, return_stats=False):
        """Plate-voltage deviation from rest for grid drive vs (batch, time) in volts.

        Runs the compiled solver (stage_solver.c, same equations as
        simulate_reference below, which stays as its check)."""
        vs = np.ascontiguousarray(np.atleast_2d(vs), dtype=np.float64)
        p = self.p
        v0, info = self.operating_point()
        v0 = np.concatenate([v0, np.zeros(5 - len(v0))])
        kind = {"triode": 0, "pentode": 1, "power": 2}[self.kind]
        fields = [p.get(k, 0.0) for k in ("mu", "ex", "kg1", "kg2", "kp", "kvb", "bplus")]
        fields.append(p["rload"] if self.kind == "power" else p["rp"])
        fields += [p.get(k, 0.0) for k in ("rscreen", "cscreen", "rk", "ck", "rs", "rg", "cin",
                                           "rgc", "lprimary")]
        pv = np.array(fields, dtype=np.float64)
        out = np.empty_like(vs)
        dp = ctypes.POINTER(ctypes.c_double)
        its = _solver().simulate(
            kind, pv.ctypes.data_as(dp), v0.ctypes.data_as(dp), ctypes.c_double(info["ip"]),
            ctypes.c_double(self.fs), vs.ctypes.data_as(dp), out.ctypes.data_as(dp),
            ctypes.c_long(vs.shape[0]), ctypes.c_long(vs.shape[1]))
        if return_stats:
            return out, its / vs.size
        return out

    def simulate_reference(self, vs, return_stats=False):
        """numpy version of simulate(), vectorised over the batch (slow)."""
        vs = np.atleast_2d(np.asarray(vs, dtype=np.float64))
        b, n = vs.shape
        p = self.p
        T = 1.0 / self.fs
        v0, _ = self.operating_point()
        v = np.tile(v0, (b, 1))
        st = {"g_in": 2.0 * p["cin"] / T, "g_k": 2.0 * p["ck"] / T}
        # capacitor states: voltage across and current through at the last step
        cin_v = vs[:, 0] - v[:, 0]
        cin_i = np.zeros(b)
        ck_v = v[:, 2].copy()
        ck_i = np.zeros(b)
        if self.kind == "pentode":
            st["g_s"] = 2.0 * p["cscreen"] / T
            cs_v = v[:, 4].copy()
            cs_i = np.zeros(b)
        if self.kind == "power":
            st["g_l"] = T / (2.0 * p["lprimary"])
            K0 = v0[2]
            S0 = p["bplus"]
            ip0 = pentode_currents(p, np.array([v0[0] - K0]), np.array([S0 - K0]),
                                   np.array([v0[3] - K0]))[0][0]
            il = np.full(b, ip0)
            il_v = np.zeros(b)
        out = np.empty((b, n))
        total_its = 0
        for t in range(n):
            st["h_in"] = st["g_in"] * cin_v + cin_i
            st["h_k"] = st["g_k"] * ck_v + ck_i
            if self.kind == "pentode":
                st["h_s"] = st["g_s"] * cs_v + cs_i
            if self.kind == "power":
                st["h_l"] = il + st["g_l"] * il_v
            v, its = self._newton(v, vs[:, t], st)
            total_its += its
            nv = vs[:, t] - v[:, 0]
            cin_i = st["g_in"] * nv - st["h_in"]
            cin_v = nv
            ck_i = st["g_k"] * v[:, 2] - st["h_k"]
            ck_v = v[:, 2]
            if self.kind == "pentode":
                cs_i = st["g_s"] * v[:, 4] - st["h_s"]
                cs_v = v[:, 4]
            if self.kind == "power":
                nl = p["bplus"] - v[:, 3]
                il = st["g_l"] * nl + st["h_l"]
                il_v = nl
            out[:, t] = v[:, 3]
        out -= v0[3]
        if return_stats:
            return out, total_its / n
        return out


_LIB = None


def _solver():
    """The compiled solver, built into work/ when missing or stale."""
    global _LIB
    if _LIB is None:
        src = os.path.join(HERE, "stage_solver.c")
        lib = os.path.join(HERE, "work", "_stage_solver.so")
        if not os.path.exists(lib) or os.path.getmtime(lib) < os.path.getmtime(src):
            os.makedirs(os.path.dirname(lib), exist_ok=True)
            tmp = lib + ".%d" % os.getpid()
            subprocess.check_call(["cc", "-O2", "-shared", "-fPIC", "-o", tmp, src, "-lm"])
            os.replace(tmp, lib)
        _LIB = ctypes.CDLL(lib)
        _LIB.simulate.restype = ctypes.c_long
    return _LIB


def output_highpass(x, fs=FS, fc=OUTPUT_HIGHPASS_HZ):
    """First-order high-pass (bilinear), the output coupling capacitor."""
    k = np.tan(np.pi * fc / fs)
    b0 = 1.0 / (1.0 + k)
    a1 = (1.0 - k) / (1.0 + k)
    return lfilter([b0, -b0], [1.0, -a1], x, axis=-1)


def run_circuit(stage_name, setting, x):
    """Circuit response to model input x (batch, time): inverted, coupled plate signal in volts."""
    stage = Stage(stage_name)
    plate = stage.simulate(np.asarray(x, dtype=np.float64) * DRIVE_VOLTS[setting])
    # the stage inverts; the plug-in mixes with the dry signal, so restore polarity
    return -output_highpass(plate)
