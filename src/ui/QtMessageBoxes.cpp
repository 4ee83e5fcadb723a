/*
 * Shows the program's message boxes as Qt QMessageBoxes, each modal over the active window, with
 * plain text and Chinese button captions. A single Show function serves every kind of box, and
 * question boxes report the role of the clicked button.
 */
#include "QtMessageBoxes.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace {

// Texts keep the program's CR line breaks; Qt breaks lines on LF.
QString ForDisplay(QString text)
{
    // CR LF is replaced first, so it becomes one LF instead of two.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

int Show(QMessageBox::Icon icon, const QString& caption, const QString& text, bool yesNo)
{
    QMessageBox box(icon, caption, ForDisplay(text), QMessageBox::NoButton, QApplication::activeWindow());
    // Plain text format shows text that looks like markup literally.
    box.setTextFormat(Qt::PlainText);
    if (yesNo) {
        box.addButton(QStringLiteral("是"), QMessageBox::YesRole)->setObjectName(QStringLiteral("btnYes"));
        QPushButton* no = box.addButton(QStringLiteral("否"), QMessageBox::NoRole);
        no->setObjectName(QStringLiteral("btnNo"));
        // No is both the default button and the escape button, so Enter or Esc answers no.
        box.setDefaultButton(no);
        box.setEscapeButton(no);
    } else {
        box.addButton(QStringLiteral("确定"), QMessageBox::AcceptRole);
    }
    box.exec();
    // With no button clicked, clickedButton is null and buttonRole gives InvalidRole, which Ask
    // maps to Answer::None.
    return box.buttonRole(box.clickedButton());
}

}  // namespace

void QtMessageBoxes::ShowInfo(const QString& text) { Show(QMessageBox::Information, QStringLiteral("完成"), text, false); }

void QtMessageBoxes::ShowError(const QString& text) { Show(QMessageBox::Critical, QStringLiteral("错误"), text, false); }

bool QtMessageBoxes::AskYesNo(const QString& text) { return Ask(text) == Answer::Yes; }

MessageBoxes::Answer QtMessageBoxes::Ask(const QString& text)
{
    // No button clicked: the event loops were told to end (SIGTERM, a
    // logout), not the user.
    switch (Show(QMessageBox::Question, QStringLiteral("确认"), text, true)) {
    case QMessageBox::YesRole: return Answer::Yes;
    case QMessageBox::NoRole: return Answer::No;
    default: return Answer::None;
    }
}

void QtMessageBoxes::ShowPlain(const QString& text)
{
    Show(QMessageBox::NoIcon, QApplication::applicationName(), text, false);
}
