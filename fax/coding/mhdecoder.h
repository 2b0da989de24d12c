#pragma once

// The T.4 one-dimensional (Modified Huffman) decoder of one coded line: fill, EOL, the runs,
// zero fill, as an APF line record holds it. It gives the line as its changing elements, the
// form the two-dimensional coders work from, or as pixels. A coding error is reported with its
// bit position rather than guessed past.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The pixel positions where the colour changes, in increasing order; the first is a change to
// black (so a line that starts black begins with 0). The line's end is not a change.
using ChangingElements = std::vector<unsigned>;

// Decodes one coded line of `width` pixels. False, with `problem` naming the fault and its bit,
// when the line is not well formed (no EOL, an invalid code, runs that do not add up to the
// width, data after the last run).
bool mhDecodeChanges(const std::uint8_t* data, std::size_t size, unsigned width, ChangingElements& changes,
                     std::string& problem);

// The pixels of a line given by its changing elements: (width + 7) / 8 bytes, most significant
// bit first, 1 = black.
void changesToRow(const ChangingElements& changes, unsigned width, std::vector<std::uint8_t>& row);
