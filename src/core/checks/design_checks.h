#pragma once

// Will the launcher survive its shot? What a shot does to its parts, beside
// its figures: the current's action integral ∫I²dt (which heats every
// conductor it flows through), the peaks the switch and the diode see, how far
// the capacitor reverses; the temperature rise of the armature and of the
// rails; and the ratings a builder states for the parts, each checked against
// the shot.

#include "core/discharge.h"
#include "core/launcher_params.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarvel {

// ---------------------------------------------------------------------------
// Conductors

enum class Conductor { Copper, Aluminium, Al6061 };

// A conductor's handbook properties at 20 °C (the source is cited where the
// table is filled in, design_checks.cpp).
struct ConductorMaterial {
    Conductor id;
    std::string_view key;     // "cu", "al", "al6061": the command line's and the design file's word
    std::string_view label;   // "铜", "纯铝", "6061-T6 铝合金"
    double density;           // kg/m³
    double heatCapacity;      // J/(kg·K)
    double resistivity;       // Ω·m at 20 °C
    double tempCoefficient;   // 1/K, of the resistivity
    double meltingPoint;      // °C
    double meltingAction;     // A²·s/m⁴: the action per area² at which melting begins (from 20 °C)
};

extern const std::array<ConductorMaterial, 3> conductorTable;

// The material of a key ("cu"), none for another word.
const ConductorMaterial* findConductor(std::string_view key);
const ConductorMaterial& conductor(Conductor id);

// The keys, joined for a message: "cu、al、al6061".
std::string conductorKeys();

// The adiabatic temperature rise, K, of a conductor of cross-section `area`
// (m²) carrying a current whose action integral is `action` (A²·s), from
// 20 °C: with ρ_e(T) = ρ_e0·(1 + α·ΔT), G/A² = (ρ_m·c_p)/(ρ_e0·α)·ln(1 + α·ΔT),
// so ΔT = (exp(α·ρ_e0·G/(A²·ρ_m·c_p)) − 1)/α. Infinite where the exponent
// overflows (far past melting).
double adiabaticTemperatureRise(const ConductorMaterial& material, double action, double area);

// ---------------------------------------------------------------------------
// What a shot does to its parts

struct ShotStress {
    double actionIntegral = 0.0;          // G = ∫I²dt over the whole shot, A²·s
    double capacitorActionIntegral = 0.0; // over the capacitor phase, A²·s
    double diodeActionIntegral = 0.0;     // over the diode phase, A²·s
    double peakDiodeCurrent = 0.0;        // largest current of the diode phase, A (0 without one)
    double peakCurrentRate = 0.0;         // largest dI/dt of the capacitor phase, A/µs
    double reversal = 0.0;                // how far V_C went below 0, % of V_0 (0 when it never did)
};

// From a shot's outcome (its own passes, or the continuous model's curves).
ShotStress shotStress(const LauncherParams& params, const DischargeOutcome& outcome);

// ---------------------------------------------------------------------------
// What the builder states (each optional: blank is not checked)

struct DesignRatings {
    std::optional<double> armatureArea;        // mm², the armature's current-carrying section
    std::optional<Conductor> armatureMaterial;
    std::optional<double> railArea;            // mm², a rail's cross-section at the breech
    std::optional<Conductor> railMaterial;
    std::optional<double> maxReversal;         // %, of the charge voltage
    std::optional<double> bankPeak;            // A, the bank's peak current rating
    std::optional<double> switchPeak;          // A
    std::optional<double> switchI2t;           // A²·s
    std::optional<double> switchDiDt;          // A/µs
    std::optional<double> diodePeak;           // A
    std::optional<double> diodeI2t;            // A²·s

    bool empty() const;
    friend bool operator==(const DesignRatings&, const DesignRatings&) = default;
};

// The ratings as texts, in the order of ratingTable: the design file's lines,
// the command line's options and the window's fields. A material's text is
// its key ("cu").
enum class RatingKind { Number, Area, Material };
struct RatingInfo {
    std::string_view name;  // "armature-area": the option without its dashes, the design file's name
    std::string_view label; // "电枢载流面积（mm²）"
    RatingKind kind;
};
extern const std::array<RatingInfo, 11> ratingTable;
using RatingTexts = std::array<std::string, 11>; // "" for a rating not stated

// The ratings of their texts. Throws RuntimeError naming the rating's label:
// TypeMismatch for a text that is not a number, InvalidArgument for an area
// or a rating not above 0, or a material not in the list (naming the list).
DesignRatings ratingsFromTexts(const RatingTexts& texts);

// The texts of ratings (shortest form of each number, the material's key).
RatingTexts ratingTexts(const DesignRatings& ratings);

// ---------------------------------------------------------------------------
// The checks

// What the checks compute from a shot: its stress, and the heating of the
// armature and of a rail where their area and material are stated.
struct CheckQuantities {
    ShotStress stress;
    std::optional<double> armatureHeating; // K
    std::optional<double> railHeating;     // K
};

CheckQuantities checkQuantities(const LauncherParams& params, const DischargeOutcome& outcome,
                                const DesignRatings& ratings);

// The quantities by name, for the command line, the optimiser and sweeps:
// actionIntegral, capacitorActionIntegral, diodeActionIntegral,
// peakDiodeCurrent, peakCurrentRate, reversal, armatureHeating, railHeating.
struct CheckQuantityInfo {
    std::string_view name;
    std::string_view label; // "作用积分（A²·s）"
    std::string_view unit;  // "A²·s"
};
extern const std::array<CheckQuantityInfo, 8> checkQuantityTable;

// Quantity i of checkQuantityTable; none for a heating whose area or material
// is not stated.
std::optional<double> checkQuantity(const CheckQuantities& checks, std::size_t i);

enum class CheckVerdict { Ok, Warn, Fail };

// A stated rating against the shot: the quantity's value, the limit, the
// margin (limit − value)/limit in %, and the verdict: Fail past the limit,
// Warn within 10 % of it, Ok otherwise.
struct CheckLine {
    std::string_view name;  // the rating's name, "switch-i2t"; "armature-heating" for the armature's melting
    std::string_view label; // Chinese
    double value = 0.0;
    double limit = 0.0;
    double margin = 0.0;    // %
    CheckVerdict verdict = CheckVerdict::Ok;
};

inline constexpr double kWarnMargin = 10.0; // %

// One line per stated rating, in the order of ratingTable (the armature and
// the rails each once, against the rise that brings them to their melting
// point from 20 °C): bank-peak against the peak current, switch-peak,
// switch-i2t and switch-di-dt against the capacitor phase's peak current,
// action integral and current rate, diode-peak and diode-i2t against the
// diode phase's, max-reversal against the reversal.
std::vector<CheckLine> checkLines(const CheckQuantities& checks, const DischargeOutcome& outcome,
                                  const DesignRatings& ratings);

// "ok", "warn", "fail"
std::string_view verdictName(CheckVerdict verdict);

} // namespace quarvel
