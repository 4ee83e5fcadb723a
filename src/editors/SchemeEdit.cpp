/*
 * Maps each SchemeEdit operation to its command word and back through one table indexed by the
 * operation's enum value.
 */
#include "SchemeEdit.h"

#include <array>

namespace {

// Entries follow the Op enum's order; OpOf's index is the enum value.
const std::array<const char*, 13> kWords = {"add",   "rename", "copy",   "delete", "default", "note",  "range",
                                            "unrange", "switch", "unswitch", "anchor", "makeup", "shift"};

}  // namespace

QString SchemeEdit::WordOf(Op op) { return QLatin1String(kWords[static_cast<std::size_t>(op)]); }

int SchemeEdit::OpOf(const QString& word)
{
    for (std::size_t i = 0; i < kWords.size(); ++i)
        if (word == QLatin1String(kWords[i])) return static_cast<int>(i);
    return -1;
}
