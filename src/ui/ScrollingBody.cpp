/*
 * Builds a dialog layout whose fields sit in a frameless, resizable scroll area that takes the
 * spare height, and returns the layouts and the area for the caller to fill.
 */
#include "ScrollingBody.h"

#include <QDialog>
#include <QFrame>
#include <QScrollArea>
#include <QVBoxLayout>

ScrollingBody MakeScrollingBody(QDialog* dialog, const char* scrollName)
{
    auto* outer = new QVBoxLayout(dialog);
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QLatin1String(scrollName));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // NoFocus keeps the scroll area out of the tab order, so focus goes to the fields.
    scroll->setFocusPolicy(Qt::NoFocus);
    auto* content = new QWidget;
    auto* fields = new QVBoxLayout(content);
    fields->setContentsMargins(0, 0, 0, 0);
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);
    return {outer, fields, scroll};
}
