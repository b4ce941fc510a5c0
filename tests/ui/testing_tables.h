#pragma once

// Expected values shared by the generator, scoring and testing-tab suites.

#include <QList>
#include <QString>

namespace TestingTables {

// Question numbers of the first tests after start-up.
inline const QList<int> first100 = {1, 4, 87, 21, 28, 68, 32, 17, 38, 43, 9, 48, 8, 85, 6, 30, 92, 37, 78, 33};
inline const QList<int> second100 = {70, 85, 72, 31, 17, 33, 47, 25, 83, 28, 49, 15, 88, 29, 78, 98, 50, 89, 83, 3};
inline const QList<int> first10 = {1, 1, 9, 3, 3, 7, 4, 2, 4, 5, 1, 5, 1, 9, 1, 3, 10, 4, 8, 4};
inline const QList<int> allOnes = QList<int>(20, 1);

struct Score
{
    int correct;
    double percentage;
    const char *mark;
    const char *longGrade;
    const char *shortGrade;
};

// Every count of correct answers a test of 20 can give.
inline const QList<Score> scores = {
    {0, 0, "2", "F (0)", "F"},         {1, 5, "2", "F (0)", "F"},         {2, 10, "2", "F (0)", "F"},
    {3, 15, "2", "F (0)", "F"},        {4, 20, "2", "F (0)", "F"},        {5, 25, "2", "F (0)", "F"},
    {6, 30, "2", "F (0)", "F"},        {7, 35, "2", "F (0)", "F"},        {8, 40, "2", "F (0)", "F"},
    {9, 45, "2", "F (0)", "F"},        {10, 50, "3", "D (1.0)", "D"},     {11, 55, "3", "D+ (1.33)", "D+"},
    {12, 60, "3", "C- (1.67)", "C-"},  {13, 65, "3", "C (2.0)", "C"},     {14, 70, "3", "C+ (2.33)", "C+"},
    {15, 75, "4", "B- (2.67)", "B-"},  {16, 80, "4", "B (3.0)", "B"},     {17, 85, "4", "B+ (3.33)", "B+"},
    {18, 90, "5", "A- (3.67)", "A-"},  {19, 95, "5", "A (4.0)", "A"},     {20, 100, "5", "A (4.0)", "A"},
};

} // namespace TestingTables
