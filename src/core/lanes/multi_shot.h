#pragma once

// Many shots at once: the discharges of several launchers stepped side by
// side, each in a lane of the processor's vector registers, for the callers
// that run shots in numbers (the sweeps). Every shot's outcome, or its error,
// is the one simulateDischarge gives for it alone, bit for bit, whichever
// instruction set ran it.

#include "core/discharge.h"
#include "core/launcher_params.h"
#include "platform/runtime_error.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quarvel {

// How the lanes are stepped: one shot at a time per lane, two per SSE2
// vector, or four per AVX2 vector; Automatic takes the widest the processor
// has, or the one the environment variable QUARVEL_DISCHARGE_LANES names
// ("scalar", "sse2", "avx2") where the processor has it.
enum class LaneSet { Automatic, Scalar, Sse2, Avx2 };

// Whether this processor can run the lanes so (Automatic and Scalar always).
bool laneSetAvailable(LaneSet set);

// The lane set that Automatic stands for here and now.
LaneSet automaticLaneSet();

// What is wrong with the lane set QUARVEL_DISCHARGE_LANES names, which
// automaticLaneSet then passes over: a name that is no lane set's, or a set
// this processor lacks; nothing when it is unset or usable.
std::optional<std::string> laneSetEnvironmentProblem();

// The lanes one vector of the set steps (Automatic: of the set it stands
// for): 4 with AVX2, 2 with SSE2, 1 one shot at a time.
std::size_t laneWidth(LaneSet set = LaneSet::Automatic);

// The name of a lane set ("avx2"), and the set of a name.
std::string_view laneSetName(LaneSet set);
std::optional<LaneSet> laneSetNamed(std::string_view name);

// A shot's outcome, or the error that stopped it.
using DischargeResult = std::variant<DischargeOutcome, RuntimeError>;

// Receives a shot's result: its place in the list, and its outcome or error.
using DischargeDone = std::function<void(std::size_t index, DischargeResult result)>;

// The discharge of every launcher, each result handed to done as soon as it
// is known (not in the list's order), on the calling thread; otherwise as
// below.
void simulateDischarges(std::span<const LauncherParams> shots, const DischargeDone& done,
                        std::uint64_t passLimit = kDischargePassLimit, RunObserver* observer = nullptr,
                        LaneSet set = LaneSet::Automatic);

// The discharge of every launcher, in their order, each as
// simulateDischarge(params, passLimit, observer) gives it: its outcome or its
// RuntimeError. The observer hears each shot as its own run does; when it
// says stop, the whole call ends with RunCancelled. A shot that meets what
// the lanes leave to the single shot (a fault, a state that stopped
// changing) is run again by itself, so the observer may hear it twice.
std::vector<DischargeResult> simulateDischarges(std::span<const LauncherParams> shots,
                                                std::uint64_t passLimit = kDischargePassLimit,
                                                RunObserver* observer = nullptr, LaneSet set = LaneSet::Automatic);

} // namespace quarvel
