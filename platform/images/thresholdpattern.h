#pragma once

// The ordered threshold pattern that turns grey and colour pixels into black and white: a pixel
// is black when its R + G + B (three times its grey) lies below the threshold of its place in
// the picture. The converter samples with it; a document reader that turns its own pages into
// one bit uses the same, so the page comes out the same either way.

struct ThresholdTable {
    int at[32][32]; // [column mod 32][row mod 32], 0..310
};

constexpr ThresholdTable buildThresholds()
{
    ThresholdTable table{};
    for (int i = 0; i < 32; ++i)
        for (int j = 0; j < 32; ++j) {
            int a = i;
            int b = j;
            int r = 0;
            for (int k = 0; k < 4; ++k) {
                r = (2 * r) | (2 * ((a ^ b) & 1)) | (b & 1);
                a /= 2;
                b /= 2;
            }
            table.at[i][j] = 10 * r;
        }
    return table;
}

inline constexpr ThresholdTable Thresholds = buildThresholds();

inline constexpr int MaxThreshold = [] {
    int highest = 0;
    for (const auto& column : Thresholds.at)
        for (int t : column)
            highest = t > highest ? t : highest;
    return highest;
}();
