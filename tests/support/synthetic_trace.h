#pragma once

// A measured shot made by the program itself, so that the truth is known: the
// shot's own curve sampled about every so many samples, a stretch before the
// trigger, Gaussian noise of a fixed seed, saved as a scope saves it; and, on
// request, what a bench adds to it: a baseline offset and a drift, noise
// correlated from sample to sample (an oversampled record), the droop of a
// Rogowski coil's integrator, a burst of spikes where the switch closes, the
// current going on after the projectile has left the rails, an 8-bit (or
// other) converter and a range that clips the peak.

#include "core/discharge.h"
#include "core/launcher_params.h"
#include "core/shot_curves.h"
#include "studies/trace_file.h"
#include "platform/number_text.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace quarvel::support {

struct SyntheticShot {
    std::string text;      // the trace file's content: t in µs, I in A
    std::vector<unsigned char> clipped; // 1 where the sample is at the range's end, as a reader marks it
    double velocity = 0.0; // the shot's exit velocity, m/s
    double peak = 0.0;     // A, of the launcher's current
    double exitCurrent = 0.0; // A, the current as the shot ended (at the exit, if the projectile left)
    bool exited = false;      // the projectile left the rails
    std::size_t samples = 0;
};

struct SyntheticSettings {
    double offset = 4e-6;      // the trigger's offset, s
    double noiseShare = 0.02;  // σ of the noise as a share of the peak
    std::size_t points = 2000; // about this many samples of the shot
    std::uint32_t seed = 7;

    // The artefacts of a bench; none by default.
    std::size_t preTrigger = 0;  // samples before the shot starts (0: the offset's stretch from t = 0)
    double baselineShare = 0.0;  // a constant offset of the reading, share of the peak
    double driftShare = 0.0;     // a linear drift over the whole record, share of the peak
    double correlation = 0.0;    // the noise's correlation from one sample to the next (first-order)
    double droopTau = 0.0;       // a Rogowski integrator's time constant, s (0: none)
    std::size_t spikes = 0;      // samples of a ringing burst where the switch closes
    double spikeShare = 0.0;     // the burst's first amplitude, share of the peak
    double tailTime = 0.0;       // s of record after the shot's end, the current decaying on
    double tailTau = 0.0;        // the decay's time constant after the exit, s
    unsigned bits = 0;           // the converter's bits (0: none)
    double clipShare = 0.0;      // the range's top as a share of the peak (0: 1.1 × the peak)
};

// A bench's artefacts together: 2 % offset, 0.5 % drift, 1 000 samples
// before the trigger, a ringing burst of six spikes from 30 % of the peak
// where the switch closes, 8 bits, clipped at 95 % of the peak.
inline SyntheticSettings benchMixture()
{
    SyntheticSettings settings;
    settings.preTrigger = 1000;
    settings.baselineShare = 0.02;
    settings.driftShare = 0.005;
    settings.spikes = 6;
    settings.spikeShare = 0.3;
    settings.bits = 8;
    settings.clipShare = 0.95;
    return settings;
}

inline SyntheticShot synthesizeShot(const ParamTexts& truth, const SyntheticSettings& settings)
{
    ShotCurves curves;
    const DischargeOutcome outcome =
        simulateDischarge(launcherParamsFromTexts(textsOf(truth)), kDischargePassLimit, nullptr, &curves);
    SyntheticShot shot;
    shot.velocity = outcome.finalVelocity;
    shot.exitCurrent = outcome.finalCurrent;
    shot.exited = outcome.finalPosition > launcherParamsFromTexts(textsOf(truth)).railLength;
    for (const CurveSample& sample : curves.samples)
        shot.peak = sample.I > shot.peak ? sample.I : shot.peak;

    const std::size_t every = curves.samples.size() / settings.points + 1;
    const double interval = curves.samples[every].t - curves.samples[0].t;

    // The launcher's current at the sample times: zero before the trigger,
    // the shot's curve, then the decay after its end.
    std::vector<double> t, I;
    if (settings.preTrigger > 0) {
        for (std::size_t k = settings.preTrigger; k > 0; --k) {
            t.push_back(settings.offset - double(k) * interval);
            I.push_back(0.0);
        }
    } else {
        for (std::size_t k = 0; (double(k) + 0.5) * interval < settings.offset; ++k) {
            t.push_back(double(k) * interval);
            I.push_back(0.0);
        }
    }
    for (std::size_t i = 0; i < curves.samples.size(); i += every) {
        t.push_back(curves.samples[i].t + settings.offset);
        I.push_back(curves.samples[i].I);
    }
    const double end = curves.samples.back().t + settings.offset;
    for (double after = t.back() - end + interval; after <= settings.tailTime; after += interval) {
        t.push_back(end + after);
        I.push_back(settings.tailTau > 0.0 ? outcome.finalCurrent * std::exp(-after / settings.tailTau) : 0.0);
    }

    // The integrator's droop, y' = x' − y/τ, exact for a current linear
    // between the samples.
    if (settings.droopTau > 0.0) {
        double y = 0.0;
        std::vector<double> drooped(I.size());
        for (std::size_t i = 0; i < I.size(); ++i) {
            if (i > 0) {
                const double h = t[i] - t[i - 1];
                const double decay = std::exp(-h / settings.droopTau);
                y = y * decay + (I[i] - I[i - 1]) / h * settings.droopTau * (1.0 - decay);
            }
            drooped[i] = y;
        }
        I = drooped;
    }

    std::mt19937 random(settings.seed);
    std::normal_distribution<double> noise(0.0, settings.noiseShare * shot.peak);
    const double innovation = std::sqrt(1.0 - settings.correlation * settings.correlation);
    double correlated = noise(random);
    const double top = (settings.clipShare > 0.0 ? settings.clipShare : 1.1) * shot.peak;
    const double bottom = top - 1.35 * shot.peak;
    const double step = settings.bits ? (top - bottom) / double((1u << settings.bits) - 1u) : 0.0;
    std::size_t spikesLeft = settings.spikes;
    double spike = settings.spikeShare * shot.peak;

    shot.text = "# synthetic shot\n# time(us) current(A)\n";
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (i > 0)
            correlated = settings.correlation * correlated + innovation * noise(random);
        double reading = I[i] + correlated;
        if (spikesLeft > 0 && t[i] >= settings.offset) {
            reading += spike;
            spike = -0.7 * spike;
            --spikesLeft;
        }
        reading += settings.baselineShare * shot.peak + settings.driftShare * shot.peak * double(i) / double(t.size() - 1);
        unsigned char clipped = 0;
        if (settings.bits || settings.clipShare > 0.0) {
            if (reading >= top || reading <= bottom)
                clipped = 1;
            reading = std::clamp(reading, bottom, top);
            if (step > 0.0)
                reading = bottom + std::round((reading - bottom) / step) * step;
        }
        shot.text += formatShortest(t[i] * 1e6) + " " + formatShortest(reading) + "\n";
        shot.clipped.push_back(clipped);
        ++shot.samples;
    }
    return shot;
}

// The shot read back as a scope's file, its clipped samples marked as a
// reader marks them.
inline Trace traceOf(const SyntheticShot& shot)
{
    Trace trace = readTrace(shot.text, TraceColumns{1, 2, 1e-6, 1.0}, "synthetic");
    trace.clipped = shot.clipped;
    return trace;
}

} // namespace quarvel::support
