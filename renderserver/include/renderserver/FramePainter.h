#pragma once
// Paints the test picture of a source's frame: colour bars, a grey ramp, a square that
// moves with the frame index, the frame number in digits, and the frame index code in
// pixel (0,0) (blue = index & 0xFF, green = (index >> 8) & 0xFF, red = (index >> 16) &
// 0xFF, alpha 255; float formats hold each byte / 255). A frame of one clip of a
// sequence (a renderer whose options name a clip identifier) also shows the clip: its
// identifier in digits on a blue box under the frame number, and coded in pixels (1,0)
// (blue, green, red = bytes 0, 1, 2 of the identifier) and (2,0) (blue = byte 3), both
// with alpha 255. A composition rendered with its guide layers also shows them in
// magenta (255, 0, 255): the action-safe frame, 5% of the width and height in from the
// edges (at least one pixel), and a cross through the centre, lines two pixels wide
// (the vertical ones from x = inset and x = width / 2 - 1, the horizontal ones from
// y = inset and y = height / 2 - 1). The frame of a clip whose media cannot be used (a
// Final Cut Pro XML clip item whose file is missing or unreadable) also shows it: a red
// band (red 170) across the middle fifth of the frame with "MEDIA OFFLINE" in white,
// and pixel (3,0) pure red (red 255, green 0, blue 0, alpha 255). Pure; thread-safe.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "nuvmediatypes/VideoTypes.h"

namespace veyra::renderserver {

// Formats the painter renders: 8-bit BGRA, 8-bit ARGB, 32-bit float BGRA.
bool IsPaintableFormat(nuvmediatypes::PixelFormat format);

// Paints a width x height frame into `pixels` (rows of `rowBytes`, at least width x
// bytes per pixel). Answers false, painting nothing, for a format it does not render.
bool PaintFrame(std::int64_t frameIndex, std::int32_t width, std::int32_t height, nuvmediatypes::PixelFormat format,
                std::uint8_t* pixels, std::size_t rowBytes, std::optional<std::uint32_t> clipID = std::nullopt,
                bool guideLayers = false, bool mediaOffline = false);

}  // namespace veyra::renderserver
