#pragma once

class QDialog;
class QScrollArea;
class QVBoxLayout;

// A dialog whose fields scroll when the screen is too small for them (a
// large scale factor), above what is added to `outer` after them (a hint,
// the buttons), which stays in reach.
struct ScrollingBody {
    QVBoxLayout* outer;   // the dialog's own layout
    QVBoxLayout* fields;  // the fields' layout, inside the scrolling area
    QScrollArea* scroll;  // named `scrollName`
};
ScrollingBody MakeScrollingBody(QDialog* dialog, const char* scrollName);
