#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace quarvel {
class RuntimeError;
}

namespace quarvel::cli {

// Exit statuses of quarvel-cli.
inline constexpr int kExitOk = 0;
inline constexpr int kExitRunTimeError = 2;
// fit: the fit ran, but no fitted value is adopted (a value on its search
// bound, a residual far above the noise, the velocity missed, nothing
// determined); the reasons are on err, nothing on out.
inline constexpr int kExitNotAdopted = 3;
// shot --checks --strict: the shot ran, and a stated rating failed its check
// (the figures and the checks are on out as without --strict).
inline constexpr int kExitCheckFailed = 3;
inline constexpr int kExitUsage = 64;

// Runs quarvel-cli with its arguments (without the program name), writing
// results to out and messages to err; returns the exit status.
//
// Every command takes the parameters as --NAME TEXT or --NAME=TEXT, and
// --design FILE for the texts of a design file; the others keep the main
// window's defaults. --help prints a command's usage.
//
//   quarvel-cli shot [--NAME TEXT ...] [--ledger]
//
// prints the eighteen figures of a shot, one "name<TAB>text" line each, as the
// results window shows them, and with --ledger the energy ledger after them.
//
//   quarvel-cli curves [--NAME TEXT ...]
//
// prints the plot run's steps as CSV: phase,t,I,V_C,v,x, one row a step.
//
//   quarvel-cli curves --png FILE [--plot PICTURE] [--NAME TEXT ...]
//
// saves instead the picture a curve window shows after a shot and one plot,
// drawn by quarvel-render (see picture.h).
//
//   quarvel-cli sweep --vary NAME=FROM:TO:COUNT [--vary ...] [--threads N] [--shard K/N] [--NAME TEXT ...]
//
// runs a shot at every point of the grid, on every core or N threads, and
// prints CSV in grid order: the varied texts, the eighteen figures' texts and
// an error column. --shard K/N runs the K-th of N consecutive parts of the
// grid; the parts' outputs joined (one header kept) are the whole sweep's.
//
//   quarvel-cli plot [--design FILE ...] [--NAME TEXT ...] --svg FILE|--png FILE [--width PX] [--height PX]
//
// saves the analysis view's picture of a shot, or of several designs compared
// on one scale (the first the reference), as SVG or PNG (PNG drawn by
// quarvel-render).
//
//   quarvel-cli optimize --vary NAME=FROM:TO [--vary ...] (--maximize Q | --minimize Q)
//                        [--limit Q<=V | --limit Q>=V ...] [--budget N] [--seed S] [--threads N]
//
// searches the box for the design that makes a quantity (a figure,
// stored-energy or a ledger line) largest or smallest within the limits: the
// best design as a design file on out, its objective, limits and the shots
// run on err; status 2 when no design meets every limit.
//
//   quarvel-cli fit --trace FILE --fit NAME[,NAME...] [...]
//
// fits the model to a measured current trace: the fitted design on out, the
// report of the fit (fitReport) on err; status 3 when no value is adopted.
//
// fit and optimize tell their progress on err (--quiet: not). Every command's
// --help tells its options in full.
//
// On a run-time error what was made before it is printed, then
// "error: KIND: MESSAGE" on err, and the status is 2.
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// Throws RuntimeError (File) when writing to out has failed, so that a
// command stops producing what can no longer be written.
void throwIfOutputFailed(const std::ostream& out);

// Reports a run-time error as "error: KIND: MESSAGE" on err, naming the option
// at fault where there is one, after what out already holds; returns 2.
int reportRunTimeError(const RuntimeError& error, std::ostream& out, std::ostream& err);

} // namespace quarvel::cli
