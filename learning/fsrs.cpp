/*
 * Turns one grade into a card's next state by plain arithmetic, with the time and the elapsed days
 * passed in and nothing kept between calls. The review first works out stability and difficulty
 * from the old card, then the phase and due time, because an interval in days depends on the new
 * stability. The results are clamped so that they can serve as input to the next review.
 */
#include "learning/fsrs.h"

#include <algorithm>
#include <cmath>

namespace Fsrs {

namespace {

constexpr qint64 Day = 86400;

double clampDifficulty(double d)
{
    return std::clamp(d, 1.0, 10.0);
}

// Stability must stay above zero: retrievability divides by it and recallStability raises it to a
// negative power.
double clampStability(double s)
{
    return std::max(s, 0.01);
}

int idx(Grade g)
{
    return int(g);
}

} // namespace

// When elapsedDays equals stability the base is 100/81, and the power -0.5 gives 0.9.
double retrievability(double elapsedDays, double stability)
{
    return std::pow(1.0 + Factor * std::max(elapsedDays, 0.0) / stability, Decay);
}

double initialStability(const Parameters &p, Grade g)
{
    return clampStability(p.w[size_t(idx(g) - 1)]);
}

double initialDifficulty(const Parameters &p, Grade g)
{
    return clampDifficulty(p.w[4] - std::exp(p.w[5] * (idx(g) - 1)) + 1.0);
}

double nextDifficulty(const Parameters &p, double difficulty, Grade g)
{
    // Good gives zero. With the default weights Again gives 2.92, which at difficulty 7 is damped
    // to 2.92 * 3 / 9 = 0.97.
    const double delta = -p.w[6] * (idx(g) - 3);
    // Linear damping: the nearer to 10, the smaller the step up.
    const double damped = difficulty + delta * (10.0 - difficulty) / 9.0;
    // Mean reversion towards the difficulty of a first "easy".
    const double easy = p.w[4] - std::exp(p.w[5] * 3.0) + 1.0;
    return clampDifficulty(p.w[7] * easy + (1.0 - p.w[7]) * damped);
}

// The grade scales only the growth: at r = 1 that is zero and stability stays, and the lower r
// was, the more a success adds.
double recallStability(const Parameters &p, double difficulty, double stability, double r, Grade g)
{
    const double hard = g == Grade::Hard ? p.w[15] : 1.0;
    const double easy = g == Grade::Easy ? p.w[16] : 1.0;
    return clampStability(stability * (1.0 + std::exp(p.w[8]) * (11.0 - difficulty) * std::pow(stability, -p.w[9]) *
                                                 (std::exp((1.0 - r) * p.w[10]) - 1.0) * hard * easy));
}

double forgetStability(const Parameters &p, double difficulty, double stability, double r)
{
    const double longTerm = p.w[11] * std::pow(difficulty, -p.w[12]) * (std::pow(stability + 1.0, p.w[13]) - 1.0) *
                            std::exp((1.0 - r) * p.w[14]);
    // Never above what a same-day "again" would leave.
    const double shortTerm = stability / std::exp(p.w[17] * p.w[18]);
    return clampStability(std::min(longTerm, shortTerm));
}

double shortTermStability(const Parameters &p, double stability, Grade g)
{
    return clampStability(stability * std::exp(p.w[17] * (idx(g) - 3 + p.w[18])));
}

int nextIntervalDays(const Parameters &p, double stability)
{
    // Solves retrievability for the elapsed time. At retention 0.9 days equals stability: 3.173
    // gives 3, while 0.40255 rounds to 0 and is raised to 1.
    const double days = stability / Factor * (std::pow(p.retention, 1.0 / Decay) - 1.0);
    return std::clamp(int(std::lround(days)), 1, p.maximumInterval);
}

CardState review(const Parameters &p, const CardState &card, Grade g, qint64 now, int elapsedDays)
{
    CardState next = card;
    next.reps = card.reps + 1;
    next.lastReview = now;

    // The memory: set by the first grade, updated by every later one.
    if (card.phase == Phase::New) {
        next.stability = initialStability(p, g);
        next.difficulty = initialDifficulty(p, g);
        next.phase = Phase::Learning;
        next.step = 0;
    } else {
        if (elapsedDays < 1) {
            next.stability = shortTermStability(p, card.stability, g);
        } else {
            const double r = retrievability(elapsedDays, card.stability);
            next.stability = g == Grade::Again ? forgetStability(p, card.difficulty, card.stability, r)
                                               : recallStability(p, card.difficulty, card.stability, r, g);
        }
        next.difficulty = nextDifficulty(p, card.difficulty, g);
    }

    const auto toReview = [&] {
        next.phase = Phase::Review;
        next.step = 0;
        next.due = now + Day * nextIntervalDays(p, next.stability);
    };
    // A step past the end of the list, possible if the list got shorter, sends the card to review
    // unless the grade is Again, which restarts at step 0.
    const auto inSteps = [&](const std::vector<int> &steps, Phase phase) {
        // Steps in minutes, as the reference scheduler takes them.
        if (steps.empty() || (next.step >= int(steps.size()) && g != Grade::Again)) {
            toReview();
            return;
        }
        next.phase = phase;
        switch (g) {
        case Grade::Again:
            next.step = 0;
            next.due = now + steps[0];
            break;
        case Grade::Hard:
            // Hard stays on its step: a lone 600 gives 900 seconds; 60 and 600 give 330 on the
            // first step and 600 on the second.
            if (next.step == 0 && steps.size() == 1)
                next.due = now + qint64(std::lround(steps[0] * 1.5));
            else if (next.step == 0)
                next.due = now + (steps[0] + steps[1]) / 2;
            else
                next.due = now + steps[size_t(next.step)];
            break;
        case Grade::Good:
            // With steps 60 and 600, a new card's first Good leads to step 1, due in 600 seconds,
            // and the second to review.
            if (next.step + 1 >= int(steps.size())) {
                toReview();
            } else {
                ++next.step;
                next.due = now + steps[size_t(next.step)];
            }
            break;
        case Grade::Easy:
            toReview();
            break;
        }
    };

    switch (card.phase) {
    case Phase::New:
    case Phase::Learning:
        inSteps(p.learningSteps, Phase::Learning);
        break;
    case Phase::Relearning:
        inSteps(p.relearningSteps, Phase::Relearning);
        break;
    case Phase::Review:
        // Lapses are counted only here, so Again during relearning adds none. Without relearning
        // steps the card keeps its Review phase and returns after whole days.
        if (g == Grade::Again) {
            ++next.lapses;
            next.step = 0;
            if (p.relearningSteps.empty()) {
                next.due = now + Day * nextIntervalDays(p, next.stability);
            } else {
                next.phase = Phase::Relearning;
                next.due = now + p.relearningSteps[0];
            }
        } else {
            toReview();
        }
        break;
    }
    return next;
}

} // namespace Fsrs
