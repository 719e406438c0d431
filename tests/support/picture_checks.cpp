/*
 * Reads the result text back out of a picture and bounds its mean difference from the reference;
 * the picture is saved only on failure.
 */
#include "tests/support/picture_checks.h"

#include <gtest/gtest.h>

void expectResult(const RgbImage& picture, const RgbImage& reference, const std::map<char, RgbImage>& glyphs,
                  const char* text, const std::string& name)
{
    EXPECT_EQ(readResult(picture, glyphs, resultCells(text)), text) << "seen in " << savePicture(picture, name);
    EXPECT_LT(meanDifference(picture, reference), 1.0) << "seen in " << savePicture(picture, name);
}
