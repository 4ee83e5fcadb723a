#pragma once

#include <QString>
#include <stdexcept>

// A failure of the store, carrying the text that the user is shown.
class SqliteError : public std::runtime_error {
public:
    explicit SqliteError(const QString& text)
        : std::runtime_error(text.toStdString()), text_(text) {}
    const QString& Text() const { return text_; }
    // The user's text of any failure.
    static QString TextOf(const std::exception& error)
    {
        if (const auto* sqlite = dynamic_cast<const SqliteError*>(&error)) return sqlite->Text();
        return QString::fromUtf8(error.what());
    }

private:
    QString text_;
};
