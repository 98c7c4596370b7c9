/* The default shot with a 100 us time step, stepped in plain doubles as the
 * simulation steps it, by a program with nothing but the C library: what
 * `quarvel-cli shot --time-step 100000` would cost if starting it cost
 * nothing. Prints the passes of both phases and the exit velocity. */

#include <math.h>
#include <stdio.h>

static const double Lp = 0.6e-6, m = 1e-3, R0 = 1.2e-3, Rc = 1.5e-3, Rmax = 1.5e-3, Lmin = 0.5e-6, Lmax = 0.8e-6,
                    C = 20000e-6, len = 0.3, Vd = 0.7, dt = 100000e-9, V0 = 310.0, v0 = 0.0;

/* Rises linearly from Lmin at x = 0 to Lmax at x = len; halfway, x = 0.15 gives 0.65e-6. */
static double inductance(double x) { return Lmin + ((Lmax - Lmin) * x) / len; }
static double resistance(double x) { return R0 + ((Rmax - R0) * x) / len; }
/* For I = 1000 A this is 0.5 · 0.6e-6 · 1e6 / 1e-3 = 300 m/s². */
static double acceleration(double I) { return 0.5 * Lp * (I * I) / m; }

int main(void)
{
    double I = 0, Q = C * V0, Vc = V0, v = v0, x = 0, U = 0, VR = 0;
    double Is = 0, Qs = 0, xs = 0, vs = 0, Us = 0, h = 0;
    double WR = 0, WC = 0, WD = 0, highestPower = 0, highestCurrent = 0;
    unsigned long passes = 0;

    while (Vc >= -Vd && x <= len) {
        double k[4];
        /* Each stage advances the stage copies by a full h from the previous stage, not from the
           start of the pass. */
        for (int j = 0; j < 4; ++j) {
            k[j] = h * Us / inductance(xs);
            Is = Is + k[j];
            Qs = Qs - Is * h;
            Us = Qs / C - Rc * Is - resistance(xs) * Is - 0.5 * Lp * vs * Is;
            vs = vs + acceleration(I) * h;
            xs = xs + v * h;
        }
        I = I + (k[0] + 2.0 * k[1] + 2.0 * k[2] + k[3]) / 6.0;
        Q = Q - I * dt;
        Vc = Q / C;
        VR = resistance(x) * I;
        U = Vc - Rc * I - VR - 0.5 * Lp * v * I;
        v = v + acceleration(I) * dt;
        x = x + v * dt;
        WR = WR + VR * I * dt;
        WC = WC + Rc * I * I * dt;
        if (Vc * I > highestPower)
            highestPower = Vc * I;
        if (I > highestCurrent)
            highestCurrent = I;
        /* Hands this pass's end state to the next pass's stages and sets h to dt. */
        Us = U, h = dt, Is = I, Qs = Q, xs = x, vs = v;
        ++passes;
    }

    double EL = 0.5 * inductance(x) * (I * I);
    double Es = EL;
    while (x <= len && EL > 0 && Es > 0) {
        double xs2 = x, vs2 = v, k[4];
        int spent = 0;
        Es = EL;
        for (int j = 0; j < 4 && !spent; ++j) {
            /* Stage current from stage energy: E = ½LI², so I = √(2E/L). */
            const double IsD = sqrt(2.0 * Es / inductance(xs2));
            k[j] = (resistance(xs2) * IsD + Vd + 0.5 * Lp * vs2 * IsD) * IsD * dt;
            Es = Es - k[j];
            vs2 = vs2 + acceleration(I) * dt;
            xs2 = xs2 + vs2 * dt;
            /* Once a stage drains Es to zero or below, the remaining stages and the energy update
               are skipped, and the loop ends after one last move of v and x. */
            spent = !(Es > 0);
        }
        if (!spent) {
            EL = EL - (k[0] + 2.0 * k[1] + 2.0 * k[2] + k[3]) / 6.0;
            I = sqrt(2.0 * EL / inductance(x));
            /* Uses VR from the previous pass; it is updated only afterwards. */
            WR = WR + VR * I * dt;
            WD = WD + Vd * I * dt;
            VR = resistance(x) * I;
        }
        v = v + acceleration(I) * dt;
        x = x + v * dt;
        ++passes;
    }

    /* Exits with 2 when printing or flushing fails, a nonzero status the benchmark runner rejects. */
    if (printf("passes\t%lu\nexitVelocity\t%.15g\nlosses\t%.15g\n", passes, v, WR + WC + WD) < 0 || fflush(stdout) != 0)
        return 2;
    return 0;
}
