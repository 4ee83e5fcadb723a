#pragma once

#include <QString>

// What an editor learns of a music file before it saves a plan: whether it
// plays, and how long it is.
class MusicCheck {
public:
    virtual ~MusicCheck() = default;

    struct Result {
        QString problem;      // empty when the file exists and decodes
        qint64 lengthMs = 0;  // its length when it does
    };
    virtual Result Check(const QString& path) = 0;
};
