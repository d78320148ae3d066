// Catalogue icons, drawn on request: the same motif and size always give the
// same PNG bytes, so nothing binary has to live in the repository.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace portal {

struct Rgba
{
    uint8_t r = 0, g = 0, b = 0, a = 0;
};

// Encodes straight RGBA rows (width * height pixels) as a PNG file.
std::string encodePng(int width, int height, const std::vector<Rgba> &pixels);

// The motifs the catalogue uses ("snake", "2048", "breakout", "casual",
// "puzzle", "action"). Sizes from 1 to 256 pixels a side; none for an unknown
// motif or a size out of range.
std::optional<std::string> paintIcon(const std::string &motif, int width, int height);

} // namespace portal
