#pragma once

#include <QApplication>

class MessageBoxes;

// The application object. No exception crosses Qt: a failure escaping any
// event handler is caught here, at that event's boundary, and shown.
class JiyinApplication : public QApplication {
public:
    JiyinApplication(int& argc, char** argv);
    void SetFailureBoxes(MessageBoxes* boxes) { boxes_ = boxes; }
    bool notify(QObject* receiver, QEvent* event) override;

private:
    MessageBoxes* boxes_ = nullptr;
};
