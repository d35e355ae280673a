#pragma once
#include <QString>

// An amount of money in Russian words: "сто двадцать три рубля 45 копеек".
//
// The kopecks are taken from the amount as it reads in decimal (the shortest text that gives back the same
// double, e.g. 2.675, not 2.67499999…), so a typed amount keeps its kopecks. A fraction finer than a kopeck
// rounds to the nearest kopeck; an exact half goes to the even kopeck (1.005 -> 00, 1.015 -> 02, 2.675 -> 68).
// 100 kopecks carry into the roubles (2.999 -> "три рубля 00 копеек").
// Groups go up to квадриллион (amounts below 10^18); a negative amount gets "минус " in front unless it rounds
// to zero. NaN, infinities and amounts of 10^18 or more have no text: the result is empty.
QString SumNumToFull(double amount);
