#pragma once

// A measured shot made by the program itself, so that the truth is known: the
// shot's own curve sampled about every so many samples, a stretch before the
// trigger, Gaussian noise of a fixed seed, saved as a scope saves it.

#include "core/discharge.h"
#include "core/launcher_params.h"
#include "core/shot_curves.h"
#include "platform/number_text.h"

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>

namespace quarvel::support {

struct SyntheticShot {
    std::string text;      // the trace file's content: t in µs, I in A
    double velocity = 0.0; // the shot's exit velocity, m/s
    double peak = 0.0;     // A
    std::size_t samples = 0;
};

struct SyntheticSettings {
    double offset = 4e-6;      // the trigger's offset, s
    double noiseShare = 0.02;  // σ of the noise as a share of the peak
    std::size_t points = 2000; // about this many samples
    std::uint32_t seed = 7;
};

inline SyntheticShot synthesizeShot(const ParamTexts& truth, const SyntheticSettings& settings)
{
    ShotCurves curves;
    const DischargeOutcome outcome =
        simulateDischarge(launcherParamsFromTexts(textsOf(truth)), kDischargePassLimit, nullptr, &curves);
    SyntheticShot shot;
    shot.velocity = outcome.finalVelocity;
    for (const CurveSample& sample : curves.samples)
        shot.peak = sample.I > shot.peak ? sample.I : shot.peak;

    const std::size_t every = curves.samples.size() / settings.points + 1;
    const double interval = curves.samples[every].t - curves.samples[0].t;
    std::mt19937 random(settings.seed);
    std::normal_distribution<double> noise(0.0, settings.noiseShare * shot.peak);
    shot.text = "# synthetic shot\n# time(us) current(A)\n";
    const auto add = [&](double t, double I) {
        shot.text += formatShortest(t * 1e6) + " " + formatShortest(I + noise(random)) + "\n";
        ++shot.samples;
    };
    for (std::size_t k = 0; (double(k) + 0.5) * interval < settings.offset; ++k)
        add(double(k) * interval, 0.0);
    for (std::size_t i = 0; i < curves.samples.size(); i += every)
        add(curves.samples[i].t + settings.offset, curves.samples[i].I);
    return shot;
}

} // namespace quarvel::support
