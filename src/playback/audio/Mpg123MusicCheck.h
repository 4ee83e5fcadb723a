#pragma once

#include "MusicCheck.h"

// Opens the MP3 with libmpg123 as the player would, and scans it for its length.
class Mpg123MusicCheck final : public MusicCheck {
public:
    Result Check(const QString& path) override;
};
