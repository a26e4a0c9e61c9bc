/* Per-sample Newton-Raphson solver of one valve stage, the compiled twin of
   Stage._residual / Stage.simulate in circuits.py (same equations, same
   node order A, D, K, P, S). Built on first use by circuits.py. */

#include <math.h>
#include <string.h>

/* The kind sets the unknowns: triode and power solve A, D, K, P (4), pentode adds the screen node
   S (5); power also adds the output-transformer inductor on the plate. */
enum { TRIODE = 0, PENTODE = 1, POWER = 2 };

typedef struct
{
    /* simulate memcpy's its pv array straight into this struct, so the caller must pass these 17
       doubles in exactly this order. */
    double mu, ex, kg1, kg2, kp, kvb, bplus, rp, rscreen, cscreen, rk, ck, rs, rg, cin, rgc, lprimary;
} Params;

typedef struct
{
    /* Trapezoidal companion models: each g is a conductance and each h a history current for the
       input capacitor, cathode capacitor, screen capacitor and primary inductor. */
    double gin, hin, gk, hk, gs, hs, gl, hl;
} Companion;

#define VT 0.02585
#define DIODE_IS 1e-9
#define EXP_LIMIT 30.0

/* For z above 30 it uses z + log1p(exp(-z)) so exp never overflows; z = 40 gives 40 plus about
   4e-18. */
static double softplus (double z) { return z > 30.0 ? z + log1p (exp (-z)) : log1p (exp (z)); }
/* Logistic function written with tanh, which stays finite for any z; it is the derivative of
   softplus. */
static double sigmoid (double z) { return 0.5 * (1.0 + tanh (0.5 * z)); }

