#pragma once

#include <QString>

// The text between the first start marker and the first end marker; empty
// when the end marker is absent or comes first. TextBetween("每月 15 号",
// "每月", "号") is " 15 ".
QString TextBetween(const QString& text, const QString& start, const QString& end);
