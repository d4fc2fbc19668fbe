// Pictures written as ASCII art, one character per colour, compared with what
// a control painted; a failure prints both pictures and marks the differences.
#pragma once

#include "platform/vcl/graphics.h"

#include <QImage>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

using TPalette = std::map<char, TColor>;
using TPicture = std::vector<std::string>;

// The default letters: k black, w white, s silver, g gray, L lime, G green,
// r red, n navy. A '.' in an expected picture matches any pixel.
const TPalette& DefaultPalette();

// Compares the pixels of Image from (Left, Top) with Expected, one row per
// string; the picture may cover only part of the image.
::testing::AssertionResult PictureMatches(const QImage& Image, int Left, int Top, const TPicture& Expected,
                                          const TPalette& Palette = DefaultPalette());

// The image as ASCII art in the palette's letters ('?' for other colours).
TPicture PictureOf(const QImage& Image, const TPalette& Palette = DefaultPalette());