static void residual (int kind, const Params* p, const double* v, double vs, const Companion* c,
                      double* F, double J[5][5], int n)
{
    /* J is built with += and -=, so it must start at zero; for the 4-unknown kinds row and column
       4 stay zero and solve ignores them. */
    memset (J, 0, sizeof (double) * 25);
    const double A = v[0], D = v[1], K = v[2], P = v[3];
    const double gsd = 1.0 / (p->rs + p->rgc);
    F[0] = -(c->gin * (vs - A) - c->hin) + A / p->rg + (A - D) * gsd;
    J[0][0] = c->gin + 1.0 / p->rg + gsd;
    J[0][1] = -gsd;
    /* The D–K diode exponent is capped at 30, and above the cap the current grows linearly: x = 32
       gives IS·(e^30·3 − 1). The conductance gd uses only the capped e. */
    const double x = (D - K) / VT;
    const double e = exp (x < EXP_LIMIT ? x : EXP_LIMIT);
    const double idd = DIODE_IS * (e * (1.0 + (x > EXP_LIMIT ? x - EXP_LIMIT : 0.0)) - 1.0);
    const double gd = DIODE_IS * e / VT;
    F[1] = (D - A) * gsd + idd;
    J[1][0] = -gsd;
    J[1][1] = gsd + gd;
    J[1][2] = -gd;
    /* The grid is the divider point of rs and rgc between A and D, so dvg/dA = rgc/(rs+rgc) and
       dvg/dD = rs/(rs+rgc). */
    const double vg = A - p->rs * (A - D) * gsd;
    const double dvgA = p->rgc * gsd, dvgD = p->rs * gsd;
    const double vgk = vg - K, vpk = P - K;
    F[2] = K / p->rk + c->gk * K - c->hk - idd;
    J[2][2] = 1.0 / p->rk + c->gk + gd;
    J[2][1] = -gd;
    if (kind == TRIODE)
    {
        /* vpk is floored at 1 mV so the square root and the divisions by s stay well defined at or
           below cutoff. */
        const double vp = vpk > 1e-3 ? vpk : 1e-3;
        const double s = sqrt (p->kvb + vp * vp);
        const double z = p->kp * (1.0 / p->mu + vgk / s);
        const double sp = softplus (z), sg = sigmoid (z);
        double e1 = vp / p->kp * sp;
        const double de1g = vp * sg / s;
        const double de1p = sp / p->kp - vp * vp * vgk * sg / (s * s * s);
        /* e1 is floored at 1e-12 so pow(e1, ex − 1) stays finite when the tube is cut off. */
        if (e1 < 1e-12)
            e1 = 1e-12;
        const double ip = 2.0 * pow (e1, p->ex) / p->kg1;
        const double dip = 2.0 * p->ex * pow (e1, p->ex - 1.0) / p->kg1;
        const double dg = dip * de1g, dp = dip * de1p;
        F[3] = (P - p->bplus) / p->rp + ip;
        /* The plate current leaves the cathode node, so it appears with opposite signs in rows 2
           and 3, and the Jacobian rows mirror each other. */
        F[2] -= ip;
        const double dA = dg * dvgA, dD = dg * dvgD, dK = -dg - dp, dP = dp;
        J[3][0] += dA; J[3][1] += dD; J[3][2] += dK; J[3][3] += 1.0 / p->rp + dP;
        J[2][0] -= dA; J[2][1] -= dD; J[2][2] -= dK; J[2][3] -= dP;
        return;
    }
    /* The power kind has no screen unknown; its screen sits at bplus. */
    const double S = kind == PENTODE ? v[4] : p->bplus;
    double vg2k = S - K;
    if (vg2k < 1e-3)
        vg2k = 1e-3;
    const double z = p->kp * (1.0 / p->mu + vgk / vg2k);
    const double sp = softplus (z), sg = sigmoid (z);
    double e1 = vg2k / p->kp * sp;
    if (e1 < 1e-12)
        e1 = 1e-12;
    const double de1g1 = sg, de1g2 = sp / p->kp - sg * vgk / vg2k;
    const double base = 2.0 * pow (e1, p->ex) / p->kg1;
    const double dbase = 2.0 * p->ex * pow (e1, p->ex - 1.0) / p->kg1;
    const double at = atan (vpk / p->kvb);
    const double dat = (1.0 / p->kvb) / (1.0 + (vpk / p->kvb) * (vpk / p->kvb));
    const double ip = base * at;
    const double dg1 = dbase * de1g1 * at, dg2 = dbase * de1g2 * at, dpp = base * dat;
    const double a = vg2k / p->mu + vgk;
    /* Screen current flows only when a is positive; otherwise both it and its slopes are zero. */
    const double ig2 = a > 0.0 ? pow (a, p->ex) / p->kg2 : 0.0;
    const double sg1 = a > 0.0 ? p->ex * pow (a, p->ex - 1.0) / p->kg2 : 0.0;
    const double sg2 = sg1 / p->mu;
    F[2] -= ip + ig2;
    J[2][0] -= (dg1 + sg1) * dvgA;
    J[2][1] -= (dg1 + sg1) * dvgD;
    J[2][2] -= -(dg1 + sg1) - (dg2 + sg2) - dpp;
    J[2][3] -= dpp;
    if (kind == PENTODE)
    {
        J[2][4] -= dg2 + sg2;
        F[3] = (P - p->bplus) / p->rp + ip;
        J[3][3] = 1.0 / p->rp;
    }
    else
    {
        /* Adds the inductor's companion current, flowing from bplus into the plate, to the rp
           path. */
        F[3] = (P - p->bplus) / p->rp - (c->gl * (p->bplus - P) + c->hl) + ip;   /* rp holds the load */
        J[3][3] = 1.0 / p->rp + c->gl;
    }
    J[3][0] += dg1 * dvgA;
    J[3][1] += dg1 * dvgD;
    J[3][2] += -dg1 - dg2 - dpp;
    J[3][3] += dpp;
    if (kind == PENTODE)
    {
        J[3][4] += dg2;
        /* Screen node: rscreen to bplus, the screen capacitor's companion, and the screen current
           drawn by the tube. */
        F[4] = (S - p->bplus) / p->rscreen + c->gs * S - c->hs + ig2;
        J[4][0] = sg1 * dvgA;
        J[4][1] = sg1 * dvgD;
        J[4][2] = -sg1 - sg2;
        J[4][4] = 1.0 / p->rscreen + c->gs + sg2;
    }
    (void) n;
}

/* Solves J dx = -F in place (dx returned in F); Gaussian elimination with partial pivoting. */
static void solve (double J[5][5], double* F, int n)
{
    /* Forward elimination swaps in the row with the largest magnitude in column k before
       eliminating below it. */
    for (int k = 0; k < n; ++k)
    {
        int piv = k;
        for (int r = k + 1; r < n; ++r)
            if (fabs (J[r][k]) > fabs (J[piv][k]))
                piv = r;
        if (piv != k)
        {
            for (int c = 0; c < n; ++c)
            {
                double t = J[k][c]; J[k][c] = J[piv][c]; J[piv][c] = t;
            }
            double t = F[k]; F[k] = F[piv]; F[piv] = t;
        }
        for (int r = k + 1; r < n; ++r)
        {
            const double f = J[r][k] / J[k][k];
            for (int c = k; c < n; ++c)
                J[r][c] -= f * J[k][c];
            F[r] -= f * F[k];
        }
    }
    for (int k = n - 1; k >= 0; --k)
    {
        double s = F[k];
        for (int c = k + 1; c < n; ++c)
            s -= J[k][c] * F[c];
        F[k] = s / J[k][k];
    }
    /* After back substitution F holds J⁻¹F; negating it gives the Newton step dx = −J⁻¹F. */
    for (int k = 0; k < n; ++k)
        F[k] = -F[k];
}

