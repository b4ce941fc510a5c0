#pragma once

#include <QtGlobal>

#include <array>
#include <vector>

// The FSRS-5 memory model (Free Spaced Repetition Scheduler, version 5) with
// its published default parameters: each card has a stability (the days after
// which it is recalled with a probability of 90%) and a difficulty (1 to 10);
// every grade updates both and the next review is set for when recall would
// fall to the wanted retention. New and forgotten cards go through short
// steps in minutes first, as the published reference scheduler does.
namespace Fsrs {

enum class Grade { Again = 1, Hard = 2, Good = 3, Easy = 4 };
enum class Phase { New = 0, Learning = 1, Review = 2, Relearning = 3 };

// FSRS-5's default weights w0..w18.
inline constexpr std::array<double, 19> DefaultWeights{
    0.40255, 1.18385, 3.173, 15.69105, 7.1949, 0.5345, 1.4604, 0.0046, 1.54575, 0.1192,
    1.01925, 1.9395,  0.11,  0.29605,  2.2698, 0.2315, 2.9898, 0.51655, 0.6621};
inline constexpr double Decay = -0.5;
inline constexpr double Factor = 19.0 / 81.0; // 0.9^(1/Decay) - 1: R(S, S) = 0.9

struct Parameters
{
    std::array<double, 19> w = DefaultWeights;
    double retention = 0.9;
    int maximumInterval = 36500; // days
    std::vector<int> learningSteps{60, 600}; // seconds
    std::vector<int> relearningSteps{600};
};

struct CardState
{
    Phase phase = Phase::New;
    int step = 0; // the learning or relearning step reached
    double stability = 0;
    double difficulty = 0;
    qint64 due = 0;        // seconds since the epoch
    qint64 lastReview = 0; // seconds since the epoch; 0 before the first
    int reps = 0;
    int lapses = 0;
};

// The model's formulas, one each.
double retrievability(double elapsedDays, double stability);
double initialStability(const Parameters &p, Grade g);
double initialDifficulty(const Parameters &p, Grade g);
double nextDifficulty(const Parameters &p, double difficulty, Grade g);
double recallStability(const Parameters &p, double difficulty, double stability, double r, Grade g);
double forgetStability(const Parameters &p, double difficulty, double stability, double r);
double shortTermStability(const Parameters &p, double stability, Grade g);
// Whole days until recall falls to the wanted retention, at least one.
int nextIntervalDays(const Parameters &p, double stability);

// The state after a grade given at now; elapsedDays counts the calendar days
// since the card's last review (0 for another review on the same day).
CardState review(const Parameters &p, const CardState &card, Grade g, qint64 now, int elapsedDays);

} // namespace Fsrs
