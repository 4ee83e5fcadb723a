#pragma once

#include <QString>
#include <QStringList>

// What became of a change asked of the engine.
struct EditResult {
    bool done = false;    // the change was stored
    QString text;         // what the asker shows: the status line's words, or its box's
    QString failure;      // why the store refused it (for a plain box), when it did
    QStringList problems;  // 批量添加 and imports: each plan's problem, in order
};