static double sumsq (const double* F, int n)
{
    double s = 0.0;
    for (int i = 0; i < n; ++i)
        s += F[i] * F[i];
    return s;
}

/* Simulates nclips clips of nsamples drive voltages (row-major) from the
   operating point v0; writes the plate voltage minus its rest value.
   ip0 is the plate current at rest (the transformer's initial current).
   Returns the total Newton iterations. */
long simulate (int kind, const double* pv, const double* v0, double ip0, double fs,
               const double* vs, double* out, long nclips, long nsamples)
{
    Params p;
    memcpy (&p, pv, sizeof (Params));
    const int n = kind == PENTODE ? 5 : 4;
    const double T = 1.0 / fs;
    long total = 0;
    for (long ci = 0; ci < nclips; ++ci)
    {
        const double* x = vs + ci * nsamples;
        double* y = out + ci * nsamples;
        double v[5];
        /* Every clip restarts from v0, which is always copied as five doubles, even for 4-unknown
           kinds. */
        memcpy (v, v0, sizeof (double) * 5);
        Companion c;
        memset (&c, 0, sizeof c);
        /* Trapezoidal rule: a capacitor's conductance is 2C/T and an inductor's is T/(2L). */
        c.gin = 2.0 * p.cin / T;
        c.gk = 2.0 * p.ck / T;
        c.gs = kind == PENTODE ? 2.0 * p.cscreen / T : 0.0;
        c.gl = kind == POWER ? T / (2.0 * p.lprimary) : 0.0;
        /* At the start the input capacitor holds x[0] − A and the capacitors carry no current; the
           inductor starts at ip0, the rest plate current. */
        double cinV = x[0] - v[0], cinI = 0.0, ckV = v[2], ckI = 0.0;
        double csV = kind == PENTODE ? v[4] : 0.0, csI = 0.0, il = ip0, ilV = 0.0;
        for (long t = 0; t < nsamples; ++t)
        {
            c.hin = c.gin * cinV + cinI;
            c.hk = c.gk * ckV + ckI;
            c.hs = c.gs * csV + csI;
            c.hl = il + c.gl * ilV;
            double F[5], J[5][5], dv[5], vn[5], Fn[5], Jn[5][5];
            residual (kind, &p, v, x[t], &c, F, J, n);
            for (int it = 0; it < 100; ++it)
            {
                ++total;
                memcpy (dv, F, sizeof dv);
                solve (J, dv, n);
                double m = 0.0;
                for (int i = 0; i < n; ++i)
                    m = fmax (m, fabs (dv[i]));
                /* The step is scaled so that no component exceeds 50 V; with m = 200 every
                   component is multiplied by 0.25. */
                if (m > 50.0)
                    for (int i = 0; i < n; ++i)
                        dv[i] *= 50.0 / m;
                const double norm = sumsq (F, n);
                for (int i = 0; i < n; ++i)
                    vn[i] = v[i] + dv[i];
                residual (kind, &p, vn, x[t], &c, Fn, Jn, n);
                /* Backtracking halves the step up to six times while the residual's squared norm
                   is still above the old one. The last trial point is then accepted even if it did
                   not improve. */
                for (int h = 0; h < 6 && sumsq (Fn, n) > norm && m >= 1e-7; ++h)
                {
                    m *= 0.5;
                    for (int i = 0; i < n; ++i)
                    {
                        dv[i] *= 0.5;
                        vn[i] = v[i] + dv[i];
                    }
                    residual (kind, &p, vn, x[t], &c, Fn, Jn, n);
                }
                memcpy (v, vn, sizeof (double) * n);
                memcpy (F, Fn, sizeof F);
                memcpy (J, Jn, sizeof J);
                /* Iteration stops once the largest step component falls below 1e-7, or after 100
                   iterations. */
                if (m < 1e-7)
                    break;
            }
            const double nv = x[t] - v[0];
            /* Trapezoidal state update: each element's new current is g·v_new − h, computed from
               the converged node voltages. */
            cinI = c.gin * nv - c.hin;
            cinV = nv;
            ckI = c.gk * v[2] - c.hk;
            ckV = v[2];
            if (kind == PENTODE)
            {
                csI = c.gs * v[4] - c.hs;
                csV = v[4];
            }
            if (kind == POWER)
            {
                const double nl = p.bplus - v[3];
                il = c.gl * nl + c.hl;
                ilV = nl;
            }
            /* The output is the plate voltage measured from its rest value, so silence maps to 0. */
            y[t] = v[3] - v0[3];
        }
    }
    return total;
}
