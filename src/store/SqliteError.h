#pragma once

#include <QString>
#include <stdexcept>

// A failure of the store, carrying the text that the user is shown.
class SqliteError : public std::runtime_error {
public:
    explicit SqliteError(const QString& text)
        : std::runtime_error(text.toStdString()), text_(text) {}
    const QString& Text() const { return text_; }

private:
    QString text_;
};
