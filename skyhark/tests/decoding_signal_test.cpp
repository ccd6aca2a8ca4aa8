// SPDX-License-Identifier: GPL-2.0-or-later
// scale_signal in its integer form, and the strength of each signal type
// with the mended rules for types 1 and 2.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "signal_strength.h"

namespace {

TEST(ScaleSignal, IntegerFormOfTheTruncatedProduct)
{
    struct {
        int32_t signal;
        int64_t scaled;
    } rows[] = {
        {0, 0},       {1, 2},         {-1, -2},       {19, 48},    {20, 50},     {-20, -50},
        {21, 53},     {40, 101},      {-50, -127},    {100, 254},  {255, 650},   {400, 1019},
        {1000, 2549}, {-4, -10},      {-8, -20},
        {INT32_MAX, 5476083299},      {INT32_MIN, -5476083302},
    };
    for (const auto &row : rows)
        EXPECT_EQ(scale_signal(row.signal), row.scaled) << row.signal;
}

TEST(ScaleSignal, MultiplesOfTwentyComeOutOneBelowTheDecimalProduct)
{
    for (int32_t s = 20; s <= 2000; s += 20)
        EXPECT_EQ(scale_signal(s), int64_t(s) * 255 / 100 - 1) << s;
    for (int32_t s = 1; s <= 2000; ++s)
        if (s % 20 != 0) {
            EXPECT_EQ(scale_signal(s), int64_t(s) * 255 / 100) << s;
        }
}

struct StrengthRow {
    int32_t type;
    int32_t signal;
    int strength;
};

void expect_rows(const std::vector<StrengthRow> &rows)
{
    for (const StrengthRow &row : rows) {
        ::testing::internal::CaptureStdout();
        int strength = normalise_signal(row.type, row.signal);
        std::string output = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(strength, row.strength) << "type " << row.type << " signal " << row.signal;
        EXPECT_EQ(output, "") << "type " << row.type << " signal " << row.signal;
    }
}

// The Part's worked rows for raw RSSI: signal -> scaled -> strength.
TEST(NormaliseSignal, RawRssiWorkedRows)
{
    expect_rows({{3, 20, 19}, {3, 40, 39}, {3, 100, 99}, {3, 0, 1}, {3, 1, 1}, {3, 2, 1},
                 {3, 101, 100}, {3, 255, 100}, {3, -40, 1}, {3, INT32_MAX, 100}, {3, INT32_MIN, 1}});
}

// Normalised RSSI 0 to 1000: a tenth of it, so 392 and up no longer all
// show 100.
TEST(NormaliseSignal, NormalisedRssiIsATenth)
{
    expect_rows({{1, 0, 1}, {1, 9, 1}, {1, 10, 1}, {1, 19, 1}, {1, 20, 2}, {1, 392, 39}, {1, 400, 40},
                 {1, 500, 50}, {1, 999, 99}, {1, 1000, 100}, {1, 1001, 100}, {1, 5000, 100},
                 {1, -10, 1}, {1, INT32_MAX, 100}, {1, INT32_MIN, 1}});
}

// dBm: a stronger signal is never shown weaker; -100 and below give 1,
// -50 and above 100.
TEST(NormaliseSignal, DbmRisesWithTheSignal)
{
    expect_rows({{2, -120, 1}, {2, -100, 1}, {2, -99, 2}, {2, -90, 20}, {2, -75, 50}, {2, -60, 80},
                 {2, -51, 98}, {2, -50, 100}, {2, -20, 100}, {2, -4, 100}, {2, 0, 100},
                 {2, INT32_MAX, 100}, {2, INT32_MIN, 1}});
    int previous = 0;
    for (int32_t dbm = -130; dbm <= 10; ++dbm) {
        int strength = normalise_signal(2, dbm);
        EXPECT_GE(strength, previous) << dbm;
        EXPECT_GE(strength, 1);
        EXPECT_LE(strength, 100);
        previous = strength;
    }
}

TEST(NormaliseSignal, NoSignalWarnsAndGivesOne)
{
    for (int32_t signal : {0, 50, -50, INT32_MAX}) {
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(normalise_signal(0, signal), 1);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(),
                  "Warning: Your wireless ethernet card does not report signal strengths!\n");
    }
}

TEST(NormaliseSignal, UnknownTypesWarnWithTheTypeAndGiveOne)
{
    for (int32_t type : {4, 5, 255, -1, -3, INT32_MAX, INT32_MIN}) {
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(normalise_signal(type, 80), 1);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(),
                  "Warning: unrecognized signal type value: " + std::to_string(type) + "\n");
    }
}

TEST(ClampStrength, OneToHundred)
{
    EXPECT_EQ(clamp_strength(INT64_MIN), 1);
    EXPECT_EQ(clamp_strength(-1), 1);
    EXPECT_EQ(clamp_strength(0), 1);
    EXPECT_EQ(clamp_strength(1), 1);
    EXPECT_EQ(clamp_strength(57), 57);
    EXPECT_EQ(clamp_strength(100), 100);
    EXPECT_EQ(clamp_strength(101), 100);
    EXPECT_EQ(clamp_strength(INT64_MAX), 100);
}

}  // namespace
