#pragma once

#include "PlanRow.h"

#include <QString>
#include <vector>

// What a plan must be to be saved, whoever saves it (a plan editor,
// 批量添加, an imported file): one rule, in the editors' words. The music
// file itself is not looked at here (a path of another computer may be
// right where the plans go); editors check it with the player's decoder.
namespace PlanRule {

enum class Field { Name, Content, Times, Limit, Fade, Chime, Output };

struct Broken {
    Field field;
    QString text;  // as the status line says it, without "提示: " and "！"
};

constexpr int kMaxSpeechRepeat = 99;
// What is said of a chime that is no MP3, or (where files are looked at) is not there.
extern const QString kChimeText;
constexpr int kMaxSpeechChars = 2000;

// Every rule `plan` breaks, in the editors' order: the first is what an
// editor says. Values that cannot be read at all (a time, a date) are the
// reader's to name; the rule checks how readable values fit together.
std::vector<Broken> Check(const PlanRow& plan);

// The first broken rule of those in `fields`; none when they all hold.
const Broken* First(const std::vector<Broken>& broken, std::initializer_list<Field> fields);

}  // namespace PlanRule
